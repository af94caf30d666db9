#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "IntakeRig.h"
#include "RecordingBroadcaster.h"
#include "TempHome.h"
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

}  // namespace
