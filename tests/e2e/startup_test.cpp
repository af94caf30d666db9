#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <optional>

#include "ProgramEnvironment.h"

namespace {

struct Outcome {
    int exitCode = -1;
    QString out, err;
};

const QStringList kQuitAfterStart{QStringLiteral("--quit-after-start")};

// Runs the real program in its own application folder to its end; by default
// it quits once its start-up step has run.
Outcome runVelmora(const QString& home, const QStringList& args = kQuitAfterStart,
                   const std::optional<QProcessEnvironment>& env = std::nullopt,
                   const std::function<void()>& inChild = {},
                   const QString& binary = QStringLiteral(VELMORA_BINARY),
                   const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(env ? *env : programEnvironment(home));
    if (inChild) p.setChildProcessModifier(inChild);
    p.start(binary, args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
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

TEST(Startup, AFileThatIsNotADatabaseStopsTheProgramAndStaysAsItWasWithoutADisplay) {
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Data"));
    const QString file = home.filePath(QStringLiteral("Data/MainDatabase.dbe"));
    const QByteArray content(2000, 'x');
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // No display and no promise to keep dialogs away: the refusal still only
    // needs a terminal.
    const Outcome r = runVelmora(home.path(), kQuitAfterStart, headlessEnvironment(home.path()));
    EXPECT_EQ(r.exitCode, 2) << "the program must exit, not hang or crash";
    EXPECT_TRUE(r.err.contains(file)) << r.err.toStdString();
    EXPECT_EQ(readAll(file), content);
}

TEST(Startup, AReadOnlyDataFolderIsReportedWithoutADisplay) {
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
    const Outcome r =
        runVelmora(home.path(), kQuitAfterStart, headlessEnvironment(home.path()), asUser, binary);
    EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("read-only"))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("Data/MainDatabase.dbe"))));
}

TEST(Startup, AFullDiskIsReportedInsteadOfCrashing) {
    QTemporaryDir home;
    // A file-size limit makes every write past 8 KiB fail, as a full disk does.
    const Outcome r = runVelmora(home.path(), kQuitAfterStart, std::nullopt, [] {
        rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_GT(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QLatin1String("disk"))) << r.err.toStdString();
}

// Help, version and a command line the program does not understand are
// answered at once: no display is needed and the application folder is not
// touched, so no second copy of the program starts.
TEST(Startup, HelpVersionAndWrongOptionsAreAnsweredWithoutADisplayOrStarting) {
    struct Case {
        QStringList args;
        int exitCode;
        bool usageOnStdout;  // else on standard error, after what was wrong
        QString said;        // part of what is printed
    };
    const QList<Case> cases{
        {{"--help"}, 0, true, "--quit-after-start"},
        {{"--version"}, 0, true, QStringLiteral("velmora " VELMORA_VERSION "\n")},
        {{"--bogus"}, 2, false, "unknown option \"--bogus\""},
        {{"stray"}, 2, false, "unknown option \"stray\""},
        {{"--list", "-platform", "xcb"}, 2, false, "unknown option \"-platform\""},
        {{"--get"}, 2, false, "--get needs an argument"},
        {{"--add-user", "--list"}, 2, false, "one at a time"},
        {{"--remote"}, 2, false, "--remote goes with --add-user"},
        {{"--set", "Check SMS=20", "--quit-after-start"}, 2, false, "one at a time"},
    };
    for (const Case& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        QTemporaryDir home;
        const Outcome r = runVelmora(home.path(), c.args, headlessEnvironment(home.path()));
        EXPECT_EQ(r.exitCode, c.exitCode) << what << ": " << r.err.toStdString();
        const QString& printed = c.usageOnStdout ? r.out : r.err;
        const QString& quiet = c.usageOnStdout ? r.err : r.out;
        EXPECT_TRUE(printed.contains(c.said)) << what << ": " << printed.toStdString();
        EXPECT_TRUE(quiet.isEmpty()) << what << ": " << quiet.toStdString();
        if (c.args.first() != QLatin1String("--version")) {
            for (const char* option :
                 {"--help", "--version", "--list", "--get KEY", "--set KEY=VALUE", "KEY=-",
                  "--add-user", "--quit-after-start"})
                EXPECT_TRUE(printed.contains(QLatin1String(option))) << what << ": " << option;
        }
        EXPECT_FALSE(QDir(home.filePath(QStringLiteral("Data"))).exists()) << what;
    }
}

TEST(Startup, TerminalCommandsWorkWithoutADisplayButTheWindowNeedsOne) {
    QTemporaryDir home;
    const auto run = [&](const QStringList& args, const QByteArray& input = {}) {
        return runVelmora(home.path(), args, headlessEnvironment(home.path()), {},
                          QStringLiteral(VELMORA_BINARY), input);
    };
    Outcome r = run({"--add-user"}, "chief\nChief Dispatcher\nsecret\nsecret\n");
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = run({"--set", "Check SMS=20", "--set", "MessageSocket1=5150"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Off the 5-second step: refused with the reason, and nothing of the call is stored.
    r = run({"--set", "Check Mail=45", "--set", "Check SMS=21"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("\"Check SMS\" takes a multiple of 5 from 10 to 995")))
        << r.err.toStdString();
    r = run({"--get", "Check SMS", "--get", "Check Mail"});
    EXPECT_EQ(r.out, QStringLiteral("20\n30\n"));
    r = run({"--list"});
    EXPECT_TRUE(r.out.contains(QLatin1String("\nMessageSocket1=5150\n"))) << r.out.toStdString();

    // The window itself cannot be shown: the program says why instead of crashing.
    r = run({"--quit-after-start"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("no display"))) << r.err.toStdString();
}

// A mistyped VELMORA_HOME must not answer a question with the settings of a
// database made up on the spot: the commands that only read refuse a folder
// without a database and leave no trace there; those that write still create it.
TEST(Startup, CommandsThatOnlyReadRefuseAFolderWithoutADatabaseAndCreateNothing) {
    QTemporaryDir parent;
    const QString missing = parent.filePath(QStringLiteral("velmora-tiral"));
    const QString empty = parent.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QDir().mkpath(empty));
    const QList<QStringList> readers{
        {"--list"}, {"--get", "Check SMS"}, {"--get", "Buffer", "--list"}};
    for (const QString& home : {missing, empty}) {
        for (const QStringList& args : readers) {
            const std::string what = (home + QLatin1Char(' ') + args.join(' ')).toStdString();
            const Outcome r = runVelmora(home, args, headlessEnvironment(home));
            EXPECT_EQ(r.exitCode, 2) << what;
            EXPECT_TRUE(r.out.isEmpty()) << what << ": " << r.out.toStdString();
            EXPECT_TRUE(r.err.contains(home)) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QLatin1String("no database")))
                << what << ": " << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_EQ(QDir(empty).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());

    // Storing a setting is how a new installation may begin: it creates the database.
    Outcome r = runVelmora(missing, {"--set", "Check SMS=20"}, headlessEnvironment(missing));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(missing + QStringLiteral("/Data/MainDatabase.dbe")));
    r = runVelmora(missing, {"--get", "Check SMS"}, headlessEnvironment(missing));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("20\n"));
}

