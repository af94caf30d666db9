#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "IntakeRig.h"
#include "RecordingBroadcaster.h"
#include "TempHome.h"
#include "core/Clock.h"
#include "core/EventLog.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeScanner.h"
#include "intake/NetworkIntake.h"
#include "intake/Retea.h"
#include "settings/CurrentSettings.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"
#include "users/UserStore.h"

namespace {

// A blocking socket connected from a loopback address of its own (any of
// 127.0.0.0/8 stands for another host) to 127.0.0.1:port.
int connectFrom(const char* from, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{}, to{};
    local.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
                    ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed a raw connection: the end of the stream, or a
// reset when bytes were sent after the close.
bool closedByServer(int fd) {
    char c;
    const ssize_t n = ::recv(fd, &c, 1, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// The network path of the program without its window: sockets, channel,
// buffer, scanner and converter, all on this thread.
struct NetworkLoad : IntakeRig {
    QTimer flush, scan;
    ShutdownFlag closing;
    NetworkIntake intake{network, flush, scan, closing};
    TNetServer& server = intake.server();
    int runs = 0;

    void SetUp() override {
        loadTexts();
        settings.authentication = false;  // the load is about loss, not passwords
        // The scanner's own rhythm, as the window keeps it.
        QObject::connect(&scan, &QTimer::timeout, [this] {
            ++runs;
            scan.setInterval(scanner.Timer4Timer(settings) ? 100 : 10000);
        });
        scan.start(100);
        server.Port = QStringLiteral("0");
        server.Open();
        ASSERT_EQ(server.SocketState(), TSocketState::ssListening);
    }
    bool queued(const QString& text) {
        return !store.select(QStringLiteral("WHERE C8 = ?"), {text}).isEmpty();
    }
};

TEST_F(NetworkLoad, FiftyClientsInRandomPiecesGiveEverySubmissionExactlyOnce) {
    constexpr int kClients = 50, kEach = 4;
    QRandomGenerator random(20261216);
    QList<QTcpSocket*> clients;
    QList<QByteArray> pending;
    qint64 bytesOut = 0;
    for (int c = 0; c < kClients; ++c) {
        auto* s = new QTcpSocket;
        s->connectToHost(QHostAddress::LocalHost, server.boundPort());
        clients << s;
        QByteArray all;
        for (int k = 0; k < kEach; ++k)
            all +=
                QStringLiteral("<SMSBEGIN:07%1\r\nMESSAGE:client %2 message %3 ăî\r\nSMSEND>\r\n")
                    .arg(c * 10 + k, 8, 10, QLatin1Char('0'))
                    .arg(c)
                    .arg(k)
                    .toUtf8();
        pending << all;
        bytesOut += all.size();
    }
    // The server accepts as its event loop runs (its backlog is short, as designed).
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(clients.begin(), clients.end(), [](QTcpSocket* s) {
                return s->state() == QAbstractSocket::ConnectedState;
            });
        },
        30000));
    // Interleave random pieces of every client's stream, a few bytes to a few dozen at a time.
    for (bool left = true; left;) {
        left = false;
        for (int c = 0; c < kClients; ++c) {
            if (pending[c].isEmpty()) continue;
            const int n = std::min<int>(int(pending[c].size()), 1 + int(random.bounded(40)));
            clients[c]->write(pending[c].left(n));
            clients[c]->flush();
            pending[c].remove(0, n);
            left = left || !pending[c].isEmpty();
        }
        QTest::qWait(1);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return store.count() >= kClients * kEach; }, 150000))
        << store.count() << " rows; buffer: " << network.text().left(600).toStdString();
    QTest::qWait(300);  // nothing more may come
    QSet<QString> texts;
    for (const MessageRow& r : store.select()) texts.insert(r.c3 + QLatin1Char(' ') + r.c8);
    EXPECT_EQ(store.count(), kClients * kEach);
    EXPECT_EQ(texts.size(), kClients * kEach);  // none duplicated
    for (QTcpSocket* s : clients) delete s;
}

TEST_F(NetworkLoad, BadInputNeitherCrashesNorStallsTheOtherSenders) {
    QTcpSocket binary, silent, honest, hugeLine;
    for (QTcpSocket* s : {&binary, &silent, &honest, &hugeLine})
        s->connectToHost(QHostAddress::LocalHost, server.boundPort());
    for (QTcpSocket* s : {&binary, &silent, &honest, &hugeLine})
        ASSERT_TRUE(s->waitForConnected(5000));
    QByteArray junk(64 * 1024, '\0');
    for (int i = 0; i < junk.size(); ++i) junk[i] = char(QRandomGenerator::global()->bounded(256));
    binary.write(junk);
    hugeLine.write(QByteArray(1000000, 'a'));  // a million characters, no line break
    honest.write("<SMSBEGIN:0722000111\r\nMESSAGE:still here\r\nSMSEND>\r\n");
    for (QTcpSocket* s : {&binary, &honest, &hugeLine}) s->flush();
    // Random bytes may by chance hold a line that reads as a comma submission,
    // which is then taken like any other: look for the honest one among the rows.
    EXPECT_TRUE(QTest::qWaitFor([&] { return queued(QStringLiteral("still here")); }, 20000));
    EXPECT_EQ(server.Clients.Count(), 4);  // the silent one is simply held
}

