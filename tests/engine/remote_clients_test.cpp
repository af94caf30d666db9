#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <memory>

#include "RemoteViewer.h"
#include "TempHome.h"
#include "core/EventLog.h"
#include "engine/Gateway.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "modem/DeliveryReports.h"
#include "modem/ModemEvents.h"
#include "remote/ClientiSMS.h"
#include "remote/RemoteLine.h"
#include "remote/RemoteLogin.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"
#include "users/UserStore.h"

namespace {

using namespace remote_line;

const QString kRemoteUser = QStringLiteral("mira");
const QString kLocalUser = QStringLiteral("ion");
const QString kPassword = QStringLiteral("right horse battery");

// What came after the prompt, besides what every viewer keeps.
class Viewer : public RemoteViewer {
public:
    using RemoteViewer::RemoteViewer;
    QStringList changes() const { return lines.mid(1); }
};

// The server on a real port with the real message store, event log and users
// (Argon2id hashes) of a fresh database; its clock is the test's.
struct RemoteRig : ::testing::Test {
    TempHome home;
    RowKey keys;
    ClientiSMS clients;
    MessageStore store{home.db.db(), keys, clients};
    EventLog events{clients};
    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys};
    qint64 nowMs = 1000;
    QStringList notices;  // "textId cause" of each event about a client
    QStringList closures() const {
        return notices.filter(QRegularExpression(QStringLiteral("^ID0680 ")));
    }

    void SetUp() override {
        for (const auto& [login, remote] : {std::pair{kRemoteUser, true}, {kLocalUser, false}}) {
            UserRow u;
            u.login = login;
            u.type = QStringLiteral("User");
            u.remote = remote;
            ASSERT_TRUE(users.addUser(u, kPassword));
        }
        clients.checkLogin = remoteLogin(users);
        clients.now = [this] { return nowMs; };
        clients.notice = [this](const QString& id, const QString&, const QString& cause,
                                const QString&) { notices << id + QLatin1Char(' ') + cause; };
        clients.configure(true, QStringLiteral("0"));
        ASSERT_TRUE(clients.listening());
    }

    std::unique_ptr<Viewer> loggedIn() {
        const int before = clients.authenticatedCount();
        auto v = std::make_unique<Viewer>(clients.port());
        EXPECT_TRUE(v->prompted());
        v->login(kRemoteUser, kPassword);
        EXPECT_TRUE(QTest::qWaitFor([&] { return clients.authenticatedCount() > before; }, 20000));
        return v;
    }
    MessageRow posted(const QString& text, const QString& note = {}) {
        MessageRow row = store.append();
        row.c1 = QStringLiteral("2026-12-18");
        row.c2 = QStringLiteral("10:15:00");
        row.c3 = QStringLiteral("0722123456");
        row.c5 = note;
        row.c7n = state::SmsQueued;
        row.c8 = text;
        EXPECT_TRUE(store.post(row));
        return row;
    }
    static QStringList refreshLines(const Viewer& v) {
        return v.changes().filter(QRegularExpression(QStringLiteral("^\\^C_REFRESHDATA_")));
    }
};

