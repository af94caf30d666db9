#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "ModemSimulator.h"
#include "PtyPeer.h"
#include "core/ShutdownFlag.h"
#include "core/Task.h"
#include "modem/ModemPort.h"

namespace {

using End = AtReply::End;

struct ModemPortTest : ::testing::Test {
    PtyPeer peer;
    QTimer sendTimer, pollTimer, idleTimer;
    ShutdownFlag closing;
    ModemPort modem{1, {sendTimer, pollTimer, idleTimer, closing}};

    // The peer plays the modem byte for byte: each command the port writes
    // (up to its CR, Ctrl-Z or ESC) gets what answer returns for it. The
    // question that brings the line in step is answered like a modem would,
    // unless checkAnswer says otherwise.
    std::function<QByteArray(const QByteArray&)> answer = [](const QByteArray&) {
        return QByteArray("\r\nOK\r\n");
    };
    std::function<QByteArray()> checkAnswer = [] {
        return QByteArray("\r\n+CMGF: 1\r\n\r\nOK\r\n");
    };
    QByteArrayList commands;
    QByteArray unread;
    QTimer listen;

    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        sendTimer.setInterval(3000);
        pollTimer.setInterval(60000);
        idleTimer.setInterval(300000);
        modem.line().setDeviceSetting(peer.devicePath());
        ASSERT_TRUE(modem.open());
        QObject::connect(&listen, &QTimer::timeout, [this] { hear(); });
        listen.start(2);
    }
    void hear() {
        unread += peer.received();
        for (;;) {
            qsizetype at = -1;
            for (char c : {'\r', '\x1a', '\x1b'}) {
                const qsizetype i = unread.indexOf(c);
                if (i >= 0 && (at < 0 || i < at)) at = i;
            }
            if (at < 0) return;
            const QByteArray command = unread.left(at + 1);
            unread.remove(0, at + 1);
            commands << command;
            const QByteArray reply =
                command == ModemPort::kStepCheck ? checkAnswer() : answer(command);
            if (!reply.isEmpty()) peer.send(reply);
        }
    }
    AtReply ask(const QByteArray& command, int timeoutMs,
                ModemPort::Expect expect = ModemPort::Expect::Result) {
        std::optional<AtReply> reply;
        modem.ask(command, timeoutMs, expect, [&](AtReply r) { reply = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, timeoutMs + 20000));
        return reply.value_or(AtReply{End::LineLost, {}, {}});
    }
};

