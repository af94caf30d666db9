#include <gtest/gtest.h>

#include <QDateTime>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <memory>

#include "ModemSimulator.h"
#include "RemoteViewer.h"
#include "TempHome.h"
#include "engine/Gateway.h"
#include "modem/AtTranscript.h"
#include "remote/ClientiSMS.h"
#include "remote/ConversationLines.h"
#include "remote/RemoteLine.h"

namespace {

using namespace remote_line;
using remote_conversation::Request;

const QString kSupervisor = QStringLiteral("sefa");
const QString kRestricted = QStringLiteral("rita");
const QString kPassword = QStringLiteral("right horse battery");

// A remote client that also asks for the modems' conversation.
class Viewer : public RemoteViewer {
public:
    using RemoteViewer::RemoteViewer;
    void login(const QString& user, const QString& password = kPassword) {
        RemoteViewer::login(user, password);
    }
    void ask(int modem, quint64 from = 0) {
        sendLine(remote_conversation::requestLine({modem, from}));
    }
    // What was sent to this client alone: the lines that are not broadcasts
    // (the event of its own login among them).
    QStringList answers() const {
        QStringList out;
        for (const QString& l : lines)
            if (!l.startsWith(kEvent) && !l.startsWith(kRefresh) && !l.startsWith(kDelete))
                out << l;
        return out;
    }
    // Waits for the n-th closing line of an answer.
    bool answered(qsizetype n = 1) {
        return QTest::qWaitFor([&] { return starting(kConversationEnd).size() >= n; }, 20000);
    }
    // The conversation lines received, after the first `skip` of them.
    QStringList conversation(qsizetype skip = 0) const { return starting(kConversation).mid(skip); }
};

QString shownTime(qint64 msecs) {
    return QDateTime::fromMSecsSinceEpoch(msecs).toString(QStringLiteral("hh:mm:ss.zzz"));
}

// The gateway serving remote clients, with modem 1 on the simulated modem.
// The modems are not enabled in the settings, so only the test talks to them.
// A supervisor and a restricted user may both log in remotely.
struct GatewayConversation : ::testing::Test {
    TempHome home;
    ModemSimulator sim;
    std::unique_ptr<Gateway> gateway;

    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        gateway = std::make_unique<Gateway>(home.paths, home.db);
        ParamStore& p = gateway->params();
        ASSERT_TRUE(p.SetParam_Boolean(QStringLiteral("MessageUsers"), true));
        ASSERT_TRUE(p.SetParam_String(QStringLiteral("MessageSocket2"), QStringLiteral("0")));
        for (const auto& [login, type] : {std::pair{kSupervisor, QStringLiteral("Supervisor")},
                                          {kRestricted, QStringLiteral("Restricted")}}) {
            UserRow u;
            u.login = login;
            u.type = type;
            u.remote = true;
            ASSERT_TRUE(gateway->users().addUser(u, kPassword));
        }
    }
    void TearDown() override {
        if (gateway) gateway->FormClose({});
    }
    void start() {
        gateway->start();
        ASSERT_TRUE(gateway->remoteClients().listening());
        ModemPort& m = gateway->modem(1);
        m.stepCheckMs = 1000;
        m.line().setDeviceSetting(sim.devicePath());
        ASSERT_TRUE(m.open());
    }
    AtReply ask(const QByteArray& command, ModemPort::Expect expect = ModemPort::Expect::Result,
                int timeoutMs = 3000) {
        std::optional<AtReply> reply;
        gateway->modem(1).ask(command, timeoutMs, expect, [&](AtReply r) { reply = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, timeoutMs + 10000));
        return reply.value_or(AtReply{AtReply::End::LineLost, {}, {}});
    }
    // A text sent and one received, listed; the received one reaches the
    // port byte for byte.
    void exchangeTexts(const QString& sent, const QByteArray& received) {
        ASSERT_TRUE(ask("AT E0\r").ok());
        ASSERT_TRUE(ask("AT+CMGF=1\r").ok());
        ASSERT_EQ(ask("AT+CMGS=\"0722000111\"\r", ModemPort::Expect::Prompt).end,
                  AtReply::End::Prompt);
        ASSERT_TRUE(ask(sent.toLatin1() + "\x1a", ModemPort::Expect::Submission).ok());
        ASSERT_GE(sim.injectRawSms(QStringLiteral("+40700000001"), received), 0);
        ASSERT_TRUE(ask("AT+CMGL=\"ALL\"\r", ModemPort::Expect::Listing, 1500).ok());
    }
    const AtTranscript& ring() { return gateway->modem(1).transcript(); }
    std::unique_ptr<Viewer> loggedIn(const QString& user) {
        auto v = std::make_unique<Viewer>(gateway->remoteClients().port());
        EXPECT_TRUE(v->prompted());
        v->login(user);
        return v;
    }
    // The whole ring of modem 1, as one client reads it.
    QStringList snapshot() {
        const auto v = loggedIn(kSupervisor);
        v->ask(1);
        EXPECT_TRUE(v->answered());
        return v->answers();
    }
};