// Only a client logged in as a user with the remote flag is told anything;
// a wrong password, a user without the flag and silence all get the prompt alone.
TEST_F(RemoteRig, OnlyAClientLoggedInAsARemoteUserIsSentChanges) {
    struct Case {
        const char* name;
        QString user;  // empty: never answers the prompt
        QString password;
    };
    const Case others[] = {{"without the remote flag", kLocalUser, kPassword},
                           {"wrong password", kRemoteUser, QStringLiteral("wrong")},
                           {"silent", {}, {}}};
    std::vector<std::unique_ptr<Viewer>> shut;
    for (const Case& c : others) {
        shut.push_back(std::make_unique<Viewer>(clients.port()));
        ASSERT_TRUE(shut.back()->prompted()) << c.name;
        if (!c.user.isEmpty()) shut.back()->login(c.user, c.password);
    }
    const auto mirror = loggedIn();
    ASSERT_EQ(clients.authenticatedCount(), 1);

    const MessageRow row = posted(QStringLiteral("first\r\nsecond\tline"));
    ASSERT_TRUE(store.remove(row.cnp));
    events.Evenimente(QStringLiteral("Modem 1 ready"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return mirror->changes().size() >= 3; }, 5000));

    const QStringList got = mirror->changes();
    ASSERT_EQ(got.size(), 3) << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(got[0].startsWith(kRefresh) && got[0].endsWith(QStringLiteral("[15]")));
    EXPECT_EQ(field(got[0], 9), QStringLiteral("first|secondline"));
    EXPECT_EQ(field(got[0], 14), row.cnp);
    EXPECT_EQ(got[1], kDelete + QStringLiteral("[1]") + row.cnp + QStringLiteral("[2]"));
    EXPECT_EQ(got[2], QStringLiteral("^C_EVENIMENT_[1]Modem 1 ready[2]"));
    QTest::qWait(200);  // anything sent to the others has arrived by now
    for (size_t i = 0; i < shut.size(); ++i)
        EXPECT_EQ(shut[i]->lines, QStringList{kPrompt}) << others[i].name;
}

// A delivery report tells the clients only what it changed: the row is found
// by its reference, date and time, so its number and key stay empty.
TEST_F(RemoteRig, ADeliveryReportSendsTheShortLine) {
    Translator translator{QString::fromLatin1(MainDatabase::kConnection)};
    ASSERT_TRUE(translator.loadShippedIfEmpty());
    translator.open();
    MessageTexts texts;
    texts.refresh(translator);
    ModemEvents modemEvents{translator, texts, events};
    DeliveryMatcher matcher{1, QStringLiteral("ID0190"), store, texts, modemEvents};

    MessageRow row = posted(QStringLiteral("hello"), QStringLiteral("urgent"));
    row.c7n = state::SmsSent;
    row.c10 = QStringLiteral("57");
    row.c12 = 1;
    ASSERT_TRUE(store.post(row));
    const auto mirror = loggedIn();
    ASSERT_EQ(matcher.ConfirmareMesaj({QStringLiteral("57"), QStringLiteral("2026-12-18 10:16:00"),
                                       QStringLiteral("2026-12-18 10:16:30"), QStringLiteral("0")}),
              RowUpdate::Written);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshLines(*mirror).isEmpty(); }, 5000));
    const QString line = refreshLines(*mirror).first();
    const QStringList expected = {QStringLiteral("2026-12-18"),
                                  QStringLiteral("10:15:00"),
                                  {},
                                  {},
                                  store.find(row.cnp)->c5,
                                  {},
                                  texts.text(QStringLiteral("ID0340")),
                                  QString::number(state::SmsDelivered),
                                  {},
                                  {},
                                  QStringLiteral("57"),
                                  QStringLiteral("2026-12-18 10:16:30"),
                                  {},
                                  {}};
    for (int k = 1; k <= 14; ++k) EXPECT_EQ(field(line, k), expected[k - 1]) << "field " << k;
    EXPECT_TRUE(expected[4].startsWith(QStringLiteral("urgent; ")));
}

// A client leaves the register when it closes, and when it has not logged in
// within its time; one that has logged in stays however long it is silent.
TEST_F(RemoteRig, ClientsThatCloseOrNeverLogInAreForgotten) {
    const auto mirror = loggedIn();
    Viewer leaving(clients.port()), silent(clients.port());
    ASSERT_TRUE(leaving.prompted() && silent.prompted());
    ASSERT_EQ(clients.clientCount(), 3);

    leaving.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients.clientCount() == 2; }, 5000));

    nowMs += ClientiSMS::kLoginTime.count() - 1;
    QTest::qWait(300);
    EXPECT_EQ(clients.clientCount(), 2) << "closed before its time";
    nowMs += 1;
    ASSERT_TRUE(silent.closedByServer());
    EXPECT_EQ(clients.clientCount(), 1);
    EXPECT_TRUE(closures().isEmpty()) << "a time-out is routine";

    const MessageRow row = posted(QStringLiteral("after they left"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshLines(*mirror).size() == 1; }, 5000));
    EXPECT_EQ(field(refreshLines(*mirror).first(), 14), row.cnp);
}

