/*
 * Opens databases through MainDatabase in throwaway folders and checks what that leaves on disk
 * and in the schema: file modes, tables, indexes, kept rows, and the error for a path that cannot
 * be used. Some tests choose their own path in a QTemporaryDir; the others start from TempHome,
 * whose database is already open. Tests of reopening first change a database through plain SQL or
 * chmod, then open the same file with a second MainDatabase and look at the result.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "TempHome.h"
#include "core/AppPaths.h"
#include "store/Schema.h"

namespace {

// Names come back in SQLite's binary order, upper case before lower, so "BufferSMS" sorts before
// "BufferSerial". A failed query gives an empty list.
QStringList tables(const QSqlDatabase& db) {
    QStringList names;
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (q.next()) names << q.value(0).toString();
    return names;
}

// The mask drops the file type bits: a regular file's 0100600 becomes 0600. A failed stat gives 0,
// which matches neither mode the tests expect.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The usual umask, whatever the test runner has, for the length of a test.
struct UsualUmask {
    // Under 022 a file created with 0666 ends up 0644, so a 0600 seen by a test cannot come from a
    // strict mask such as 077 in the runner. The mask belongs to the whole process, hence the
    // restore.
    mode_t saved = ::umask(022);
    ~UsualUmask() { ::umask(saved); }
};

}  // namespace

TEST(MainDatabase, TheDataFolderAndTheDatabaseFilesAreTheOwnersOnly) {
    UsualUmask umask;
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::forFolder(dir.path());
    const QString file = paths.databaseFile();
    const QStringList files{file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm")};
    MainDatabase db;
    ASSERT_TRUE(db.open(file).ok);
    QSqlQuery q(db.db());
    // SQLite removes "-wal" and "-shm" when the last connection closes normally, so db has to stay
    // open for the rest of the test.
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Messages (C3, CNP) VALUES ('0722', 'k1')")));
    EXPECT_EQ(modeOf(paths.dataDir), 0700u);
    for (const QString& f : files) {
        ASSERT_TRUE(QFile::exists(f)) << f.toStdString();
        EXPECT_EQ(modeOf(f), 0600u) << f.toStdString();
    }

    // An older installation left them readable by everybody: opening closes them.
    ASSERT_EQ(::chmod(QFile::encodeName(paths.dataDir).constData(), 0755), 0);
    for (const QString& f : files) ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
    MainDatabase again;
    ASSERT_TRUE(again.open(file, QStringLiteral("again")).ok);
    EXPECT_EQ(modeOf(paths.dataDir), 0700u);
    for (const QString& f : files) EXPECT_EQ(modeOf(f), 0600u) << f.toStdString();
}

TEST(MainDatabase, FirstStartCreatesTheFileWithEveryTableInWalMode) {
    TempHome home;
    ASSERT_TRUE(QFile::exists(home.paths.databaseFile()));
    EXPECT_TRUE(home.paths.databaseFile().endsWith(QLatin1String("/Data/MainDatabase.dbe")));
    EXPECT_EQ(tables(home.db.db()),
              QStringList({"ArchiveMoves", "BufferFisier", "BufferMail", "BufferRetea", "BufferSMS",
                           "BufferSerial", "Customers", "Messages", "ReceivedInModem",
                           "SMSParameters", "Schedule", "SendsInFlight", "Translate", "Users"}));
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("wal"));
    ASSERT_TRUE(q.exec(QStringLiteral(
                    "SELECT sql FROM sqlite_master WHERE type = 'index' AND name = 'CxCNP'")) &&
                q.next());
    // SQLite keeps the CREATE INDEX text as it was written, so this check also depends on the
    // spacing and order of the columns in the schema.
    EXPECT_TRUE(q.value(0).toString().contains(QLatin1String("CNP DESC, C12 DESC, C9 DESC")));
}

TEST(MainDatabase, ReopeningKeepsRowsAndRecreatesOnlyMissingTables) {
    TempHome home;
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO Messages (C3, CNP) VALUES ('0722', 'k1')")));
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE Customers")));
    q.finish();
    home.db.close();

    MainDatabase again;
    ASSERT_TRUE(again.open(home.paths.databaseFile()).ok);
    QSqlQuery r(again.db());
    ASSERT_TRUE(r.exec(QStringLiteral("SELECT C3 FROM Messages WHERE CNP = 'k1'")) && r.next());
    EXPECT_EQ(r.value(0).toString(), QStringLiteral("0722"));
    // The table was dropped as "Customers" and is looked up as "customers": the lookup ignores
    // case.
    EXPECT_TRUE(schema::tableExists(again.db(), QStringLiteral("customers")));
}

// A day's sent rows stay in "Messages" until they are archived; a send loop
// looking for its next row must not read them all for every text it sends.
// A database from before the waiting rows had their index gets it on opening.
TEST(MainDatabase, TheNextRowToSendIsFoundThroughTheWaitingRowsIndex) {
    TempHome home;
    {
        QSqlQuery q(home.db.db());
        ASSERT_TRUE(q.exec(QStringLiteral("DROP INDEX CxWaiting")));
    }
    home.db.close();
    MainDatabase again;
    ASSERT_TRUE(again.open(home.paths.databaseFile()).ok);
    QSqlQuery q(again.db());
    // EXPLAIN QUERY PLAN describes how SQLite would run the statement without running it, so the
    // table can stay empty.
    ASSERT_TRUE(q.prepare(QStringLiteral("EXPLAIN QUERY PLAN SELECT CNP FROM Messages ") +
                          schema::nextToSend()));
    q.addBindValue(1);
    ASSERT_TRUE(q.exec());
    QStringList plan;
    while (q.next()) plan << q.value(3).toString();
    // A plan that read the index alone would say "USING COVERING INDEX" and fail this check.
    EXPECT_TRUE(plan.join(u'|').contains(QLatin1String("USING INDEX CxWaiting")))
        << plan.join(u'|').toStdString();
    // SQLite names a temporary B-tree when it has to sort rows itself; its absence means that no
    // separate sorting step is needed.
    EXPECT_FALSE(plan.join(u'|').contains(QLatin1String("TEMP B-TREE")))
        << plan.join(u'|').toStdString();
}

TEST(MainDatabase, AFileThatIsNotADatabaseIsRefusedAndLeftUntouched) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Data/MainDatabase.dbe"));
    QDir().mkpath(dir.filePath(QStringLiteral("Data")));
    const QByteArray content("These are somebody's notes, not a database.\n");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    MainDatabase db;
    const MainDatabase::Result r = db.open(file);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(file)) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(QLatin1String("not a database"))) << r.error.toStdString();
    EXPECT_FALSE(db.isOpen());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
}

TEST(MainDatabase, ADamagedDatabaseBodyIsReportedNotRewritten) {
    // A valid header followed by garbage: SQLite itself must refuse it.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("MainDatabase.dbe"));
    // The length is given because the header's 16th byte is a NUL: without it QByteArray would
    // stop there and keep 15 bytes.
    QByteArray content("SQLite format 3\0", 16);
    content += QByteArray(4096, '\xAB');
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    MainDatabase db;
    EXPECT_FALSE(db.open(file).ok);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), content);
}

TEST(MainDatabase, AFolderThatCannotBeCreatedIsReported) {
    QTemporaryDir dir;
    // A plain file where the data folder should be.
    const QString blocker = dir.filePath(QStringLiteral("Data"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    MainDatabase db;
    const MainDatabase::Result r = db.open(blocker + QStringLiteral("/MainDatabase.dbe"));
    EXPECT_FALSE(r.ok);
    // blocker is the start of the full path, so a message naming either the folder or the file
    // passes.
    EXPECT_TRUE(r.error.contains(blocker)) << r.error.toStdString();
}