// A result is a whole line that is exactly the code: junk that merely holds
// "OK" ends nothing, and unsolicited indications are never part of an answer.
TEST_F(ModemPortTest, AWaitEndsOnlyOnAWholeResultLine) {
    const struct {
        const char* answer;
        ModemPort::Expect expect;
        End end;
    } cases[] = {
        {"\r\nOK\r\n", ModemPort::Expect::Result, End::Ok},
        {"AT+CMEE=1\r\r\nOK\r\n", ModemPort::Expect::Result, End::Ok},  // echo first
        {"\r\nERROR\r\n", ModemPort::Expect::Result, End::Error},
        {"\r\n+CMS ERROR: 38\r\n", ModemPort::Expect::Submission, End::CmsError},
        {"\r\n+CME ERROR: 10\r\n", ModemPort::Expect::Result, End::CmeError},
        {"\r\nTOKEN\r\n", ModemPort::Expect::Result, End::TimedOut},
        {"\r\nNOT OK, ERRORS\r\n", ModemPort::Expect::Submission, End::TimedOut},
        {"\r\n+CMS ERROR: 3", ModemPort::Expect::Result, End::TimedOut},  // line not ended
        {"\r\n> ", ModemPort::Expect::Prompt, End::Prompt},
        {"\r\n> ", ModemPort::Expect::Result, End::TimedOut},
        {"\r\n+CMTI: \"SM\",3\r\n", ModemPort::Expect::Result, End::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = [&](const QByteArray& command) {
            return command == "AT+X\r" ? QByteArray(c.answer) : QByteArray();
        };
        const AtReply r = ask("AT+X\r", 300, c.expect);
        EXPECT_EQ(r.end, c.end);
        for (const QString& line : r.lines) EXPECT_FALSE(line.contains(u"+CMTI"));
    }
    answer = [](const QByteArray&) { return QByteArray("\r\n+CMTI: \"SM\",4\r\n\r\nOK\r\n"); };
    EXPECT_TRUE(ask("AT\r", 2000).ok());
}

// A listing ends at its own final result, not at a text that says "OK";
// cut short, it keeps what came. A new-message announcement in the middle of
// it is no message's text: it is announced as if it came on its own.
TEST_F(ModemPortTest, AListingEndsOnlyAtItsOwnResult) {
    QSignalSpy indications(&modem, &ModemPort::indication);
    const QByteArray listing =
        "\r\n+CMGL: 1,\"REC READ\",\"+40700000001\",,\"21/05/12,10:15:30+12\"\r\nOK\r\n"
        "\r\n+CDSI: \"SM\",5\r\n"
        "+CMGL: 2,\"REC READ\",\"0722\",,\"21/05/12,10:15:30+12\"\r\n+CMTI: \"SM\",3\r\nERROR\r\n"
        "\r\nOK\r\n";
    answer = [&](const QByteArray&) { return listing; };
    AtReply r = ask("AT+CMGL=\"ALL\"\r", 2000, ModemPort::Expect::Listing);
    EXPECT_EQ(r.end, End::Ok);
    EXPECT_EQ(r.lines, QStringList({QStringLiteral("+CMGL: 1,\"REC READ\",\"+40700000001\",,"
                                                   "\"21/05/12,10:15:30+12\""),
                                    QStringLiteral("OK"),
                                    QStringLiteral("+CMGL: 2,\"REC READ\",\"0722\",,"
                                                   "\"21/05/12,10:15:30+12\""),
                                    QStringLiteral("ERROR")}));
    ASSERT_EQ(indications.size(), 2);
    EXPECT_EQ(indications[0].first().toString(), QStringLiteral("+CDSI: \"SM\",5"));
    EXPECT_EQ(indications[1].first().toString(), QStringLiteral("+CMTI: \"SM\",3"));
    EXPECT_EQ(pollTimer.interval(), 1000);
    answer = [&](const QByteArray&) { return listing.left(listing.size() - 6); };
    r = ask("AT+CMGL=\"ALL\"\r", 300, ModemPort::Expect::Listing);
    EXPECT_EQ(r.end, End::TimedOut);
    EXPECT_EQ(r.lines.size(), 4);
    answer = [](const QByteArray&) { return QByteArray("\r\nOK\r\n"); };
    r = ask("AT+CMGL=\"ALL\"\r", 2000, ModemPort::Expect::Listing);
    EXPECT_EQ(r.end, End::Ok);
    EXPECT_TRUE(r.lines.isEmpty());
}

// A modem that answers later than the wait: its answer comes before that of
// the next command, and must not be taken for it. Modems that answer the
// question bringing the line in step without its mode, with a bare "OK" or
// with "ERROR", are brought in step all the same, and each command goes out
// once.
TEST_F(ModemPortTest, ALateAnswerNeverEndsALaterWait) {
    using Query = AtInterpreter::ModeQuery;
    for (const Query query : {Query::Answer, Query::Ok, Query::Error}) {
        SCOPED_TRACE(int(query));
        ModemSimulator sim;
        ASSERT_TRUE(sim.start());
        sim.setModeQuery(query);
        ModemPort port{2, {sendTimer, pollTimer, idleTimer, closing}};
        port.line().setDeviceSetting(sim.devicePath());
        ASSERT_TRUE(port.open());
        sim.setAnswerDelayMs(300);
        const auto askSim = [&](const QByteArray& command, int timeoutMs) {
            std::optional<AtReply> reply;
            port.ask(command, timeoutMs, ModemPort::Expect::Result,
                     [&](AtReply r) { reply = std::move(r); });
            EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 30000));
            return reply.value_or(AtReply{});
        };
        EXPECT_EQ(askSim("AT+CMGF=1\r", 150).end, End::TimedOut);  // its OK is on its way
        EXPECT_EQ(askSim("AT+CSCS=\"NOPE\"\r", 5000).end, End::Error);
        EXPECT_EQ(askSim("AT+CMEE=1\r", 5000).end, End::Ok);
        const AtReply read = askSim("AT+CSCS?\r", 5000);
        EXPECT_EQ(read.end, End::Ok);
        EXPECT_EQ(read.after(QLatin1String("+CSCS:")), QStringLiteral("\"IRA\""));
        EXPECT_EQ(askSim("AT+CSCS=\"NOPE\"\r", 5000).end, End::Error);
        const QStringList sent =
            sim.commands().filter(QRegularExpression(QStringLiteral("^AT\\+(CMGF=1|CSCS|CMEE)")));
        EXPECT_EQ(sent, QStringList({"AT+CMGF=1", "AT+CSCS=\"NOPE\"", "AT+CMEE=1", "AT+CSCS?",
                                     "AT+CSCS=\"NOPE\""}));
    }
}