// One sender's flood of junk lines holds nobody up for long: a run takes every
// whole submission waiting, within its time budget, and the buffers take turns.
TEST_F(NetworkLoad, AFloodFromOneSenderDoesNotStallTheOthers) {
    settings.authentication = true;  // "1," is then no submission at all, only junk
    QString junk;
    for (int i = 0; i < 1000; ++i) junk += QStringLiteral("1,\r\n");
    network.append(junk);
    serial.append(QStringLiteral("0722000111,ana,pw,from the serial line\r\n"));
    runs = 0;
    // Another buffer's submission does not wait for the flood at all.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs >= 1; }, 5000));
    EXPECT_EQ(store.count(), 1);  // refused (no such user), but converted in the first run
    // One behind the flood in the same buffer waits a few runs, not a thousand.
    settings.authentication = false;
    network.append(QStringLiteral("0733000222,behind the flood\r\n"));
    runs = 0;
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued(QStringLiteral("behind the flood")); }, 60000));
    EXPECT_LE(runs, 100);
}

// The link to a peer is a connection like the others: when it closes, its last
// unended line counts and its state is forgotten, so a new link starts clean.
TEST_F(NetworkLoad, TheLinkToAPeerDeliversItsLastLineWhenItCloses) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    CurrentSettings s;
    s.set(QStringLiteral("MessageSocket"), true);
    s.set(QStringLiteral("MessageSocket1"), QString::number(peer.serverPort()));
    s.set(QStringLiteral("MessageSocket3"), QStringLiteral("127.0.0.1"));
    for (const char* text : {"0722000111,last words", "<SMSBEGIN:0722000111\r\nMESSAGE:cut"}) {
        intake.keepAlive(s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return peer.hasPendingConnections(); }, 5000));
        QTcpSocket* link = peer.nextPendingConnection();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return intake.client().SocketState() == TSocketState::ssConnected; }, 5000));
        link->write(text);
        link->flush();
        QTest::qWait(200);
        link->close();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return intake.client().SocketState() != TSocketState::ssConnected; }, 5000));
        delete link;
    }
    // The next link's submission is its own, not the end of the cut one.
    intake.keepAlive(s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.hasPendingConnections(); }, 5000));
    QTcpSocket* link = peer.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return intake.client().SocketState() == TSocketState::ssConnected; }, 5000));
    link->write("MESSAGE:tail\r\nSMSEND>\r\n0722000111,fresh\r\n");
    link->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return queued(QStringLiteral("fresh")); }, 10000));
    EXPECT_TRUE(queued(QStringLiteral("last words")));
    EXPECT_EQ(store.count(), 2);
    delete link;
}

// Connections that begin a submission and then trickle a byte now and then
// must not shut an honest sender out, whether they come from one host or
// from several: one host is held to its own share, and a full server makes
// room by closing the connection silent the longest.
TEST_F(NetworkLoad, TricklingConnectionsDoNotShutAnHonestSenderOut) {
    struct Case {
        const char* name;
        int hosts;       // 127.0.0.2 onwards
        int expectHeld;  // connections of theirs the server holds
    };
    const Case cases[] = {{"one host", 1, 10}, {"ten hosts", 10, 100}};
    for (const Case& c : cases) {
        CurrentSettings s;  // the program's defaults for the caps
        s.set(QStringLiteral("MessageSocket"), true);
        s.set(QStringLiteral("MessageSocket1"), QStringLiteral("0"));
        intake.configure(s);
        ASSERT_EQ(server.SocketState(), TSocketState::ssListening) << c.name;
        QList<int> hogs;
        for (int i = 0; i < 100; ++i) {
            const QByteArray from = "127.0.0." + QByteArray::number(2 + i % c.hosts);
            const int fd = connectFrom(from.constData(), server.boundPort());
            ASSERT_GE(fd, 0) << c.name << " " << from.constData();
            ::send(fd, "<SMSBEGIN:07", 12, MSG_NOSIGNAL);
            hogs << fd;
        }
        // A byte now and then on each, one connection after the other.
        int next = 0;
        QTimer trickle;
        QObject::connect(&trickle, &QTimer::timeout,
                         [&] { ::send(hogs[next++ % hogs.size()], "0", 1, MSG_NOSIGNAL); });
        trickle.start(20);
        // Every one of them has been either taken or turned away.
        const auto turnedAway = [&] {
            return std::count_if(hogs.begin(), hogs.end(), closedByServer);
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return server.Clients.Count() + turnedAway() == hogs.size(); }, 10000))
            << c.name;
        EXPECT_EQ(server.Clients.Count(), c.expectHeld) << c.name;
        QTest::qWait(300);

        const QString text = QStringLiteral("honest despite %1").arg(QLatin1String(c.name));
        QTcpSocket honest;
        honest.connectToHost(QHostAddress::LocalHost, server.boundPort());
        ASSERT_TRUE(honest.waitForConnected(5000)) << c.name;
        honest.write(
            QStringLiteral("<SMSBEGIN:0722000111\r\nMESSAGE:%1\r\nSMSEND>\r\n").arg(text).toUtf8());
        honest.flush();
        EXPECT_TRUE(QTest::qWaitFor([&] { return queued(text); }, 10000)) << c.name;
        trickle.stop();
        for (int fd : hogs) ::close(fd);
    }
}