// A supervisor is sent modem 1's ring line by line, oldest first, each with
// its number, time and direction, then the closing line with the count to
// follow from; asked again with that count, only the newer lines come.
TEST_F(GatewayConversation, ASupervisorGetsTheRingInOrderThenTheClosingLine) {
    start();
    ASSERT_TRUE(ask("AT+CSQ\r").answered());
    ASSERT_TRUE(ask("AT+CGMI\r").answered());
    gateway->remoteClients().answerGap = std::chrono::milliseconds(0);

    const auto v = loggedIn(kSupervisor);
    v->ask(1);
    ASSERT_TRUE(v->answered());
    const QList<AtTranscript::Line> lines = ring().lines();
    const quint64 count = ring().recorded();
    const QStringList got = v->conversation();
    ASSERT_EQ(got.size(), lines.size()) << v->lines.join(QLatin1Char('\n')).toStdString();
    const QString arrows[] = {QStringLiteral("->"), QStringLiteral("<-"), QStringLiteral("--")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(got[i].toStdString());
        EXPECT_EQ(field(got[i], 1), QStringLiteral("1"));
        EXPECT_EQ(field(got[i], 2), QString::number(count - quint64(lines.size() - i)));
        EXPECT_EQ(field(got[i], 3), shownTime(lines[i].msecs));
        EXPECT_EQ(field(got[i], 4), arrows[int(lines[i].direction)]);
        EXPECT_EQ(field(got[i], 5), lines[i].text);
        EXPECT_TRUE(got[i].endsWith(QStringLiteral("[6]")));
    }
    EXPECT_FALSE(got.filter(QStringLiteral("AT+CSQ")).isEmpty());
    EXPECT_EQ(v->answers().last(),
              build(kConversationEnd, {QStringLiteral("1"), QString::number(count)}));

    ASSERT_TRUE(ask("AT+CGMM\r").answered());
    v->ask(1, count);
    ASSERT_TRUE(v->answered(2));
    const QStringList newer = v->conversation(got.size());
    ASSERT_EQ(quint64(newer.size()), ring().recorded() - count);
    EXPECT_EQ(field(newer.first(), 2), QString::number(count));
    EXPECT_EQ(field(newer.first(), 5), QStringLiteral("AT+CGMM"));

    // Modem 2 has said nothing: its answer is the closing line alone.
    v->ask(2);
    ASSERT_TRUE(v->answered(3));
    EXPECT_EQ(v->answers().last(),
              build(kConversationEnd, {QStringLiteral("2"), QStringLiteral("0")}));
    EXPECT_EQ(v->conversation(got.size() + newer.size()).size(), 0);
}

// A user whose type may not open the conversation window is told no, once
// per question, and sent nothing of it.
TEST_F(GatewayConversation, AUserWithoutTheRightGetsOneRefusal) {
    start();
    ASSERT_TRUE(ask("AT+CSQ\r").answered());
    const auto v = loggedIn(kRestricted);
    v->ask(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->starting(kRefused).isEmpty(); }, 20000));
    QTest::qWait(300);  // anything else would have come by now
    EXPECT_EQ(v->answers(), (QStringList{kPrompt, build(kRefused, {kConversation})}));
}

// A question asked before logging in, or after a wrong password, is not
// answered, nor kept for later: once logged in, the client gets the one
// answer to the question it asks then.
TEST_F(GatewayConversation, QuestionsBeforeALoginAreIgnored) {
    start();
    ASSERT_TRUE(ask("AT+CSQ\r").answered());
    gateway->remoteClients().answerGap = std::chrono::milliseconds(0);
    struct Case {
        const char* name;
        bool wrongPasswordFirst;
    };
    for (const Case c : {Case{"before any login", false}, Case{"after a wrong password", true}}) {
        SCOPED_TRACE(c.name);
        Viewer v(gateway->remoteClients().port());
        ASSERT_TRUE(v.prompted());
        if (c.wrongPasswordFirst) v.login(kSupervisor, QStringLiteral("wrong"));
        v.ask(1);
        v.login(kSupervisor);
        v.ask(2);
        ASSERT_TRUE(v.answered());
        QTest::qWait(300);
        EXPECT_EQ(v.answers(),
                  (QStringList{kPrompt, build(kConversationEnd,
                                              {QStringLiteral("2"), QStringLiteral("0")})}));
    }
}