// Strangers crowding the port take the places of one another, never that of
// a viewer that has logged in.
TEST_F(RemoteRig, CrowdingStrangersNeverPushOutALoggedInViewer) {
    const auto mirror = loggedIn();
    std::vector<std::unique_ptr<Viewer>> crowd;
    for (int i = 0; i < ClientiSMS::kMaxWaiting + 8; ++i) {
        crowd.push_back(std::make_unique<Viewer>(clients.port()));
        ASSERT_TRUE(crowd.back()->prompted()) << i;
    }
    EXPECT_EQ(clients.clientCount(), 1 + ClientiSMS::kMaxWaiting);
    EXPECT_TRUE(crowd.front()->closedByServer()) << "the one waiting longest makes room";
    const MessageRow row = posted(QStringLiteral("still watched"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshLines(*mirror).size() == 1; }, 5000));
    EXPECT_EQ(field(refreshLines(*mirror).first(), 14), row.cnp);
}

// A wrong password may be retried, four times; the fifth failure closes the connection.
TEST_F(RemoteRig, TheFifthFailedLoginClosesTheConnection) {
    struct Case {
        const char* name;
        int wrong;
        bool loggedIn;
    };
    for (const Case c :
         {Case{"four wrong, then right", 4, true}, Case{"five wrong, then right", 5, false}}) {
        SCOPED_TRACE(c.name);
        notices.clear();
        const int before = clients.authenticatedCount();
        Viewer v(clients.port());
        ASSERT_TRUE(v.prompted());
        QByteArray tries;
        for (int i = 0; i < c.wrong; ++i)
            tries +=
                build(kPrompt, {kRemoteUser, QStringLiteral("guess %1").arg(i)}).toUtf8() + "\r\n";
        tries += build(kPrompt, {kRemoteUser, kPassword}).toUtf8() + "\r\n";
        v.send(tries);
        if (c.loggedIn) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return clients.authenticatedCount() > before; }, 30000));
            EXPECT_EQ(notices, QStringList{QStringLiteral("ID0683 ")});
        } else {
            EXPECT_TRUE(v.closedByServer());
            EXPECT_EQ(notices, QStringList{QStringLiteral("ID0680 ID0682")}) << "never logged in";
        }
    }
}

// A client that sends a megabyte without a line end is cut off with an event;
// the others and the store go on as before.
TEST_F(RemoteRig, AMegabyteLineCutsItsSenderOff) {
    const auto mirror = loggedIn();
    Viewer flooder(clients.port());
    ASSERT_TRUE(flooder.prompted());
    flooder.send(QByteArray(1 << 20, 'a'));
    ASSERT_TRUE(flooder.closedByServer());
    EXPECT_EQ(closures(), QStringList{QStringLiteral("ID0680 ID0681")});
    EXPECT_EQ(clients.clientCount(), 1);

    const MessageRow row = posted(QStringLiteral("still here"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshLines(*mirror).size() == 1; }, 5000));
    EXPECT_EQ(field(refreshLines(*mirror).first(), 14), row.cnp);
    EXPECT_TRUE(store.find(row.cnp).has_value());
}