// A connection whose submission has not ended in time is closed when the
// submission is dropped: the sender learns that it was not taken, and its
// place is free again.
TEST_F(NetworkLoad, ASubmissionNotEndedInTimeIsDroppedAndItsConnectionClosed) {
    QStringList notices;
    intake.channel().notice = [&](const QString& id) { notices << id; };
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    Clock::install(&clock);
    struct Restore {
        ~Restore() { Clock::install(nullptr); }
    } restore;
    QSignalSpy data(&server, &TNetServer::OnData);
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, server.boundPort());
    ASSERT_TRUE(slow.waitForConnected(5000));
    for (const char* piece : {"<SMSBEGIN:0722000111\r\n", "USER:a\r\n", "PASSWORD:b\r\n"}) {
        const qsizetype before = data.count();
        slow.write(piece);
        slow.flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return data.count() > before; }, 3000)) << piece;
        clock.advanceMs(20000);
        intake.channel().expireStale();
    }
    // Sixty seconds after its first line, twenty after its last byte.
    EXPECT_EQ(notices, QStringList{QStringLiteral("ID0550")});
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return slow.state() == QAbstractSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(server.Clients.Count(), 0);
    EXPECT_EQ(store.count(), 0);
}

// A server that cannot listen where it was told says so, with the address,
// the port and the reason, instead of listening nowhere in silence.
TEST_F(NetworkLoad, AServerThatCannotListenSaysWhereAndWhy) {
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost));
    const QString busyPort = QString::number(busy.serverPort());
    const struct {
        const char* address;
        QString port;
        const char* reasonId;
    } cases[] = {
        {"192.0.2.7", QStringLiteral("5150"), "ID0552"},  // no address of this machine
        {"127.0.0.1", busyPort, "ID0553"},                // the port is taken
        {"::1", QStringLiteral("5150"), "ID0555"},        // stored before it was refused
        {"no-such-host.invalid", QStringLiteral("5150"), "ID0554"},
    };
    for (const auto& c : cases) {
        QStringList told;
        intake.cannotListen = [&](const QString& where, const QString& reasonId,
                                  const QString& error) { told << where << reasonId << error; };
        CurrentSettings s;
        s.set(QStringLiteral("MessageSocket"), true);
        s.set(QStringLiteral("MessageSocket1"), c.port);
        s.set(QStringLiteral("Listen address"), QLatin1String(c.address));
        intake.configure(s);
        EXPECT_EQ(server.SocketState(), TSocketState::ssClosed) << c.address;
        ASSERT_EQ(told.size(), 3) << c.address;
        EXPECT_EQ(told[0], QLatin1String(c.address) + QLatin1Char(':') + c.port);
        EXPECT_EQ(told[1], QLatin1String(c.reasonId)) << c.address;
        EXPECT_FALSE(told[2].isEmpty()) << c.address;
    }
    // Where it can listen, nothing is said.
    bool said = false;
    intake.cannotListen = [&](const QString&, const QString&, const QString&) { said = true; };
    CurrentSettings s;
    s.set(QStringLiteral("MessageSocket"), true);
    s.set(QStringLiteral("MessageSocket1"), QStringLiteral("0"));
    s.set(QStringLiteral("Listen address"), QStringLiteral("127.0.0.1"));
    intake.configure(s);
    EXPECT_EQ(server.SocketState(), TSocketState::ssListening);
    EXPECT_FALSE(said);
}

}  // namespace
