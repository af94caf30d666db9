#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include "CommitRefusal.h"
#include "IntakeRig.h"
#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "files/FileGateway.h"

// Readable failures: a QString is shown as its text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kTagged = QStringLiteral(
    "<SMSBEGIN:+40722000111\r\nUSER:ana\r\nPASSWORD:pw\r\nMESSAGE:%1\r\nSMSEND>\r\n");

// The file gateway feeding the real file buffer of a fresh database, with
// the real scanner turning what it buffered into rows.
struct FileGatewayTest : IntakeRig {
    QTemporaryDir folders;
    QString incoming = folders.filePath(QStringLiteral("in"));
    QString archive = folders.filePath(QStringLiteral("sent"));
    FixedClock clock{QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30))};
    QTimer scannerTimer;
    ShutdownFlag closing;
    FileGateway gateway{files, scannerTimer, closing};
    FileGateway::Options options;
    int failures = 0;
    QStringList skipped;

    void SetUp() override {
        loadTexts();
        Clock::install(&clock);
        settings.countryPrefix = QStringLiteral("0040");
        settings.authentication = false;
        ASSERT_TRUE(QDir().mkpath(incoming));
        ASSERT_TRUE(QDir().mkpath(archive));
        options = {true, incoming, archive, false, false, {}};
        watch(gateway);
    }
    void TearDown() override { Clock::install(nullptr); }

    void watch(FileGateway& g) {
        g.failed = [this] { ++failures; };
        g.skipped = [this](const QString& name, const QString&) { skipped << name; };
    }
    void drop(const QString& name, const QByteArray& bytes) {
        QFile f(QDir(incoming).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // One whole pass; true when it ran.
    bool pass(FileGateway& g) {
        bool over = false;
        g.finished = [&] { over = true; };
        if (!g.startPass(options)) return false;
        EXPECT_TRUE(QTest::qWaitFor([&] { return over; }, 10000));
        return true;
    }
    bool pass() { return pass(gateway); }
    QList<MessageRow> scan() {
        for (int i = 0; i < 100 && scanner.Timer4Timer(settings); ++i) QTest::qWait(1);
        return store.select(QStringLiteral("ORDER BY CNP"));
    }
    QStringList texts(const QList<MessageRow>& rows) {
        QStringList out;
        for (const MessageRow& r : rows) out << r.c8;
        return out;
    }
    QString dayFolder() const {
        return QDir(archive).filePath(QStringLiteral("Year_2026/March/Day_01"));
    }
    QStringList inFolder(const QString& folder) const {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
};

struct ContentCase {
    const char* what;
    QByteArray bytes;
    QStringList queued;
};

// Whatever the file holds, it is archived and deleted; what it queues is the
// scanner's reading of its text.
TEST_F(FileGatewayTest, AFilesTextIsQueuedArchivedAndDeleted) {
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const ContentCase cases[] = {
        {"two tagged submissions",
         (kTagged.arg("first") + kTagged.arg("second")).toUtf8(),
         {"first", "second"}},
        {"one comma line", "0722000111,Ambulance to sector 3\r\n", {"Ambulance to sector 3"}},
        {"a comma line without a final line break", "0722000111,no break", {"no break"}},
        {"an empty file", "", {}},
        {"UTF-16 with its byte-order mark",
         utf16.encode(u"0722000111,Ambulanță"),
         {QStringLiteral("Ambulanță")}},
        {"UTF-8 with its byte-order mark",
         "\xEF\xBB\xBF"
         "0722000111,Ambulan\xC8\x9B\xC4\x83",
         {QStringLiteral("Ambulanță")}},
        {"8-bit text",
         "0722000111,Stra\xDF"
         "e",
         {QStringLiteral("Straße")}},
    };
    for (const ContentCase& c : cases) {
        SCOPED_TRACE(c.what);
        drop(QStringLiteral("job.sms"), c.bytes);
        ASSERT_TRUE(pass());
        EXPECT_EQ(failures, 0);
        EXPECT_TRUE(inFolder(incoming).isEmpty());
        QFile copy(QDir(dayFolder()).filePath(QStringLiteral("102030(1)_job.sms")));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.bytes);
        EXPECT_EQ(texts(scan()), c.queued);
        QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Messages"));
        QDir(dayFolder()).removeRecursively();
    }
}

TEST_F(FileGatewayTest, FilesOfOnePassAreArchivedUnderTheirCounterAndNoneGluesOntoTheNext) {
    drop(QStringLiteral("a.sms"), "0722000111,first");
    drop(QStringLiteral("b.sms"), "0722000222,second");
    ASSERT_TRUE(pass());
    EXPECT_EQ(inFolder(dayFolder()), (QStringList{"102030(1)_a.sms", "102030(2)_b.sms"}));
    EXPECT_EQ(texts(scan()), (QStringList{"first", "second"}));
}

TEST_F(FileGatewayTest, TheSmsMaskLeavesOtherFilesWhereTheyAre) {
    for (const bool smsOnly : {true, false}) {
        SCOPED_TRACE(smsOnly ? "only .sms" : "every file");
        options.smsOnly = smsOnly;
        drop(QStringLiteral("a.sms"), "");
        drop(QStringLiteral("B.SMS"), "");
        drop(QStringLiteral("notes.txt"), "");
        drop(QStringLiteral("job.sms.part"), "");
        ASSERT_TRUE(pass());
        const QStringList left = smsOnly ? QStringList{"job.sms.part", "notes.txt"} : QStringList{};
        EXPECT_EQ(inFolder(incoming), left);
        for (const QString& f : inFolder(incoming)) QFile::remove(QDir(incoming).filePath(f));
    }
}

TEST_F(FileGatewayTest, UnconditionalModeSendsTheWholeFileToTheFixedNumber) {
    options.unconditional = settings.unconditional = true;
    options.destination = QStringLiteral("0722000999");
    drop(QStringLiteral("alarm.txt"), "Door 3 open, sensor 12");
    ASSERT_TRUE(pass());
    const QList<MessageRow> rows = scan();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].c8, QStringLiteral("Door 3 open, sensor 12"));
    EXPECT_TRUE(rows[0].c3.endsWith(QStringLiteral("722000999"))) << rows[0].c3.toStdString();
}