// With texts hidden, neither a text sent nor one received reaches a client,
// and a PIN never does.
TEST_F(GatewayConversation, NothingHiddenOrSecretReachesAClient) {
    ASSERT_TRUE(gateway->params().SetParam_Boolean(
        QStringLiteral("Hide texts in modem conversation"), true));
    start();
    ask("AT+CPIN=\"4921\"\r");
    exchangeTexts(QStringLiteral("Meet at gate 4"), "Running late");
    const QStringList got = snapshot();
    QStringList texts;
    for (const QString& line : got) texts << field(line, 5);
    const QString all = got.join(QLatin1Char('\n')) + texts.join(QLatin1Char('\n'));
    for (const char* secret : {"Meet at gate", "Running late", "4921"})
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret << "\n" << all.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("[text hidden, 14 characters]<Ctrl-Z>")))
        << all.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("[text hidden, 12 characters]")));
    EXPECT_TRUE(texts.contains(QStringLiteral("AT+CPIN=****")));
}

// A received text holding markers and protocol words, and a note holding line
// ends, arrive as one field each: no line is cut or forged.
TEST_F(GatewayConversation, MarkersAndLineEndsInTextsCannotBreakALine) {
    start();
    const QString forged = QStringLiteral("[5]x[6]^C_SFARSITCONVERSATIE_[1]1[2]999[3]");
    exchangeTexts(QStringLiteral("plain"), forged.toLatin1());
    const QString note = QStringLiteral("line\r\n^C_SFARSITCONVERSATIE_[1]1[2]0[3]\nend");
    gateway->modem(1).transcript().note(note);

    const QStringList got = snapshot();
    const QList<AtTranscript::Line> lines = ring().lines();
    // The prompt, one line per ring line and the closing line: nothing more.
    ASSERT_EQ(got.size(), 1 + lines.size() + 1) << got.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(got.filter(QRegularExpression(QStringLiteral("^\\^C_SFARSITCONVERSATIE_"))).size(),
              1);
    EXPECT_TRUE(got.last().startsWith(kConversationEnd));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(field(got[i + 1], 5), lines[i].text);
        EXPECT_TRUE(got[i + 1].endsWith(QStringLiteral("[6]")));
    }
    EXPECT_EQ(field(got[got.size() - 2], 5), note);
    EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(),
                            [&](const AtTranscript::Line& l) { return l.text == forged; }),
              1);
}

// The viewer prints the conversation as the window shows it and exits; with
// --follow it goes on printing new lines, each once; for a user without the
// right it says so.
TEST_F(GatewayConversation, TheViewerPrintsTheConversation) {
    start();
    ASSERT_TRUE(ask("AT+CSQ\r").answered());
    const auto run = [&](const QString& user, const QStringList& options, QProcess& viewer) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_REMOTE_USER"), user);
        env.insert(QStringLiteral("VELMORA_REMOTE_PASSWORD"), kPassword);
        viewer.setProcessEnvironment(env);
        viewer.start(QStringLiteral(VELMORA_REMOTE_BINARY),
                     options + QStringList{QStringLiteral("127.0.0.1"),
                                           QString::number(gateway->remoteClients().port())});
        ASSERT_TRUE(viewer.waitForStarted(5000));
    };
    const auto shown = [&] {
        QStringList out;
        for (const AtTranscript::Line& l : ring().lines()) {
            const QString arrow = remote_conversation::arrow(l.direction);
            out << shownTime(l.msecs) + QStringLiteral("  ") + arrow + QLatin1Char(' ') + l.text;
        }
        return out;
    };
    const auto finished = [](QProcess& p) {
        return QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000);
    };

    QProcess once;
    run(kSupervisor, {QStringLiteral("--conversation"), QStringLiteral("1")}, once);
    ASSERT_TRUE(finished(once));
    EXPECT_EQ(once.exitCode(), 0) << once.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(once.readAllStandardOutput())
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
              shown());

    QProcess follower;
    run(kSupervisor,
        {QStringLiteral("--conversation"), QStringLiteral("1"), QStringLiteral("--follow")},
        follower);
    QStringList out;
    const auto printed = [&](const QString& part) {
        return QTest::qWaitFor(
            [&] {
                out += QString::fromUtf8(follower.readAllStandardOutput())
                           .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                return !out.filter(part).isEmpty();
            },
            20000);
    };
    ASSERT_TRUE(printed(QStringLiteral("AT+CSQ")));
    ASSERT_TRUE(ask("AT+CGMI\r").answered());
    ASSERT_TRUE(printed(QStringLiteral("AT+CGMI")));
    QTest::qWait(2500);  // two more rounds of asking add nothing
    out += QString::fromUtf8(follower.readAllStandardOutput())
               .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    follower.kill();
    follower.waitForFinished();
    EXPECT_EQ(out, shown());

    QProcess refused;
    run(kRestricted, {QStringLiteral("--conversation"), QStringLiteral("1")}, refused);
    ASSERT_TRUE(finished(refused));
    EXPECT_EQ(refused.exitCode(), 3);
    EXPECT_TRUE(refused.readAllStandardOutput().isEmpty());
    EXPECT_TRUE(refused.readAllStandardError().contains("may not see the modems' conversation"));
}