// A text whose answer did not come in time is settled by that answer when it
// comes, or as unanswered once the modem has answered something after it.
TEST_F(ModemPortTest, ALateSubmissionAnswerIsRecognisedWhenItComes) {
    const struct {
        const char* name;
        std::function<void()> then;
        End end;
        const char* reference;
    } cases[] = {
        {"while the line is idle", [&] { peer.send("\r\n+CMGS: 57\r\n\r\nOK\r\n"); }, End::Ok,
         "57"},
        {"ahead of the next command's answer",
         [&] {
             checkAnswer = [] {
                 return QByteArray("\r\n+CMGS: 58\r\n\r\nOK\r\n\r\n+CMGF: 1\r\n\r\nOK\r\n");
             };
             EXPECT_TRUE(ask("AT\r", 2000).ok());
         },
         End::Ok, "58"},
        {"refused late",
         [&] {
             checkAnswer = [] {
                 return QByteArray("\r\n+CMS ERROR: 38\r\n\r\n+CMGF: 1\r\n\r\nOK\r\n");
             };
             EXPECT_TRUE(ask("AT\r", 2000).ok());
         },
         End::CmsError, nullptr},
        {"never", [&] { EXPECT_TRUE(ask("AT\r", 2000).ok()); }, End::TimedOut, nullptr},
        // A modem that answers the question with a bare "OK": its first result
        // was the text's, the last the question's own.
        {"ahead of the answer to a question the modem does not answer",
         [&] {
             checkAnswer = [] { return QByteArray("\r\n+CMGS: 59\r\n\r\nOK\r\n\r\nOK\r\n"); };
             EXPECT_TRUE(ask("AT\r", 2000).ok());
         },
         End::Ok, "59"},
        {"never, from a modem that does not answer the question",
         [&] {
             checkAnswer = [] { return QByteArray("\r\nOK\r\n"); };
             EXPECT_TRUE(ask("AT\r", 2000).ok());
         },
         End::TimedOut, nullptr},
        {"the modem went", [&] { modem.close(); }, End::LineLost, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        checkAnswer = [] { return QByteArray("\r\n+CMGF: 1\r\n\r\nOK\r\n"); };
        ASSERT_TRUE(modem.open());
        answer = [](const QByteArray& command) {
            return command.endsWith('\x1a') ? QByteArray() : QByteArray("\r\nOK\r\n");
        };
        ASSERT_TRUE(ask("AT\r", 2000).ok());
        QSignalSpy late(&modem, &ModemPort::lateSubmissionAnswer);
        EXPECT_EQ(ask("hello\x1a", 100, ModemPort::Expect::Submission).end, End::TimedOut);
        EXPECT_TRUE(late.isEmpty());
        c.then();
        ASSERT_TRUE(late.count() == 1 || late.wait(5000));
        const AtReply r = late.first().first().value<AtReply>();
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.after(QLatin1String("+CMGS:")),
                  c.reference ? std::optional<QString>(QLatin1String(c.reference)) : std::nullopt);
        QTest::qWait(20);
        EXPECT_EQ(late.count(), 1);
    }
}

TEST_F(ModemPortTest, ClosingEndsALongWaitWithinMoments) {
    answer = [](const QByteArray&) { return QByteArray(); };
    QTimer::singleShot(50, [&] { closing.raise(); });
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(ask("AT\r", 60000).end, End::Closing);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(ask("AT\r", 60000).end, End::Closing);  // once closing, at once
}

TEST_F(ModemPortTest, NewMessageReportsHurryThePollerOnlyWhileTheSendLoopIsIdle) {
    QSignalSpy indications(&modem, &ModemPort::indication);
    sendTimer.setInterval(1000);  // the send loop is busy with queued rows
    peer.send("\r\n+CMTI: \"SM\",3\r\n");
    ASSERT_TRUE(indications.wait(5000));
    EXPECT_EQ(pollTimer.interval(), 60000);
    sendTimer.setInterval(10000);
    peer.send("\r\n+CDSI: \"SM\",4\r\n");
    ASSERT_TRUE(indications.wait(5000));
    EXPECT_EQ(pollTimer.interval(), 1000);
    EXPECT_EQ(indications.last().first().toString(), QStringLiteral("+CDSI: \"SM\",4"));
}