TEST_F(FileGatewayTest, WithoutAnArchiveFolderFilesAreDeletedWithoutACopy) {
    options.archive = folders.filePath(QStringLiteral("missing"));
    drop(QStringLiteral("a.sms"), "0722000111,hi\r\n");
    ASSERT_TRUE(pass());
    EXPECT_TRUE(inFolder(incoming).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(options.archive));
    EXPECT_EQ(scan().size(), 1);

    // No incoming folder: nothing to do, and nothing to tell.
    options.incoming = folders.filePath(QStringLiteral("nowhere"));
    EXPECT_FALSE(pass());
    EXPECT_EQ(failures, 0);
}

// A stop after the text is committed but before the file is deleted: the next
// run archives and deletes it, and queues nothing a second time.
TEST_F(FileGatewayTest, AStopBetweenBufferingAndDeletingQueuesTheFileOnce) {
    drop(QStringLiteral("a.sms"), kTagged.arg("once").toUtf8());
    drop(QStringLiteral("b.sms"), "0722000222,also once\r\n");
    gateway.afterBuffering = [](const QString& name) { return name != QLatin1String("a.sms"); };
    ASSERT_TRUE(pass());
    EXPECT_EQ(inFolder(incoming), (QStringList{"a.sms", "b.sms"}));

    // The restart: the buffer as its table holds it, a gateway with no memory.
    files.load();
    FileGateway restarted{files, scannerTimer, closing};
    watch(restarted);
    ASSERT_TRUE(pass(restarted));
    EXPECT_TRUE(inFolder(incoming).isEmpty());
    EXPECT_EQ(inFolder(dayFolder()), (QStringList{"102030(1)_a.sms", "102030(2)_b.sms"}));
    EXPECT_EQ(texts(scan()), (QStringList{"once", "also once"}));
    EXPECT_EQ(failures, 0);

    // A new file under a name taken before is new text.
    drop(QStringLiteral("a.sms"), "0722000333,again\r\n");
    ASSERT_TRUE(pass(restarted));
    EXPECT_EQ(texts(scan()), (QStringList{"once", "also once", "again"}));
}

// The text and its mark are one commit: when it fails, neither is kept and the
// file stays for the next pass.
TEST_F(FileGatewayTest, AFailedCommitKeepsNeitherTextNorMarkAndTheFileStays) {
    drop(QStringLiteral("a.sms"), "0722000111,later\r\n");
    ASSERT_TRUE(pass());  // makes the table the refusal hangs on
    scan();
    QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Messages"));
    drop(QStringLiteral("b.sms"), "0722000222,after the refusal\r\n");
    refuseCommitsWhen(home.db.db(), QStringLiteral("FilesTaken"), QStringLiteral("1"));
    ASSERT_TRUE(pass());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(inFolder(incoming), QStringList{"b.sms"});
    expectConnectionUsable(home.db.db());
    files.load();
    EXPECT_TRUE(scan().isEmpty());

    stopRefusingCommits(home.db.db(), QStringLiteral("FilesTaken"));
    ASSERT_TRUE(pass());
    EXPECT_EQ(texts(scan()), QStringList{"after the refusal"});
}