// The start-up time is for checks: an ordinary start keeps standard error quiet.
TEST(Startup, AnOrdinaryStartDoesNotPrintItsStartUpTime) {
    QTemporaryDir home;
    const quint16 port = freePort();
    ASSERT_EQ(terminalCommand(home.path(), {QStringLiteral("--add-user")},
                              "chief\nChief Dispatcher\nsecret\nsecret\n"),
              0);
    ASSERT_EQ(
        terminalCommand(home.path(), {QStringLiteral("--set"), QStringLiteral("MessageSocket=on"),
                                      QStringLiteral("--set"),
                                      QStringLiteral("MessageSocket1=") + QString::number(port)}),
        0);
    QProcess program;
    QProcessEnvironment env = programEnvironment(home.path());
    env.remove(QStringLiteral("VELMORA_REPORT_STARTUP"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_BINARY), QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));

    // A submission that reaches the store shows that the start-up step has
    // run and the program has been at work since.
    const auto submitted = [&] {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (!s.waitForConnected(1000)) return false;
        s.write("0722000111,chief,secret,Are you there\r\n");
        return s.waitForBytesWritten(1000);
    };
    EXPECT_TRUE(QTest::qWaitFor(submitted, 30000));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("quiet"));
        db.setDatabaseName(home.filePath(QStringLiteral("Data/MainDatabase.dbe")));
        ASSERT_TRUE(db.open());
        const auto stored = [&] {
            QSqlQuery q(db);
            return q.exec(QStringLiteral("SELECT count(*) FROM Messages")) && q.next() &&
                   q.value(0).toInt() > 0;
        };
        EXPECT_TRUE(QTest::qWaitFor(stored, 30000));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("quiet"));
    program.terminate();
    if (!program.waitForFinished(15000)) program.kill();
    program.waitForFinished(5000);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_FALSE(err.contains(QLatin1String("started after"))) << err.toStdString();
}

// Asked for it, the program reports its event loop on the way out, whether it
// quits by itself or is ended by SIGTERM; the signal still ends it as before.
TEST(Startup, TheEventLoopReportIsPrintedOnQuittingAndOnTermination) {
    QTemporaryDir home;
    QProcessEnvironment env = programEnvironment(home.path());
    env.insert(QStringLiteral("VELMORA_REPORT_LOOP"), QStringLiteral("1"));
    const QRegularExpression report(QStringLiteral(
        "velmora: longest event-loop stall \\d+\\.\\d ms, processor time \\d+ ms\n"));

    const Outcome quit = runVelmora(home.path(), kQuitAfterStart, env);
    EXPECT_EQ(quit.exitCode, 0) << quit.err.toStdString();
    EXPECT_EQ(quit.err.count(report), 1) << quit.err.toStdString();

    QProcess program;
    env.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VELMORA_BINARY), QStringList{});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += program.readAllStandardError();
            return said.contains("started after") || program.state() != QProcess::Running;
        },
        30000));
    ASSERT_TRUE(said.contains("started after")) << said.constData();
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    said += program.readAllStandardError();
    EXPECT_EQ(QString::fromUtf8(said).count(report), 1) << said.constData();
    EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
}

}  // namespace