// A client that stops reading loses whole lines once its share is full; the
// one that reads gets every line.
TEST_F(RemoteRig, AClientThatStopsReadingLosesWholeLinesAndNobodyElseDoes) {
    const auto reader = loggedIn();
    // A raw socket with a small receive window that is never read.
    const int stuck = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(clients.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(stuck, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const QByteArray login = build(kPrompt, {kRemoteUser, kPassword}).toUtf8() + "\r\n";
    ASSERT_EQ(::send(stuck, login.constData(), size_t(login.size()), MSG_NOSIGNAL), login.size());
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients.authenticatedCount() == 2; }, 20000));

    const QString text(3000, QLatin1Char('x'));
    const int batches = 20, perBatch = 100;
    for (int b = 0; b < batches; ++b) {
        QSqlQuery(home.db.db()).exec(QStringLiteral("BEGIN"));
        for (int i = 0; i < perBatch; ++i) posted(text);
        QSqlQuery(home.db.db()).exec(QStringLiteral("COMMIT"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return refreshLines(*reader).size() == (b + 1) * perBatch; }, 10000))
            << "batch " << b;
    }
    EXPECT_GT(clients.droppedLines(), 0);

    // What the stuck client holds is whole lines only.
    QByteArray held;
    char chunk[65536];
    for (ssize_t n; (n = ::recv(stuck, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;)
        held.append(chunk, n);
    ::close(stuck);
    const QList<QByteArray> lines = held.split('\n');
    ASSERT_GT(lines.size(), 2);
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {  // after the prompt, before a cut tail
        const QString line = QString::fromUtf8(lines[i]);
        ASSERT_TRUE(line.startsWith(kRefresh) && line.endsWith(QStringLiteral("[15]\r")))
            << i << ": " << line.left(80).toStdString();
        ASSERT_EQ(field(line, 9), text);
    }
    EXPECT_LT(lines.size() - 2, batches * perBatch);
}

// The viewer logs in from the environment and prints one line per change;
// markers inside values do not move its fields.
TEST_F(RemoteRig, TheViewerPrintsChangesWithMarkersInTextIntact) {
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_REMOTE_USER"), kRemoteUser);
    env.insert(QStringLiteral("VELMORA_REMOTE_PASSWORD"), kPassword);
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(VELMORA_REMOTE_BINARY),
                 {QStringLiteral("127.0.0.1"), QString::number(clients.port())});
    ASSERT_TRUE(viewer.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients.authenticatedCount() == 1; }, 20000));

    const MessageRow row =
        posted(QStringLiteral("see [3] & [15]\r\nnext"), QStringLiteral("note [14]"));
    ASSERT_TRUE(store.remove(row.cnp));
    events.Evenimente(QStringLiteral("event [2] text"));
    QStringList out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += QString::fromUtf8(viewer.readAllStandardOutput())
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return out.size() >= 3;
        },
        5000));
    viewer.kill();
    viewer.waitForFinished();
    ASSERT_EQ(out.size(), 3);
    const QStringList fields = out[0].split(QLatin1Char('\t'));
    ASSERT_EQ(fields.size(), 15) << out[0].toStdString();
    EXPECT_EQ(fields[0], QStringLiteral("row"));
    EXPECT_EQ(fields[3], QStringLiteral("0722123456"));
    EXPECT_EQ(fields[5], QStringLiteral("note [14]"));
    EXPECT_EQ(fields[9], QStringLiteral("see [3] & [15]|next"));
    EXPECT_EQ(fields[14], row.cnp);
    EXPECT_EQ(out[1], QStringLiteral("delete\t") + row.cnp);
    EXPECT_EQ(out[2], QStringLiteral("event\tevent [2] text"));
}

// The gateway serves remote clients while the setting says so, moves to a
// new port when it changes, and stops when the setting is off or it closes.
struct GatewayRemote : ::testing::Test {
    TempHome home;
    ParamStore params{home.db.connectionName()};

    static quint16 freePort() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }
};

TEST_F(GatewayRemote, TheServerFollowsTheSettings) {
    params.SetParam_Boolean(QStringLiteral("MessageUsers"), true);
    params.SetParam_String(QStringLiteral("MessageSocket2"), QStringLiteral("0"));
    Gateway gateway(home.paths, home.db);
    gateway.start();
    ASSERT_TRUE(gateway.remoteClients().listening());

    const quint16 port = freePort();
    params.SetParam_String(QStringLiteral("MessageSocket2"), QString::number(port));
    gateway.reloadSettings();
    ASSERT_TRUE(gateway.remoteClients().listening());
    EXPECT_EQ(gateway.remoteClients().port(), port);

    params.SetParam_Boolean(QStringLiteral("MessageUsers"), false);
    gateway.reloadSettings();
    EXPECT_FALSE(gateway.remoteClients().listening());

    params.SetParam_Boolean(QStringLiteral("MessageUsers"), true);
    gateway.reloadSettings();
    ASSERT_TRUE(gateway.remoteClients().listening());
    gateway.FormClose({});
    EXPECT_FALSE(gateway.remoteClients().listening());
}