// Nothing in the watched folder can make the gateway read or write anywhere
// else, and nothing stops the plain files beside it.
TEST_F(FileGatewayTest, LinksFoldersAndOddNamesNeverLeadOutsideTheFolders) {
    const QString outside = folders.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    QFile secret(QDir(outside).filePath(QStringLiteral("secret.sms")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("0722000666,must not be sent\r\n");
    secret.close();
    ASSERT_TRUE(
        QFile::link(secret.fileName(), QDir(incoming).filePath(QStringLiteral("link.sms"))));
    ASSERT_TRUE(QDir(incoming).mkdir(QStringLiteral("folder.sms")));
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(QDir(incoming).filePath(QStringLiteral("pipe.sms"))), 0600), 0);
    drop(QStringLiteral("line\nbreak.sms"), "0722000111,from a name with a line break\r\n");
    drop(QStringLiteral("up..\\..\\x.sms"), "0722000222,from a name with dots\r\n");
    // A hidden name is how a writer keeps a file to itself until it is whole.
    drop(QStringLiteral("..\\..\\hidden.sms"), "0722000333,not yet\r\n");
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator random(24);
    for (char& b : noise) b = char(random.bounded(256));
    drop(QStringLiteral("noise.sms"), noise);

    ASSERT_TRUE(pass());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(inFolder(incoming),
              (QStringList{"..\\..\\hidden.sms", "folder.sms", "link.sms", "pipe.sms"}));
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (QStringList{"folder.sms", "link.sms", "pipe.sms"}));
    EXPECT_EQ(inFolder(outside), QStringList{"secret.sms"});
    EXPECT_EQ(inFolder(dayFolder()).size(), 3);
    // The noise is the scanner's to refuse: whatever it makes of it is a
    // refused row, never one on its way out.
    QStringList queued;
    for (const MessageRow& r : scan())
        if (r.c7n == 1 || r.c7n == 12) queued << r.c8;
    std::sort(queued.begin(), queued.end());
    EXPECT_EQ(queued, (QStringList{"from a name with a line break", "from a name with dots"}));

    // Told once per name, not at every pass.
    ASSERT_FALSE(pass());
    EXPECT_EQ(skipped.size(), 3);
}

// A day folder that is a link to elsewhere is not written through: the pass
// stops with its event and the file waits.
// Neither a name near the file system's limit nor a file too large to read may
// stop every pass at itself: the files after them are still taken.
TEST_F(FileGatewayTest, ALongNameOrAHugeFileNeverHoldsUpTheFilesAfterIt) {
    const QString longName = QString(245, QLatin1Char('a')) + QStringLiteral(".sms");
    drop(longName, "0722000111,long name");
    {
        QFile big(QDir(incoming).filePath(QStringLiteral("big.sms")));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(FileGateway::kLargestFileBytes + 1));  // sparse: costs no disk
    }
    drop(QStringLiteral("z.sms"), "0722000111,after them");
    ASSERT_TRUE(pass());
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(inFolder(incoming), QStringList{QStringLiteral("big.sms")});
    EXPECT_EQ(skipped, QStringList{QStringLiteral("big.sms")});
    const QStringList copies = inFolder(dayFolder());
    ASSERT_EQ(copies.size(), 2);
    EXPECT_TRUE(copies[0].startsWith(QLatin1String("102030(1)_aaa"))) << copies[0].toStdString();
    EXPECT_TRUE(copies[0].endsWith(QLatin1String(".sms")));
    EXPECT_LE(copies[0].toUtf8().size(), 255);
    EXPECT_EQ(copies[1], QStringLiteral("102030(2)_z.sms"));
    EXPECT_EQ(texts(scan()), (QStringList{"long name", "after them"}));
}

TEST_F(FileGatewayTest, AnArchiveDayFolderLinkedElsewhereStopsThePass) {
    const QString outside = folders.filePath(QStringLiteral("outside"));
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(QDir(archive).filePath(QStringLiteral("Year_2026"))));
    ASSERT_TRUE(QFile::link(outside, QDir(archive).filePath(QStringLiteral("Year_2026/March"))));
    drop(QStringLiteral("a.sms"), "0722000111,hi\r\n");
    ASSERT_TRUE(pass());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(inFolder(incoming), QStringList{"a.sms"});
    EXPECT_TRUE(inFolder(outside).isEmpty());
    // The text went to the buffer once; the file is not queued again when the
    // link is gone and the pass completes.
    QFile::remove(QDir(archive).filePath(QStringLiteral("Year_2026/March")));
    // A link already standing under the copy's own name is replaced, not written through.
    const QString target = QDir(outside).filePath(QStringLiteral("target"));
    ASSERT_TRUE(QDir().mkpath(dayFolder()));
    ASSERT_TRUE(QFile::link(target, QDir(dayFolder()).filePath(QStringLiteral("102030(1)_a.sms"))));
    ASSERT_TRUE(pass());
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(texts(scan()), QStringList{"hi"});
    EXPECT_FALSE(QFileInfo::exists(target));
    const QFileInfo copy(QDir(dayFolder()).filePath(QStringLiteral("102030(1)_a.sms")));
    EXPECT_TRUE(copy.isFile() && !copy.isSymLink());
}

}  // namespace
