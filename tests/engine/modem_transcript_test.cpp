#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "ModemSimulator.h"
#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "modem/AtTranscript.h"
#include "modem/ModemPort.h"

namespace {

using Dir = AtTranscript::Direction;

// The simulated modem on a real pseudo-terminal and one port talking to it.
struct ModemTranscriptTest : ::testing::Test {
    ModemSimulator sim;
    QTimer sendTimer, pollTimer, idleTimer;
    ShutdownFlag closing;
    ModemPort port{1, {sendTimer, pollTimer, idleTimer, closing}};

    void SetUp() override {
        ASSERT_TRUE(sim.start()) << sim.errorString().toStdString();
        sendTimer.setInterval(3000);
        idleTimer.setInterval(300000);
        port.stepCheckMs = 1000;
        port.line().setDeviceSetting(sim.devicePath());
        ASSERT_TRUE(port.open());
    }
    AtReply ask(const QByteArray& command, ModemPort::Expect expect = ModemPort::Expect::Result,
                int timeoutMs = 3000) {
        std::optional<AtReply> reply;
        port.ask(command, timeoutMs, expect, [&](AtReply r) { reply = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, timeoutMs + 10000));
        return reply.value_or(AtReply{AtReply::End::LineLost, {}, {}});
    }
    // Echo off, text mode, then one text submitted and the messages listed.
    void sendAndList(const QString& incoming) {
        ASSERT_TRUE(ask("AT E0\r").ok());
        ASSERT_TRUE(ask("AT+CMGF=1\r").ok());
        ASSERT_EQ(ask("AT+CMGS=\"0722000111\"\r", ModemPort::Expect::Prompt).end,
                  AtReply::End::Prompt);
        ASSERT_TRUE(ask("Meet at gate 4\x1a", ModemPort::Expect::Submission).ok());
        ASSERT_GE(sim.injectSms(QStringLiteral("+40700000001"), incoming, false), 0);
        ASSERT_TRUE(ask("AT+CMGL=\"ALL\"\r", ModemPort::Expect::Listing, 1500).ok());
    }
    QString all() const {
        QStringList out;
        for (const AtTranscript::Line& l : port.transcript().lines()) out << l.text;
        return out.join(QLatin1Char('\n'));
    }
    // The lines of one direction that hold the given text.
    QList<AtTranscript::Line> find(Dir d, const QString& part) const {
        QList<AtTranscript::Line> out;
        for (const AtTranscript::Line& l : port.transcript().lines())
            if (l.direction == d && l.text.contains(part)) out << l;
        return out;
    }
};

// Every command appears as sent and every answer as received, in the order
// they crossed the line, with the clock's time.
TEST_F(ModemTranscriptTest, RecordsTheExchangeInOrderWithDirections) {
    FixedClock clock(QDateTime(QDate(2026, 3, 2), QTime(10, 15, 30, 250)));
    Clock::install(&clock);
    sendAndList(QStringLiteral("Running late"));
    Clock::install(nullptr);

    QList<std::pair<Dir, QString>> seen;
    for (const AtTranscript::Line& l : port.transcript().lines()) {
        seen.append({l.direction, l.text});
        // The port opened before the clock was set.
        if (l.direction != Dir::Note) {
            EXPECT_EQ(l.msecs, clock.now().toMSecsSinceEpoch());
        }
    }
    const QList<std::pair<Dir, QString>> expected = {
        {Dir::Sent, QStringLiteral("AT E0")},
        {Dir::Sent, QStringLiteral("AT+CMGF=1")},
        {Dir::Received, QStringLiteral("OK")},
        {Dir::Sent, QStringLiteral("AT+CMGS=\"0722000111\"")},
        {Dir::Received, QStringLiteral("> ")},
        {Dir::Sent, QStringLiteral("Meet at gate 4<Ctrl-Z>")},
        {Dir::Received, QStringLiteral("+CMGS: 1")},
        {Dir::Received, QStringLiteral("OK")},
        {Dir::Sent, QStringLiteral("AT+CMGL=\"ALL\"")},
        {Dir::Received, QStringLiteral("Running late")},
        {Dir::Received, QStringLiteral("OK")},
    };
    // The first commands may be preceded by the question that brings the line
    // in step and the echo of a modem just switched on: look for the expected
    // lines as an ordered subsequence.
    qsizetype at = 0;
    for (const auto& want : expected) {
        while (at < seen.size() && seen[at] != want) ++at;
        EXPECT_LT(at, seen.size()) << "missing or out of order: " << want.second.toStdString();
        ++at;
    }
    EXPECT_FALSE(find(Dir::Received, QStringLiteral("+CMGL: ")).isEmpty());
    EXPECT_FALSE(find(Dir::Note, sim.devicePath()).isEmpty());  // the port opened
}

// With the setting on, the body after the prompt and the text of a listed
// message appear only as their length; the commands and results stay.
TEST_F(ModemTranscriptTest, HidesMessageTextsWhenAsked) {
    port.transcript().hideTexts = true;
    sendAndList(QStringLiteral("OK"));  // a text that reads like a result
    const QString text = all();
    EXPECT_FALSE(text.contains(u"Meet at gate")) << text.toStdString();
    EXPECT_EQ(find(Dir::Sent, QStringLiteral("[text hidden, 14 characters]")).size(), 1);
    EXPECT_EQ(find(Dir::Received, QStringLiteral("[text hidden, 2 characters]")).size(), 1);
    EXPECT_FALSE(find(Dir::Received, QStringLiteral("+CMGS: ")).isEmpty());
    EXPECT_FALSE(find(Dir::Sent, QStringLiteral("AT+CMGL")).isEmpty());
}

// A PIN never shows, neither as the command went out nor as the modem
// echoes it back (echo is on until the first "AT E0").
TEST_F(ModemTranscriptTest, MasksThePin) {
    ask("AT+CPIN=\"4921\"\r");
    ask("AT+CLCK=\"SC\",0,\"4921\"\r");
    const QString text = all();
    EXPECT_FALSE(text.contains(u"4921")) << text.toStdString();
    EXPECT_EQ(find(Dir::Sent, QStringLiteral("AT+CPIN=****")).size(), 1);
    EXPECT_FALSE(find(Dir::Received, QStringLiteral("AT+CPIN=****")).isEmpty());  // the echo
}

TEST_F(ModemTranscriptTest, KeepsOnlyTheLastLines) {
    ASSERT_TRUE(ask("AT E0\r").ok());
    // Each gives two lines: the command and its result.
    const int commands = AtTranscript::kCapacity / 2 + 5;
    for (int n = 0; n < commands; ++n)
        ASSERT_TRUE(ask(QStringLiteral("AT+CSCA%1\r").arg(n).toLatin1()).answered());
    const QList<AtTranscript::Line> lines = port.transcript().lines();
    EXPECT_EQ(lines.size(), AtTranscript::kCapacity);
    EXPECT_GT(port.transcript().recorded(), quint64(AtTranscript::kCapacity));
    // The newest is last; what went first is gone.
    EXPECT_TRUE(lines.back().direction == Dir::Received);
    EXPECT_EQ(find(Dir::Sent, QStringLiteral("AT+CSCA%1").arg(commands - 1)).size(), 1);
    EXPECT_TRUE(find(Dir::Sent, QStringLiteral("AT E0")).isEmpty());
    // A window that saw all but the last two lines gets exactly those two.
    const QList<AtTranscript::Line> rest =
        port.transcript().since(port.transcript().recorded() - 2);
    ASSERT_EQ(rest.size(), 2);
    EXPECT_EQ(rest[1].text, lines.back().text);
}

// Whether the modem answers: it did, then it fell silent.
TEST_F(ModemTranscriptTest, HealthFollowsTheAnswers) {
    EXPECT_EQ(port.health(), ModemPort::Health::Unknown);
    QSignalSpy changed(&port, &ModemPort::healthChanged);
    ASSERT_TRUE(ask("AT\r").ok());
    EXPECT_EQ(port.health(), ModemPort::Health::Answering);
    sim.setSilent(true);
    ask("AT\r", ModemPort::Expect::Result, 300);
    EXPECT_EQ(port.health(), ModemPort::Health::Silent);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_FALSE(find(Dir::Note, QStringLiteral("no answer")).isEmpty());
}

// Lines added while a window listens come as one signal, not one per line.
TEST_F(ModemTranscriptTest, CoalescesItsSignal) {
    AtTranscript t;
    QSignalSpy grew(&t, &AtTranscript::grew);
    for (int n = 0; n < 50; ++n) t.received(QStringLiteral("+CSQ: 20,0"));
    EXPECT_TRUE(grew.wait(2000));
    QTest::qWait(2 * 50);
    EXPECT_EQ(grew.size(), 1);
}

TEST(AtTranscriptMasking, SecretsAfterTheEqualsSignGo) {
    const struct {
        const char* command;
        const char* shown;
    } cases[] = {
        {"AT+CPIN=\"1234\"", "AT+CPIN=****"},
        {"at+cpin=1234", "at+cpin=****"},
        {"AT+CPIN=\"12345678\",\"0000\"", "AT+CPIN=****"},  // PUK and new PIN
        {"AT+CPIN2=\"99\"", "AT+CPIN2=****"},
        {"AT + cpin = 1234", "AT + cpin =****"},
        {"AT+CPWD=\"SC\",\"1111\",\"2222\"", "AT+CPWD=****"},
        {"AT+CPIN?", "AT+CPIN?"},  // asking for the state shows no secret
        {"AT+CMGF=1", "AT+CMGF=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AtTranscript::masked(QLatin1String(c.command)), QLatin1String(c.shown));
}

}  // namespace