// Clients guessing passwords as fast as they can, reconnecting whenever they
// are closed, keep neither an honest submission out nor the window waiting.
TEST_F(GatewayRemote, WrongPasswordsInALoopDoNotKeepAnHonestSubmissionOut) {
    params.SetParam_Boolean(QStringLiteral("MessageUsers"), true);
    params.SetParam_String(QStringLiteral("MessageSocket2"), QStringLiteral("0"));
    params.SetParam_Boolean(QStringLiteral("MessageSocket"), true);
    params.SetParam_String(QStringLiteral("MessageSocket1"), QStringLiteral("0"));
    Gateway gateway(home.paths, home.db);
    UserRow u;
    u.login = kRemoteUser;
    u.type = QStringLiteral("User");
    u.remote = true;
    ASSERT_TRUE(gateway.users().addUser(u, kPassword));
    gateway.start();
    const quint16 remotePort = gateway.remoteClients().port();

    int guess = 0, closed = 0;
    std::vector<std::unique_ptr<QTcpSocket>> guessers;
    for (int i = 0; i < 8; ++i) {
        guessers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* s = guessers.back().get();
        QObject::connect(s, &QTcpSocket::readyRead, [s] { s->readAll(); });
        QObject::connect(s, &QTcpSocket::disconnected, [&closed, s, remotePort] {
            ++closed;
            s->connectToHost(QHostAddress::LocalHost, remotePort);
        });
        s->connectToHost(QHostAddress::LocalHost, remotePort);
    }
    // Each sends a new guess every 20 ms while it is connected.
    QTimer guessing;
    QObject::connect(&guessing, &QTimer::timeout, [&] {
        for (auto& s : guessers)
            if (s->state() == QAbstractSocket::ConnectedState)
                s->write(build(kPrompt, {kRemoteUser, QStringLiteral("guess %1").arg(guess++)})
                             .toUtf8() +
                         "\r\n");
    });
    guessing.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return guess > 40; }, 20000));

    QTcpSocket honest;
    honest.connectToHost(QHostAddress::LocalHost, gateway.submissionServer().boundPort());
    ASSERT_TRUE(honest.waitForConnected(5000));
    // The submission server asks for a password too ("Authentification" is on
    // by default): the honest sender's check waits its turn with the guesses.
    honest.write(QStringLiteral("<SMSBEGIN:0722000111\r\nUSER:%1\r\nPASSWORD:%2\r\nMESSAGE:honest "
                                "despite the guessing\r\nSMSEND>\r\n")
                     .arg(kRemoteUser, kPassword)
                     .toUtf8());
    honest.flush();
    const auto queued = [&] {
        QSqlQuery q(home.db.db());
        return q.exec(QStringLiteral(
                   "SELECT C7n FROM Messages WHERE C8 = 'honest despite the guessing'")) &&
               q.next() && q.value(0).toInt() == state::SmsQueued;
    };
    EXPECT_TRUE(QTest::qWaitFor(queued, 20000));
    // Each guesser waits its turn for a check; it is closed after five wrong
    // answers, or sooner for the guesses it piles up meanwhile.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed > 0; }, 30000));
    EXPECT_EQ(gateway.remoteClients().authenticatedCount(), 0);
    // The operator is told, in words, which connection was closed and why.
    const auto text = [&](const char* id) {
        return QRegularExpression::escape(gateway.messageTexts().text(QLatin1String(id)));
    };
    const QRegularExpression told(QStringLiteral("^%1 127\\.0\\.0\\.1:\\d+: (%2|%3) ")
                                      .arg(text("ID0680"), text("ID0682"), text("ID0681")));
    EXPECT_FALSE(gateway.events().lines().filter(told).isEmpty())
        << gateway.events().lines().join(QLatin1Char('\n')).toStdString();
    guessing.stop();
    for (auto& s : guessers) {
        QObject::disconnect(s.get(), nullptr, nullptr, nullptr);
        s->abort();
    }
    gateway.FormClose({});
}

}  // namespace
