#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>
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
#include "intake/IntakeChannel.h"
#include "intake/IntakeScanner.h"
#include "intake/Retea.h"
#include "intake/TextDecoder.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"
#include "users/UserStore.h"

namespace {

// The network path of the program without its window: sockets, channel,
// buffer, scanner and converter, all on this thread.
struct NetworkIntake : IntakeRig {
    QTimer flush, scan;
    ShutdownFlag closing;
    IntakeChannel channel{network, flush, scan, closing};
    TNetServer server;
    QHash<qintptr, TextDecoder> decoders;
    qint64 bytesIn = 0;

    void SetUp() override {
        loadTexts();
        settings.authentication = false;  // the load is about loss, not passwords
        QObject::connect(&server, &TNetServer::OnData, [this](QObject*, qintptr s) {
            const QByteArray bytes = server.Read(s);
            bytesIn += bytes.size();
            channel.receive(decoders[s].decode(bytes), s);
        });
        QObject::connect(&server, &TNetServer::OnClose, [this](QObject*, qintptr s) {
            decoders.remove(s);
            channel.forget(s);
        });
        scan.setInterval(10);
        QObject::connect(&scan, &QTimer::timeout, [this] { scanner.Timer4Timer(settings); });
        scan.start();
        server.Port = QStringLiteral("0");
        server.Open();
        ASSERT_EQ(server.SocketState(), TSocketState::ssListening);
    }
};

TEST_F(NetworkIntake, FiftyClientsInRandomPiecesGiveEverySubmissionExactlyOnce) {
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
        << bytesIn << " bytes in; " << store.count()
        << " rows; buffer: " << network.text().left(600).toStdString();
    QTest::qWait(300);  // nothing more may come
    QSet<QString> texts;
    for (const MessageRow& r : store.select()) texts.insert(r.c3 + QLatin1Char(' ') + r.c8);
    EXPECT_EQ(store.count(), kClients * kEach);
    EXPECT_EQ(texts.size(), kClients * kEach);  // none duplicated
    for (QTcpSocket* s : clients) delete s;
}

TEST_F(NetworkIntake, BadInputNeitherCrashesNorStallsTheOtherSenders) {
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
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !store.select(QStringLiteral("WHERE C8 = ?"), {QStringLiteral("still here")})
                        .isEmpty();
        },
        20000));
    EXPECT_EQ(server.Clients.Count(), 4);  // the silent one is simply held
}

}  // namespace