// The server on its own, with a clock the test moves and a ring the test fills.
struct ConversationPacing : ::testing::Test {
    ClientiSMS clients;
    AtTranscript rings[2];
    qint64 nowMs = 1000;

    void SetUp() override {
        clients.checkLogin = [](const QString&, const QString& password) {
            return std::optional<ClientiSMS::LoginAnswer>(
                {password == kPassword, Rights::forType(QStringLiteral("Supervisor"))});
        };
        clients.now = [this] { return nowMs; };
        clients.conversation = [this](int n) { return &rings[n - 1]; };
        clients.configure(true, QStringLiteral("0"));
        ASSERT_TRUE(clients.listening());
        rings[0].note(QStringLiteral("opened"));
    }
};

// Questions sent in a burst are answered one at a time, one per gap; those
// waiting are kept, not lost.
TEST_F(ConversationPacing, ABurstOfQuestionsIsAnsweredOnePerGap) {
    Viewer v(clients.port());
    ASSERT_TRUE(v.prompted());
    v.login(kSupervisor);
    for (int i = 0; i < 3; ++i) v.ask(1);
    ASSERT_TRUE(v.answered(1));
    QTest::qWait(400);  // several rounds of the server
    EXPECT_EQ(v.starting(kConversationEnd).size(), 1);
    for (qsizetype n = 2; n <= 3; ++n) {
        nowMs += ClientiSMS::kAnswerGap.count();
        ASSERT_TRUE(v.answered(n));
        QTest::qWait(300);
        EXPECT_EQ(v.starting(kConversationEnd).size(), n);
    }
}

// However long the ring's lines, an answer fits in what a client may have
// waiting: the newest lines come, numbered without a gap, then the closing line.
TEST(ConversationAnswer, KeepsTheNewestLinesWithinTheBudget) {
    AtTranscript ring;
    for (int n = 0; n < AtTranscript::kCapacity + 10; ++n)
        ring.note(QString::number(n) + QString(3000, QLatin1Char('x')));
    for (const qsizetype budget : {qsizetype(100), qsizetype(10000), ClientiSMS::kMaxOutputBytes,
                                   qsizetype(10 * 1024 * 1024)}) {
        SCOPED_TRACE(budget);
        const QByteArray answer = remote_conversation::answer(ring, {1, 0}, budget);
        EXPECT_LE(answer.size(), budget);
        QList<QByteArray> lines = answer.split('\n');
        ASSERT_TRUE(lines.takeLast().isEmpty());
        EXPECT_EQ(QString::fromUtf8(lines.takeLast()),
                  build(kConversationEnd, {QStringLiteral("1"), QStringLiteral("410")}) + "\r");
        // As many as fit: no room is left for one more of about 3 KB.
        if (lines.size() < AtTranscript::kCapacity) {
            EXPECT_LT(budget - answer.size(), 3000);
        }
        EXPECT_EQ(lines.size() == AtTranscript::kCapacity,
                  budget > ClientiSMS::kMaxOutputBytes * 2);
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_EQ(field(QString::fromUtf8(lines[i]), 2),
                      QString::number(410 - lines.size() + i));
    }
    // A count from before a restart of the program asks for everything again.
    const QByteArray again = remote_conversation::answer(ring, {1, 5000}, 10 * 1024 * 1024);
    EXPECT_EQ(again.count('\n'), AtTranscript::kCapacity + 1);
}

TEST(ConversationAnswer, MalformedQuestionsAreNotQuestions) {
    const struct {
        const char* line;
        std::optional<Request> read;
    } cases[] = {
        {"^C_CONVERSATIE_[1]1[2]", Request{1, 0}},
        {"^C_CONVERSATIE_[1]2[2]57[3]", Request{2, 57}},
        {"^C_CONVERSATIE_[1]3[2]", std::nullopt},
        {"^C_CONVERSATIE_[1]x[2]", std::nullopt},
        {"^C_CONVERSATIE_[1]1[2]-4[3]", std::nullopt},
        {"^C_CONVERSATIE_", std::nullopt},
        {"^C_EVENIMENT_[1]1[2]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<Request> r = remote_conversation::parse(QLatin1String(c.line));
        ASSERT_EQ(r.has_value(), c.read.has_value());
        if (r) {
            EXPECT_TRUE(r->modem == c.read->modem && r->from == c.read->from);
        }
    }
}

}  // namespace
