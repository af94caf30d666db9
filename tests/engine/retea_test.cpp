/*
 * Runs the TCP server and client classes against real loopback sockets. Server, client and test
 * share one thread, so accepting, reading and closing happen while qWait or qWaitFor runs the
 * event loop, and the tests wait for a condition before they check it. The server fixture collects
 * what OnData and OnClose report into received and closed, which the tests compare with what the
 * peers sent. Two helpers create a shortage of file descriptors, and the last tests open servers
 * and clients on their own to check addresses, error numbers and states.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "core/SocketErrors.h"
#include "intake/Retea.h"

using namespace std::chrono_literals;

namespace {

// A blocking client socket connected to 127.0.0.1:port. The connection is
// complete once it sits in the server's queue, whether or not it was accepted.
int connectRaw(quint16 port) {
    // Blocking here does not hang, although the server shares this thread: the kernel completes
    // the handshake for a listening socket without waiting for accept().
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() skips the connect and returns its own -1 below, so the caller sees -1 for
    // either failure. Otherwise the caller owns the descriptor and must close it.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes every free file descriptor of the process (under a lowered limit, so
// that there are few to take) until it is released.
struct DescriptorFamine {
    rlimit saved{};
    QList<int> held;
    int lastError = 0;

    DescriptorFamine() {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        // Only the soft limit is lowered. The hard limit stays, so release() can raise the soft
        // one again without special rights; the min keeps a limit already under 256 as it is.
        rlimit low = saved;
        low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &low);
        const int base = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (base >= 0) held << base;
        // Asking for a number from 0 up returns the lowest free descriptor, so gaps are filled as
        // well. The first failure ends the loop and is not put in the list.
        for (int fd; base >= 0 && (fd = ::fcntl(base, F_DUPFD_CLOEXEC, 0)) >= 0;) held << fd;
        // Read at once, before another call can overwrite errno. A test compares it with EMFILE to
        // be sure the descriptors really ran out.
        lastError = errno;
    }
    // May run twice, by hand and from the destructor. Emptying the list matters: a number closed
    // once may since belong to another file, and closing it again would close that one.
    void release() {
        for (int fd : held) ::close(fd);
        held.clear();
        ::setrlimit(RLIMIT_NOFILE, &saved);
    }
    ~DescriptorFamine() { release(); }
};

// Call it only after connectToHost: a fresh socket is already in UnconnectedState and would pass
// at once. Waiting in the event loop also lets the server do the closing.
bool closedByServer(QTcpSocket& s) {
    return QTest::qWaitFor([&] { return s.state() == QAbstractSocket::UnconnectedState; }, 3000);
}

// Bytes of all clients run together in received, in order of arrival, so a test with two clients
// talking at once can compare only the size.
struct ReteaServerTest : ::testing::Test {
    TNetServer server;
    QByteArray received;
    QList<qintptr> closed;

    void SetUp() override {
        // Port 0 lets the system choose a free port, so test runs do not collide; boundPort()
        // gives the number once the server is open.
        server.Port = QStringLiteral("0");
        QObject::connect(&server, &TNetServer::OnData, [this](QObject*, qintptr s) {
            // Reads once per event and no more. Whatever exceeds one chunk must therefore raise
            // OnData again, or a large burst would never arrive whole.
            const QByteArray chunk = server.Read(s);
            EXPECT_LE(chunk.size(), TCustomWSocket::kReadSize);
            received += chunk;
        });
        QObject::connect(&server, &TNetServer::OnClose, [this](QObject*, qintptr s) {
            EXPECT_GE(server.Clients.IndexOf(s), 0);  // still listed while it is told
            closed << s;
        });
        server.Open();
        ASSERT_EQ(server.SocketState(), TSocketState::ssListening);
        ASSERT_GT(server.boundPort(), 0);
    }
};

TEST_F(ReteaServerTest, ChunksFromSeveralClientsArriveWholeAndClosingPeersLeaveTheList) {
    QSignalSpy accepted(&server, &TNetServer::OnAccept);
    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, server.boundPort());
    b.connectToHost(QHostAddress::LocalHost, server.boundPort());
    ASSERT_TRUE(a.waitForConnected(3000) && b.waitForConnected(3000));
    // waitForConnected only shows that the kernel took the connections; the server lists them
    // after its own accept, which needs the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 2; }, 3000));
    const QByteArray burst(10000, 'x');
    a.write(burst);
    a.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == burst.size(); }, 5000));
    EXPECT_EQ(received, burst);

    // The server answers the second client only.
    server.Write(server.Clients.Sockets(1), "hello");
    // waitForReadyRead does not run the event loop, so the answer has to leave the server within
    // Write itself and not wait for a later event.
    ASSERT_TRUE(b.waitForReadyRead(3000));
    EXPECT_EQ(b.readAll(), QByteArray("hello"));

    a.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 3000));
    // The handler still found the socket listed while it was being told; by now it has been taken
    // out.
    EXPECT_EQ(server.Clients.Count(), 1);
    const qintptr gone = closed.first();
    server.Write(gone, "nobody");  // a disconnected socket takes nothing, silently
    EXPECT_EQ(accepted.count(), 2);

    server.Close();
    EXPECT_EQ(server.SocketState(), TSocketState::ssClosed);
    EXPECT_EQ(server.Clients.Count(), 0);
    // waitForDisconnected returns false for a socket that is already disconnected, hence the
    // second half.
    EXPECT_TRUE(b.waitForDisconnected(3000) || b.state() == QAbstractSocket::UnconnectedState);
    server.Close();  // closing a closed server does nothing
}

TEST_F(ReteaServerTest, RunningOutOfDescriptorsRestsTheListenerAndIntakeResumesAfterwards) {
    // A plain list rather than a signal spy: the spy's code is shared with
    // other tests that are built with the sanitizer check this one cannot run.
    QList<int> errors;
    QObject::connect(&server, &TCustomWSocket::OnError,
                     [&errors](QObject*, int code, const QString&) { errors << code; });
    // Connected before the famine begins, because the client's end needs a descriptor too.
    const int client = connectRaw(server.boundPort());
    ASSERT_GE(client, 0);
    {
        DescriptorFamine famine;
        ASSERT_EQ(famine.lastError, EMFILE);
        const qint64 before = server.acceptCalls();
        // A listener left armed calls accept() thousands of times here; one
        // that rests tries a handful of times (after 100, 200, 400 ms...).
        QTest::qWait(700);
        // With rests of 100, 200 and 400 ms the tries fall at about 0, 100, 300 and 700 ms,
        // roughly four in this window; the limit of 8 leaves room for timing.
        const qint64 calls = server.acceptCalls() - before;
        EXPECT_GE(calls, 1);
        EXPECT_LE(calls, 8);
        EXPECT_EQ(server.Clients.Count(), 0);
        // Running out is not treated as a failed listener: the server stays open and only pauses.
        EXPECT_EQ(server.SocketState(), TSocketState::ssListening);
        ASSERT_GE(errors.size(), 1);
        EXPECT_EQ(errors.first(), 10024);  // too many open files
    }
    // Descriptors are free again: the waiting connection is taken and heard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 1; }, 10000));
    // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would end the
    // whole test program.
    ASSERT_EQ(::send(client, "after", 5, MSG_NOSIGNAL), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == "after"; }, 3000));
    ::close(client);
}

// A full server does not turn the newcomer away: the connection silent the
// longest gives up its place, so connections that sit idle cannot shut
// everyone else out.
TEST_F(ReteaServerTest, AtTheCapTheConnectionSilentLongestMakesRoomForTheNewcomer) {
    // Set on a server that is already open, and it applies to the connections that follow.
    server.MaxClients = 2;
    QSignalSpy accepted(&server, &TNetServer::OnAccept);
    QTcpSocket idle, talker, newcomer;
    idle.connectToHost(QHostAddress::LocalHost, server.boundPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 1; }, 3000));
    const qintptr idleSocket = server.Clients.Sockets(0);
    talker.connectToHost(QHostAddress::LocalHost, server.boundPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 2; }, 3000));
    // Puts a clear gap between the two clients' last activity, so that which one has been silent
    // longest does not hang on a millisecond.
    QTest::qWait(50);
    talker.write("busy");
    talker.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received == "busy"; }, 3000));

    newcomer.connectToHost(QHostAddress::LocalHost, server.boundPort());
    // Waits on the accept count, because the client count is 2 both before and after the exchange.
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.count() == 3; }, 3000));
    EXPECT_EQ(closed, QList<qintptr>{idleSocket});  // told like a peer's close
    EXPECT_TRUE(closedByServer(idle));
    EXPECT_EQ(server.Clients.Count(), 2);
    newcomer.write(" and new");
    newcomer.flush();
    talker.write(" still");
    talker.flush();
    // "busy" is 4 bytes, " and new" 8 and " still" 6, together 18. The last two may arrive in
    // either order, so only the size is compared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 18; }, 3000));
    EXPECT_EQ(talker.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(newcomer.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ReteaServerTest, WhileNotAcceptingNewConnectionsAreClosedAndOldOnesKeepWorking) {
    QTcpSocket old, refused, later;
    old.connectToHost(QHostAddress::LocalHost, server.boundPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 1; }, 3000));
    server.setAccepting(false);
    refused.connectToHost(QHostAddress::LocalHost, server.boundPort());
    // The kernel may complete the handshake before the server acts, so the newcomer can look
    // connected for a moment; what counts is that it ends up closed.
    EXPECT_TRUE(closedByServer(refused));
    old.write("disk full, but I was here first");
    old.flush();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return received == "disk full, but I was here first"; }, 3000));
    // The closed newcomer left no entry behind, and the old client kept its own.
    EXPECT_EQ(server.Clients.Count(), 1);

    // Intake resumes on the same listener, without reopening the server.
    server.setAccepting(true);
    later.connectToHost(QHostAddress::LocalHost, server.boundPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 2; }, 3000));
    EXPECT_EQ(later.state(), QAbstractSocket::ConnectedState);
}

TEST_F(ReteaServerTest, ASilentConnectionIsClosedButOneStillSendingIsNot) {
    server.IdleTime = 300ms;
    QTcpSocket quiet, talker;
    quiet.connectToHost(QHostAddress::LocalHost, server.boundPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 1; }, 3000));
    // Both handles are noted while the clients are listed, since a closed one can no longer be
    // looked up there.
    const qintptr quietSocket = server.Clients.Sockets(0);
    talker.connectToHost(QHostAddress::LocalHost, server.boundPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 2; }, 3000));
    const qintptr talkerSocket = server.Clients.Sockets(1);

    // A submission sent a few bytes at a time, more often than the idle time.
    QByteArray sent;
    // One byte each 50 ms gives about six per idle time, so a tick that comes late does not look
    // like silence.
    QTimer trickle;
    trickle.setInterval(50);
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        // Recorded in the same step as the write, so sent can be compared byte for byte with what
        // the server read.
        sent += 'x';
        talker.write("x");
        talker.flush();
    });
    trickle.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.contains(quietSocket); }, 5000));
    EXPECT_TRUE(closedByServer(quiet));
    QTest::qWait(1200);  // four idle times more
    EXPECT_FALSE(closed.contains(talkerSocket));
    EXPECT_EQ(talker.state(), QAbstractSocket::ConnectedState);

    // Once it falls silent too, it goes the same way, its bytes all read.
    trickle.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.contains(talkerSocket); }, 5000));
    // Equal contents show that closing the silent connection lost none of the bytes sent before.
    EXPECT_EQ(received, sent);
    EXPECT_EQ(server.Clients.Count(), 0);
}

TEST(Retea, TheServerListensOnTheAddressItIsGivenOrOnEveryInterface) {
    // An empty address means all interfaces, and a host name is accepted with spaces around it: "
    // localhost " is trimmed and resolved.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0.0.0.0"}, {"127.0.0.1", "127.0.0.1"}, {" localhost ", "127.0.0.1"}};
    for (const auto& [address, bound] : cases) {
        TNetServer server;
        server.Address = QLatin1String(address);
        server.Port = QStringLiteral("0");
        server.Open();
        ASSERT_EQ(server.SocketState(), TSocketState::ssListening) << address;
        EXPECT_EQ(TCustomWSocket::SocketToAddress(server.LocalSocket()), QLatin1String(bound))
            << address;
    }
    // An address of no interface of this machine fails the open, with the event.
    TNetServer elsewhere;
    // This address is from a block reserved for documentation, so no interface of the machine is
    // expected to have it.
    elsewhere.Address = QStringLiteral("192.0.2.1");
    elsewhere.Port = QStringLiteral("0");
    QSignalSpy errors(&elsewhere, &TCustomWSocket::OnError);
    elsewhere.Open();
    EXPECT_EQ(elsewhere.SocketState(), TSocketState::ssClosed);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().at(1).toInt(), 10049);  // address not available
}

TEST(Retea, APortInUseOrAMissingHostIsReportedWithItsNumberAndText) {
    TNetServer first, second;
    first.Port = QStringLiteral("0");
    first.Open();
    ASSERT_EQ(first.SocketState(), TSocketState::ssListening);
    // The first server goes on listening, so its port is certain to be taken when the second one
    // opens.
    second.Port = QString::number(first.boundPort());
    QSignalSpy errors(&second, &TCustomWSocket::OnError);
    second.Open();
    EXPECT_EQ(second.SocketState(), TSocketState::ssClosed);
    ASSERT_EQ(errors.count(), 1);
    // The event carries the sender, the error number and its text, in that order. Numbers follow
    // the Winsock numbering on this platform too.
    EXPECT_EQ(errors.first().at(1).toInt(), 10048);
    EXPECT_EQ(errors.first().at(2).toString(), QStringLiteral("Adresa utilizata"));

    TNetClient client;
    // Names under .invalid are reserved and never resolve.
    client.Host = QStringLiteral("no-such-host.invalid");
    client.Port = QStringLiteral("80");
    client.Open();
    EXPECT_EQ(client.SocketState(), TSocketState::ssClosed);
    // Resolvers differ in how they report a missing name, so any number from 11001, host not
    // found, upwards is accepted.
    EXPECT_GE(client.LastError(), 11001);
    EXPECT_EQ(socket_errors::text(99999), QStringLiteral("Not a Winsock error"));

    TNetServer service;
    // A port may be given as a service name; one that is unknown leaves the server closed.
    service.Port = QStringLiteral("no-such-service-name");
    service.Open();
    EXPECT_EQ(service.SocketState(), TSocketState::ssClosed);
}

TEST(Retea, AClientConnectsReadsAndIsToldWhenThePeerCloses) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    TNetClient client;
    client.Host = QStringLiteral("127.0.0.1");
    client.Port = QString::number(peer.serverPort());
    QByteArray got;
    bool closedByPeer = false;
    QObject::connect(&client, &TNetClient::OnData,
                     [&](QObject*, qintptr) { got += client.Read(); });
    QObject::connect(&client, &TNetClient::OnClose,
                     [&](QObject*, qintptr) { closedByPeer = true; });
    client.Open();
    // Open only starts the connection: the state is ssOpen until the event loop sees it completed
    // and it becomes ssConnected.
    EXPECT_EQ(client.SocketState(), TSocketState::ssOpen);
    ASSERT_TRUE(peer.waitForNewConnection(3000));
    // The peer server is the parent of this socket and deletes it, so the test does not.
    QTcpSocket* far = peer.nextPendingConnection();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client.SocketState() == TSocketState::ssConnected; }, 3000));
    // The text has no closing bracket, yet it must arrive: the client hands bytes on as they come
    // and does not wait for a complete message.
    far->write("<SMSBEGIN:0722");
    far->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return got == "<SMSBEGIN:0722"; }, 3000));
    client.Write("ping");
    ASSERT_TRUE(far->waitForReadyRead(3000));
    EXPECT_EQ(far->readAll(), QByteArray("ping"));
    far->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedByPeer; }, 3000));
    EXPECT_EQ(client.SocketState(), TSocketState::ssClosed);

    TNetClient refused;
    refused.Host = QStringLiteral("127.0.0.1");
    // Normally nothing listens on port 1, so the system refuses at once and the error comes as an
    // event after Open has returned.
    refused.Port = QStringLiteral("1");
    QSignalSpy errors(&refused, &TCustomWSocket::OnError);
    refused.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() > 0; }, 3000));
    EXPECT_EQ(errors.first().at(1).toInt(), 10061);
    EXPECT_EQ(refused.SocketState(), TSocketState::ssOpen);  // the owner closes and reopens it
}

}  // namespace
