#include <gtest/gtest.h>

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "ProgramEnvironment.h"
#include "instance/InstanceName.h"

namespace {

QString registrationOf(const QString& home) {
    return home + QStringLiteral("/Data/Velmora Mesaje Basic.reg");
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The socket the program registers for its folder; the tests give it the
// folder as its runtime folder, as ProgramEnvironment does.
QString socketOf(const QString& home) {
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", home.toLocal8Bit());
    const QString name = instance_name::socketFor(home);
    qputenv("XDG_RUNTIME_DIR", saved);
    return name;
}

struct Ended {
    bool finished = false;
    int exitCode = -1;
    QString said;
};

// A later copy of the windowed program, run to its end. It would report its
// start-up if it got that far.
Ended runSecond(const QString& home, const QString& binary = QStringLiteral(VELMORA_BINARY)) {
    QProcessEnvironment env = programEnvironment(home);
    env.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binary, {QStringLiteral("--quit-after-start")});
    Ended e;
    e.finished = p.waitForFinished(60000);
    if (!e.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    e.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.said = QString::fromLocal8Bit(p.readAllStandardError());
    return e;
}

// A running copy of the windowed program and what it says on standard error.
struct Running {
    QProcess program;
    QByteArray said;
    QString start(const QString& home) {
        return startReporting(program, QStringLiteral(VELMORA_BINARY), {}, programEnvironment(home),
                              &said);
    }
    bool hears(const char* text) {
        return QTest::qWaitFor(
            [&] {
                said += program.readAllStandardError();
                return said.contains(text);
            },
            20000);
    }
    ~Running() {
        program.kill();
        program.waitForFinished(10000);
    }
};

constexpr const char* kBroughtForward = "this window was brought to the front";

TEST(SingleInstance, ASecondCopyBringsTheFirstForwardAndEndsQuietly) {
    QTemporaryDir home;
    Running first;
    const QString failure = first.start(home.path());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const QByteArray registered = readFile(registrationOf(home.path()));
    EXPECT_EQ(registered, "Server Mesaje=" + socketOf(home.path()).toUtf8() + '\n');

    const Ended second = runSecond(home.path());
    ASSERT_TRUE(second.finished);
    EXPECT_EQ(second.exitCode, 0) << second.said.toStdString();
    EXPECT_FALSE(second.said.contains(QLatin1String("started after")))
        << "the second copy must not come up: " << second.said.toStdString();
    EXPECT_TRUE(first.hears(kBroughtForward)) << first.said.toStdString();
    EXPECT_EQ(first.program.state(), QProcess::Running);
    EXPECT_EQ(readFile(registrationOf(home.path())), registered);

    // And again: the first copy keeps answering.
    EXPECT_EQ(runSecond(home.path()).exitCode, 0);
    EXPECT_EQ(first.said.count(kBroughtForward), 1) << "counted before the second request";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            first.said += first.program.readAllStandardError();
            return first.said.count(kBroughtForward) == 2;
        },
        20000));
}

// Started together, one copy takes the folder; the other finds it still
// coming up, asks again on the splash's next tick and hands over.
TEST(SingleInstance, TwoCopiesStartedTogetherEndWithOneRunning) {
    QTemporaryDir home;
    Running one, two;
    QProcessEnvironment env = programEnvironment(home.path());
    env.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));
    for (Running* r : {&one, &two}) {
        r->program.setProcessEnvironment(env);
        r->program.start(QStringLiteral(VELMORA_BINARY), QStringList{});
    }
    Running* ended = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (Running* r : {&one, &two})
                if (r->program.state() == QProcess::NotRunning) ended = r;
            return ended != nullptr;
        },
        40000));
    Running& stays = ended == &one ? two : one;
    ended->said += ended->program.readAllStandardError();
    EXPECT_EQ(ended->program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ended->program.exitCode(), 0) << ended->said.toStdString();
    EXPECT_FALSE(ended->said.contains("started after")) << ended->said.toStdString();
    EXPECT_TRUE(stays.hears(kBroughtForward)) << stays.said.toStdString();
    EXPECT_EQ(stays.program.state(), QProcess::Running);
}

