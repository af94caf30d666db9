#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "intake/Retea.h"
#include "intake/SocketErrors.h"

namespace {

struct ReteaServerTest : ::testing::Test {
    TNetServer server;
    QByteArray received;
    QList<qintptr> closed;

    void SetUp() override {
        server.Port = QStringLiteral("0");
        QObject::connect(&server, &TNetServer::OnData, [this](QObject*, qintptr s) {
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Clients.Count() == 2; }, 3000));
    const QByteArray burst(10000, 'x');
    a.write(burst);
    a.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == burst.size(); }, 5000));
    EXPECT_EQ(received, burst);

    // The server answers the second client only.
    server.Write(server.Clients.Sockets(1), "hello");
    ASSERT_TRUE(b.waitForReadyRead(3000));
    EXPECT_EQ(b.readAll(), QByteArray("hello"));

    a.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed.size() == 1; }, 3000));
    EXPECT_EQ(server.Clients.Count(), 1);
    const qintptr gone = closed.first();
    server.Write(gone, "nobody");  // a disconnected socket takes nothing, silently
    EXPECT_EQ(accepted.count(), 2);

    server.Close();
    EXPECT_EQ(server.SocketState(), TSocketState::ssClosed);
    EXPECT_EQ(server.Clients.Count(), 0);
    EXPECT_TRUE(b.waitForDisconnected(3000) || b.state() == QAbstractSocket::UnconnectedState);
    server.Close();  // closing a closed server does nothing
}

TEST(Retea, APortInUseOrAMissingHostIsReportedWithItsNumberAndText) {
    TNetServer first, second;
    first.Port = QStringLiteral("0");
    first.Open();
    ASSERT_EQ(first.SocketState(), TSocketState::ssListening);
    second.Port = QString::number(first.boundPort());
    QSignalSpy errors(&second, &TCustomWSocket::OnError);
    second.Open();
    EXPECT_EQ(second.SocketState(), TSocketState::ssClosed);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.first().at(1).toInt(), 10048);
    EXPECT_EQ(errors.first().at(2).toString(), QStringLiteral("Adresa utilizata"));

    TNetClient client;
    client.Host = QStringLiteral("no-such-host.invalid");
    client.Port = QStringLiteral("80");
    client.Open();
    EXPECT_EQ(client.SocketState(), TSocketState::ssClosed);
    EXPECT_GE(client.LastError(), 11001);
    EXPECT_EQ(socket_errors::text(99999), QStringLiteral("Not a Winsock error"));

    TNetServer service;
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
    EXPECT_EQ(client.SocketState(), TSocketState::ssOpen);
    ASSERT_TRUE(peer.waitForNewConnection(3000));
    QTcpSocket* far = peer.nextPendingConnection();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client.SocketState() == TSocketState::ssConnected; }, 3000));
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
    refused.Port = QStringLiteral("1");
    QSignalSpy errors(&refused, &TCustomWSocket::OnError);
    refused.Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() > 0; }, 3000));
    EXPECT_EQ(errors.first().at(1).toInt(), 10061);
    EXPECT_EQ(refused.SocketState(), TSocketState::ssOpen);  // the owner closes and reopens it
}

}  // namespace
