#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "ProgramEnvironment.h"

namespace {

struct Outcome {
    int exitCode = -1;
    QString err;
};

// Starts the real program in its own application folder and lets it quit
// once its start-up step has run.
Outcome runVelmora(const QString& home, const std::function<void()>& inChild = {},
                   const QString& binary = QStringLiteral(VELMORA_BINARY)) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home));
    if (inChild) p.setChildProcessModifier(inChild);
    p.start(binary, {QStringLiteral("--quit-after-start")});
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Startup, AFreshFolderGetsItsDatabaseAndTheProgramStartsAndQuitsCleanly) {
    QTemporaryDir home;
    const Outcome r = runVelmora(home.path());
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("started after"))) << r.err.toStdString();
    const QString file = home.filePath(QStringLiteral("Data/MainDatabase.dbe"));
    ASSERT_TRUE(QFile::exists(file));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Translate")) && q.next());
        EXPECT_GT(q.value(0).toInt(), 400);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e"));
    // The second start finds everything in place.
    EXPECT_EQ(runVelmora(home.path()).exitCode, 0);
}

TEST(Startup, AFileThatIsNotADatabaseStopsTheProgramAndStaysAsItWas) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Data"));
    const QString file = home.filePath(QStringLiteral("Data/MainDatabase.dbe"));
    const QByteArray content(2000, 'x');
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const Outcome r = runVelmora(home.path());
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.exitCode == -1, false) << "the program must exit, not hang or crash";
    EXPECT_TRUE(r.err.contains(file)) << r.err.toStdString();
    EXPECT_EQ(readAll(file), content);
}

TEST(Startup, AReadOnlyDataFolderIsReported) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Data"));
    QFile::setPermissions(home.filePath(QStringLiteral("Data")),
                          QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther);
    // Root writes anywhere: run the program as an ordinary user then.
    std::function<void()> asUser;
    QString binary = QStringLiteral(VELMORA_BINARY);
    if (::geteuid() == 0) {
        // A copy the ordinary user can reach, wherever the build folder lies.
        binary = home.filePath(QStringLiteral("velmora"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_BINARY), binary));
        QFile::setPermissions(
            binary, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        asUser = [uid, gid] {
            if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(99);
        };
    }
    const Outcome r = runVelmora(home.path(), asUser, binary);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.exitCode, 99);
    EXPECT_TRUE(r.err.contains(QLatin1String("read-only"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("Data/MainDatabase.dbe"))));
}

TEST(Startup, AFullDiskIsReportedInsteadOfCrashing) {
    QTemporaryDir home;
    // A file-size limit makes every write past 8 KiB fail, as a full disk does.
    const Outcome r = runVelmora(home.path(), [] {
        rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_GT(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QLatin1String("disk"))) << r.err.toStdString();
}

}  // namespace