TEST(SingleInstance, CopiesOnTwoFoldersBothRun) {
    QTemporaryDir one, two;
    Running a, b;
    QString failure = a.start(one.path());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    failure = b.start(two.path());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_NE(readFile(registrationOf(one.path())), readFile(registrationOf(two.path())));
    EXPECT_EQ(a.program.state(), QProcess::Running);
    EXPECT_FALSE(a.said.contains(kBroughtForward));
}

// A copy killed outright leaves its registration and its socket file behind.
// The next one finds nobody answering there and takes the folder over, and
// then answers for it in turn.
TEST(SingleInstance, AKilledCopyLeavesNothingThatKeepsTheNextOneOut) {
    QTemporaryDir home;
    {
        Running killed;
        const QString failure = killed.start(home.path());
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    ASSERT_TRUE(QFile::exists(registrationOf(home.path())));
    ASSERT_TRUE(QFile::exists(socketOf(home.path())));

    Running next;
    const QString failure = next.start(home.path());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_FALSE(next.said.contains("Velmora SMS cannot start")) << next.said.toStdString();
    const Ended third = runSecond(home.path());
    EXPECT_EQ(third.exitCode, 0) << third.said.toStdString();
    EXPECT_TRUE(next.hears(kBroughtForward)) << next.said.toStdString();
}

// Registrations that name no running copy of the folder: the copy runs,
// registers itself, and a stranger on a socket is never taken for a copy.
TEST(SingleInstance, AStrangeRegistrationNeverEndsTheCopy) {
    static const char kJunk[] = "\x00\xff\x13Server Mesaje=\x01\x02\n\xfe";
    struct Case {
        const char* what;
        QByteArray registration;  // %1 is the test's own socket
        bool strangerOnOwnSocket;
    };
    const QList<Case> cases{
        {"binary junk", QByteArray(kJunk, sizeof kJunk - 1), false},
        {"another program's socket", "Server Mesaje=%1\n", false},
        {"a stranger on the folder's own socket", "Server Mesaje=%1\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir home;
        QDir(home.path()).mkpath(QStringLiteral("Data"));
        const QString strangerName =
            c.strangerOnOwnSocket ? socketOf(home.path()) : home.filePath(QStringLiteral("other"));
        QLocalServer stranger;
        QByteArray heard;
        QObject::connect(&stranger, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* s = stranger.nextPendingConnection())
                QObject::connect(s, &QLocalSocket::readyRead, [&heard, s] {
                    heard += s->readAll();
                    s->write("HTTP/1.0 400 Bad Request\r\n\r\n");
                });
        });
        ASSERT_TRUE(stranger.listen(strangerName));
        {
            QFile f(registrationOf(home.path()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(c.registration).replace("%1", QFile::encodeName(strangerName)));
        }

        Running copy;
        const QString failure = copy.start(home.path());
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(readFile(registrationOf(home.path())),
                  "Server Mesaje=" + socketOf(home.path()).toUtf8() + '\n');
        if (c.strangerOnOwnSocket) {
            // It was asked, and what it said did not end the copy.
            EXPECT_TRUE(heard.startsWith("VELMORA 10\n")) << heard.toStdString();
        }
        // The copy answers for the folder now.
        EXPECT_EQ(runSecond(home.path()).exitCode, 0);
        EXPECT_TRUE(copy.hears(kBroughtForward)) << copy.said.toStdString();
    }
}

// The program without a window has no window to bring forward: a windowed
// copy says why it does not start, and the service never notices.
TEST(SingleInstance, TheWindowDoesNotStartBesideTheHeadlessProgram) {
    QTemporaryDir home;
    QProcess headless;
    const QString failure = startHeadless(headless, home.path());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const Ended window = runSecond(home.path());
    EXPECT_EQ(window.exitCode, 2) << window.said.toStdString();
    EXPECT_TRUE(window.said.contains(QLatin1String("without a window")))
        << window.said.toStdString();
    EXPECT_FALSE(window.said.contains(QLatin1String("started after")));
    EXPECT_EQ(headless.state(), QProcess::Running);
    headless.terminate();
    EXPECT_TRUE(headless.waitForFinished(30000));
    EXPECT_EQ(headless.exitCode(), 0);
}

}  // namespace