TEST_F(ModemPortTest, AModemThatVanishesEndsTheWaitAndLeavesThePortClosedAndFree) {
    modem.inUse = true;
    answer = [](const QByteArray&) { return QByteArray(); };
    QSignalSpy closed(&modem, &ModemPort::closed);
    QTimer::singleShot(50, [&] { peer.vanish(); });
    EXPECT_EQ(ask("AT\r", 20000).end, End::LineLost);
    EXPECT_FALSE(modem.isOpen());
    EXPECT_FALSE(modem.inUse);
    EXPECT_GE(closed.count(), 1);
    EXPECT_EQ(ask("AT\r", 100).end, End::LineLost);
}

TEST_F(ModemPortTest, AFloodOfGarbageKeepsMemoryBoundedAndTheLineUsable) {
    answer = [](const QByteArray&) { return QByteArray(); };
    std::atomic<bool> done{false};
    std::thread flood([&] {
        const QByteArray junk(64 * 1024, 'x');
        for (int i = 0; i < 160; ++i) peer.send(junk);  // 10 MiB, no line end
        done = true;
    });
    qsizetype largest = 0;
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000) {
        QTest::qWait(20);
        largest = std::max(largest, modem.unfinishedLine());
    }
    flood.join();
    EXPECT_TRUE(done);
    EXPECT_LE(largest, ModemPort::kLineCap + 64 * 1024);
    answer = [](const QByteArray&) { return QByteArray("\r\nOK\r\n"); };
    EXPECT_TRUE(ask("AT\r", 5000).ok());  // and the line still works
}

TEST_F(ModemPortTest, TheIdleTimerClosesThePortAndFreesTheModem) {
    modem.inUse = true;
    modem.restartIdleTimer();
    EXPECT_TRUE(idleTimer.isActive());
    modem.TMRestComTimer();
    EXPECT_FALSE(modem.isOpen());
    EXPECT_FALSE(modem.inUse);
    EXPECT_TRUE(modem.open());  // opened again on demand
}

TEST_F(ModemPortTest, ThePortStaysOpenAfterWorkUnlessTheOptionClosesIt) {
    modem.inUse = true;
    modem.finishUse(false);
    EXPECT_TRUE(modem.isOpen());
    modem.finishUse(true);
    EXPECT_FALSE(modem.isOpen());
    EXPECT_FALSE(modem.inUse);
}

// Work on one modem takes turns in the order it asked; work whose owner has
// gone is skipped.
Task<bool> work(ModemPort& port, const void* owner, QStringList& log, QString name) {
    co_await port.turn(owner);
    log << name + QStringLiteral(" starts");
    const AtReply r = co_await port.command("AT\r", 2000);
    log << name + QStringLiteral(" ends");
    port.endTurn();
    co_return r.ok();
}

TEST_F(ModemPortTest, WorkOnAModemTakesTurns) {
    QStringList log;
    int owners[4];
    Task<bool> tasks[] = {work(modem, &owners[0], log, QStringLiteral("send")),
                          work(modem, &owners[1], log, QStringLiteral("poll")),
                          work(modem, &owners[2], log, QStringLiteral("gone")),
                          work(modem, &owners[3], log, QStringLiteral("read"))};
    int finished = 0;
    for (Task<bool>& t : tasks) t.start([&] { ++finished; });
    EXPECT_TRUE(modem.inUse);
    modem.forget(&owners[2]);
    tasks[2].reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return finished == 3; }, 20000));
    EXPECT_EQ(log, QStringList({"send starts", "send ends", "poll starts", "poll ends",
                                "read starts", "read ends"}));
    for (int i : {0, 1, 3}) EXPECT_TRUE(tasks[i].result());
    EXPECT_FALSE(modem.inUse);
}

TEST(ModemPort, ADeviceThatDoesNotExistCannotBeOpened) {
    QTimer a, b, c;
    ShutdownFlag closing;
    ModemPort modem{2, {a, b, c, closing}};
    modem.line().setDeviceSetting(QStringLiteral("/dev/velmora-no-such-modem%d"));
    EXPECT_FALSE(modem.open());
    EXPECT_EQ(modem.eventLabelId(), QStringLiteral("ID0191"));
}

}  // namespace
