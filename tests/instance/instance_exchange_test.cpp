/*
 * Checks the exchange by which a newly started copy asks over a local socket whether another copy
 * already serves the folder. The first tests cover the parts that need no connection: the line
 * format, the socket name and the launcher command. The server tests speak raw lines to a
 * TAppDubluServer through QLocalSocket, and most client tests run TAppDubluClient against a
 * scripted Stranger, so each side meets bytes the other would not send. Both ends live in this
 * process, so replies are awaited with QTest::qWaitFor, which keeps the event loop turning for
 * client and server alike.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "instance/InstanceName.h"
#include "instance/LauncherCommand.h"
#include "instance/PresenceSteps.h"
#include "instance/TAppDubluClient.h"
#include "instance/TAppDubluServer.h"

namespace {

// A missing file and an empty one both give an empty result, so tests that care about the
// difference ask QFile::exists.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces whatever the file held. A failed ASSERT returns from this helper only and does not stop
// the calling test by itself.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// A socket file nobody listens on, as a copy killed outright leaves it.
void leaveDeadSocket(const QString& path) {
    // Plain system calls are used because QLocalServer deletes its socket file when it closes, and
    // the file has to stay.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // Strictly less, so that at least one zero byte of the cleared address remains to end the
    // path.
    ASSERT_LT(size_t(name.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, name.constData(), size_t(name.size()));
    // bind creates the file and fails if the path is already taken, so the caller must pass a free
    // name.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
}

// A temporary installation folder. Both paths end in a slash, and Data is created up front.
// Declare it before the servers that use it: they are then destroyed first, while their files can
// still be tidied away.
struct Folder {
    QTemporaryDir dir;
    QString appDir() const { return dir.path() + QLatin1Char('/'); }
    QString dataDir() const { return dir.path() + QStringLiteral("/Data/"); }
    Folder() { QDir(dir.path()).mkpath(QStringLiteral("Data")); }
};

TEST(PresenceSteps, OnlyTheLinesOfTheExchangeAreRead) {
    using presence::parse;
    // A line is built with its newline, but parse takes it without one, so readers trim before
    // parsing.
    EXPECT_EQ(presence::line(presence::Confirmed, 4242), QByteArray("VELMORA 13 4242\n"));
    const std::optional<presence::Line> confirmed = parse("VELMORA 13 4242");
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->step, presence::Confirmed);
    EXPECT_EQ(confirmed->number, 4242);
    EXPECT_TRUE(parse("VELMORA 10"));
    // Each entry breaks the format in its own way: 9 and 15 lie just outside the accepted steps,
    // -5 and 12ab are not plain numbers, "1 2" is one number too many, and the last has a doubled
    // space.
    for (const char* junk :
         {"", "VELMORA", "velmora 10", "VELMORA 9", "VELMORA 15", "VELMORA x", "VELMORA 13 -5",
          "VELMORA 13 12ab", "VELMORA 13 1 2", "HELLO 10", "VELMORA  10"})
        EXPECT_FALSE(parse(junk)) << junk;
}

TEST(InstanceName, OneNamePerFolderWhateverWayItIsWritten) {
    QTemporaryDir a, b;
    // The link sits in b but points to a, so a name made from the path as written, without
    // resolving links, would fail here.
    const QString link = b.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(a.path(), link));
    const QString name = instance_name::socketFor(a.path());
    EXPECT_EQ(instance_name::socketFor(a.path() + QStringLiteral("/")), name);
    EXPECT_EQ(instance_name::socketFor(link), name);
    EXPECT_NE(instance_name::socketFor(b.path()), name);
    // A socket path longer than the system's limit could not be listened on.
    EXPECT_LT(QFile::encodeName(name).size(), 100);
}

TEST(LauncherCommand, TheRestartGoesToTheLauncherBesideTheProgram) {
    struct Case {
        QString folder;
        int seconds;
        QString program;
    };
    // The second folder shows that a trailing slash is not doubled, the third that a space is kept
    // without quoting or escaping.
    for (const Case& c : QList<Case>{{"/opt/velmora", 30, "/opt/velmora/velmora-start"},
                                     {"/opt/velmora/", 10, "/opt/velmora/velmora-start"},
                                     {"/home/a b/bin", 120, "/home/a b/bin/velmora-start"}}) {
        const LauncherCommand cmd = LauncherCommand::restart(c.folder, c.seconds);
        EXPECT_EQ(cmd.program, c.program);
        // Two arguments, never one string for a shell to split.
        EXPECT_EQ(cmd.arguments, QStringList({"RESTART", QString::number(c.seconds)}));
    }
}

TEST(InstanceServer, RegistersAndLeavesTheRegistrationAsItFoundIt) {
    Folder f;
    QString file;
    QString name;
    {
        // The inner scope ends the server's life, and its destructor is what withdraws the
        // registration checked below.
        TAppDubluServer server(f.dataDir(), f.appDir());
        file = server.registrationFile();
        name = server.serverName();
        // Nothing registered: this copy's own socket is written and returned.
        EXPECT_EQ(server.Verifica(), name);
        // Read before Start is called, so the entry does not depend on the server listening.
        EXPECT_EQ(readFile(file), "Server Mesaje=" + name.toUtf8() + '\n');
        ASSERT_TRUE(server.Start());
        EXPECT_TRUE(server.registered());
    }
    // The file held nothing but this server's entry, so it goes altogether instead of staying
    // behind empty.
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(QFile::exists(name)) << "the socket goes with the server";

    // Other entries of the file stay; what is registered is returned as it is.
    writeFile(file, "Other=x\nServer Mesaje=/somewhere/else\n");
    {
        TAppDubluServer server(f.dataDir(), f.appDir());
        EXPECT_EQ(server.Verifica(), QStringLiteral("/somewhere/else"));
        ASSERT_TRUE(server.Start());
        // Start puts its own name in place of the foreign one and leaves the unrelated entry and
        // its position alone.
        EXPECT_EQ(readFile(file), "Other=x\nServer Mesaje=" + name.toUtf8() + '\n');
    }
    // Only the server's own line is taken out. The replaced /somewhere/else does not come back,
    // and Other=x keeps the file in being.
    EXPECT_EQ(readFile(file), "Other=x\n");

    TAppDubluServer nameless(f.dataDir(), f.appDir());
    // With NumeApp empty, Verifica has to return an empty name.
    nameless.NumeApp.clear();
    EXPECT_TRUE(nameless.Verifica().isEmpty());
}

TEST(InstanceServer, ASocketLeftByAKilledCopyDoesNotKeepTheNextFromListening) {
    Folder f;
    TAppDubluServer server(f.dataDir(), f.appDir());
    // The dead file must lie at exactly the path Start will use; binding there fails as long as
    // the file exists.
    ASSERT_NO_FATAL_FAILURE(leaveDeadSocket(server.serverName()));
    ASSERT_TRUE(server.Start());
    // A real connection is needed as proof, since the dead file alone would also satisfy a check
    // for existence.
    QLocalSocket probe;
    probe.connectToServer(server.serverName());
    EXPECT_TRUE(probe.waitForConnected(2000));
}

TEST(InstanceServer, AnswersTheStepsAndCutsOffAStranger) {
    Folder f;
    TAppDubluServer server(f.dataDir(), f.appDir());
    ASSERT_TRUE(server.Start());
    QSignalSpy forward(&server, &TAppDubluServer::frontRequested);

    QLocalSocket peer;
    peer.connectToServer(server.serverName());
    ASSERT_TRUE(peer.waitForConnected(2000));
    // Sends one step and waits for one whole line. If none comes, readLine gives nothing, parse
    // fails, and the caller's ASSERT_TRUE stops the test.
    const auto ask = [&](presence::Step step) {
        peer.write(presence::line(step));
        EXPECT_TRUE(QTest::qWaitFor([&] { return peer.canReadLine(); }, 2000));
        return presence::parse(peer.readLine().trimmed());
    };
    const auto answer = ask(presence::Query);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->step, presence::Answer);
    const auto confirmed = ask(presence::Confirm);
    ASSERT_TRUE(confirmed);
    EXPECT_EQ(confirmed->step, presence::Confirmed);
    // The server runs inside the test, so the process it reports is the test's own.
    EXPECT_EQ(confirmed->number, qint64(::getpid()));
    // No reply is awaited for this step; its effect shows only in the signal.
    peer.write(presence::line(presence::ComeForward));
    EXPECT_TRUE(QTest::qWaitFor([&] { return forward.count() == 1; }, 2000));

    // Junk, a step the server never takes, and a line without end: cut off,
    // and nothing comes forward.
    for (const QByteArray& junk :
         {QByteArray("GET / HTTP/1.0\r\n"), QByteArray("VELMORA 11\n"), QByteArray(500, 'x')}) {
        QLocalSocket stranger;
        stranger.connectToServer(server.serverName());
        ASSERT_TRUE(stranger.waitForConnected(2000));
        stranger.write(junk);
        // The stranger never hangs up itself, so reaching this state means the server closed the
        // connection. For the 500 bytes without a newline it must do so before any line is
        // complete.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return stranger.state() == QLocalSocket::UnconnectedState; }, 2000))
            << junk.left(20).toStdString();
    }
    // The one request is the peer's from above; the strangers added none.
    EXPECT_EQ(forward.count(), 1);

    // Closing, it answers nobody: a new copy must not end for its sake.
    server.answering = [] { return false; };
    TAppDubluClient client;
    client.Start(server.serverName(), server.serverName());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.isOver(); }, 2000));
    EXPECT_FALSE(client.answered());
}

// A peer on the registered socket that is not a running copy of this folder.
class Stranger {
public:
    // The callback runs on each readyRead, which may bring part of a line or several. The
    // connections capture this, so the object must stay where it was built.
    explicit Stranger(std::function<void(QLocalSocket*)> onLine) : onLine_(std::move(onLine)) {
        QObject::connect(&server_, &QLocalServer::newConnection, [this] {
            while (QLocalSocket* s = server_.nextPendingConnection()) {
                ++connections;
                QObject::connect(s, &QLocalSocket::readyRead, [this, s] {
                    // Recorded before the callback replies, and gathered over all connections, so
                    // a second attempt is appended to the first.
                    heard += s->readAll();
                    onLine_(s);
                });
            }
        });
    }
    bool listen(const QString& name) { return server_.listen(name); }
    // Lets a test see that the client has connected again.
    int connections = 0;
    QByteArray heard;

private:
    QLocalServer server_;
    std::function<void(QLocalSocket*)> onLine_;
};

TEST(InstanceClient, NobodyThereOrAStrangerNeverMakesADuplicate) {
    Folder f;
    const QString name = f.dir.path() + QStringLiteral("/peer");
    struct Case {
        const char* what;
        std::function<void(QLocalSocket*)> reply;  // empty: nobody listens
        bool deadSocket = false;
    };
    // The last two get past the first answer: "13 1" then lacks the leading word, and "VELMORA 13"
    // carries no number to name a process.
    const QList<Case> cases{
        {"no socket at all", {}},
        {"a socket left by a killed copy", {}, true},
        {"garbage", [](QLocalSocket* s) { s->write("\x01\xff garbage\n"); }},
        {"an endless line", [](QLocalSocket* s) { s->write(QByteArray(1000, 'z')); }},
        {"hangs up", [](QLocalSocket* s) { s->disconnectFromServer(); }},
        {"the first answer, then junk",
         [](QLocalSocket* s) { s->write(presence::line(presence::Answer) + "13 1\n"); }},
        {"a confirmation without a process",
         [](QLocalSocket* s) { s->write(presence::line(presence::Answer) + "VELMORA 13\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, such as the dead socket, which would otherwise keep
        // the next Stranger from listening.
        QLocalServer::removeServer(name);
        std::optional<Stranger> stranger;
        // An empty function counts as false, so the first two cases have no listener. emplace
        // builds the Stranger in place, without a move.
        if (c.reply) {
            stranger.emplace(c.reply);
            ASSERT_TRUE(stranger->listen(name));
        }
        if (c.deadSocket) {
            ASSERT_NO_FATAL_FAILURE(leaveDeadSocket(name));
        }
        TAppDubluClient client;
        QSignalSpy dup(&client, &TAppDubluClient::OnDublura);
        client.Start(name, name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.isOver(); }, 3000));
        EXPECT_FALSE(client.dublat);
        EXPECT_FALSE(client.answered());
        EXPECT_EQ(dup.count(), 0);
        // Shows that the client really asked, and did not give up before reaching the peer.
        if (stranger) {
            EXPECT_TRUE(stranger->heard.startsWith("VELMORA 10\n"));
        }
    }
}

TEST(InstanceClient, ASilentPeerIsAskedAgainAndOneRepeatingItselfIsLeft) {
    Folder f;
    const QString name = f.dir.path() + QStringLiteral("/peer");
    bool speak = false;
    // Once it speaks it answers every line with the first answer: no copy of
    // ours, so the exchange must end rather than go round.
    Stranger slow([&](QLocalSocket* s) {
        if (speak) s->write(presence::line(presence::Answer));
    });
    ASSERT_TRUE(slow.listen(name));
    TAppDubluClient client;
    client.Start(name, name);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.connections == 1; }, 2000));
    EXPECT_FALSE(client.isOver()) << "a peer that says nothing yet is not taken for nobody";
    // Set before Restart, so that the query on the second connection gets its answer.
    speak = true;
    client.Restart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return slow.connections == 2; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.isOver(); }, 2000));
    // On the second connection 10 is answered, the client goes on to 12, gets the same answer
    // again and stops. Only the end is compared, because the first connection's query may stand
    // before it.
    EXPECT_TRUE(slow.heard.endsWith("VELMORA 10\nVELMORA 12\n")) << slow.heard.toStdString();
    EXPECT_FALSE(client.answered());
    EXPECT_FALSE(client.dublat);
}

// Within one process the answer carries this process's own id: the running
// copy answered itself, which is no duplicate.
TEST(InstanceClient, ACopyThatFindsItselfRunsOn) {
    Folder f;
    TAppDubluServer server(f.dataDir(), f.appDir());
    ASSERT_TRUE(server.Start());
    QSignalSpy forward(&server, &TAppDubluServer::frontRequested);
    TAppDubluClient client;
    // Verifica returns the registered name, which is the server's own here, so the client connects
    // back to this process.
    client.Start(server.Verifica(), server.serverName());
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.isOver(); }, 3000));
    EXPECT_TRUE(client.answered());
    EXPECT_FALSE(client.dublat);
    // An absent signal cannot be waited for, so a stray request gets a short time to arrive before
    // the count is read.
    QTest::qWait(50);
    EXPECT_EQ(forward.count(), 0);
}

}  // namespace
