#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <memory>

#include "CommitRefusal.h"
#include "ModemSimulator.h"
#include "SmallDisk.h"
#include "SmtpTestServer.h"
#include "StoreRig.h"
#include "TestCa.h"
#include "contacts/ContactSender.h"
#include "contacts/ContactStore.h"
#include "core/ShutdownFlag.h"
#include "mail/SmtpConnection.h"
#include "modem/ModemPort.h"
#include "modem/ModemReconnect.h"
#include "modem/ReceiveLoop.h"
#include "modem/SendLoop.h"
#include "schedule/Scheduler.h"
#include "settings/CurrentSettings.h"
#include "store/MessageView.h"
#include "store/SendClaims.h"
#include "store/TransactionWatch.h"

namespace {

// One modem with everything its send loop needs: a simulated modem on a
// pseudo-terminal, the port, the timers, the worker view and the mail link.
struct ModemRig {
    ModemSimulator sim;
    QTimer sendTimer, pollTimer, idleTimer;
    std::unique_ptr<ModemPort> port;
    std::unique_ptr<MessageView> view;
    SmtpConnection mail{QStringLiteral("Mailw")};
    std::unique_ptr<SendLoop> loop;
    std::unique_ptr<ModemReconnect> reconnect;
};

struct SendLoopTest : StoreRig {
    explicit SendLoopTest(const QString& under = {}) : StoreRig(under) {}

    CurrentSettings settings;
    SmsLimits limits;
    ShutdownFlag closing;
    SendClaims claims{store, texts};
    ModemEvents modemEvents{translator, texts, events};
    ModemRig modems[2];
    bool processing = true;

    void SetUp() override {
        loadTexts();
        for (int n = 1; n <= 2; ++n) {
            ModemRig& m = modems[n - 1];
            ASSERT_TRUE(m.sim.start()) << m.sim.errorString().toStdString();
            m.sendTimer.setInterval(3000);
            m.idleTimer.setInterval(300000);
            m.port = std::make_unique<ModemPort>(
                n, ModemPort::Links{m.sendTimer, m.pollTimer, m.idleTimer, closing});
            m.port->line().setDeviceSetting(m.sim.devicePath());
            m.view = std::make_unique<MessageView>(QStringLiteral("TB5%1").arg(n), store);
            m.loop = std::make_unique<SendLoop>(
                SendLoop::Twin::modem(n),
                SendLoop::Links{m.sendTimer, *m.view, store, claims, *m.port, m.mail, settings,
                                limits, texts, translator, events, closing});
            m.loop->mayRun = [this] { return processing; };
            m.reconnect = std::make_unique<ModemReconnect>(*m.port, modemEvents, closing);
            // Shorter than in the program, so that silent modems fail quickly;
            // still far above what the simulated modem needs.
            m.port->stepCheckMs = 500;
            m.loop->patience().commandMs = 1000;
            m.loop->patience().promptMs = 1000;
            settings.set(QStringLiteral("Modem GSM%1").arg(n), true);
        }
    }

    SendLoop& loop(int n) { return *modems[n - 1].loop; }
    // One whole tick of a loop: it runs on the event loop until it ends.
    void serve(int n) {
        loop(n).tick();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !loop(n).working(); }, 300000));
    }
    ModemSimulator& sim(int n) { return modems[n - 1].sim; }
    // The loop ticks on its own timer, as in the program; every tick notes
    // the interval the timer ran before it.
    void driveByTimer(int n, QList<int>& waits) {
        QTimer& timer = modems[n - 1].sendTimer;
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, n, &timer, &waits] {
            waits << timer.interval();
            loop(n).tick();
        });
    }

    QString queue(const QString& destination, const QString& text, int tries = 0, int modem = 0,
                  int c7n = state::SmsQueued) {
        MessageRow row = store.append();
        row.c3 = destination;
        row.c6 = QStringLiteral("dispatch");
        row.c8 = text;
        row.c7n = c7n;
        row.c9 = tries;
        row.c12 = modem;
        EXPECT_TRUE(store.post(row));
        return row.cnp;
    }
    MessageRow row(const QString& key) const { return store.find(key).value_or(MessageRow{}); }
    QString t(const char* id) const {
        const QString text = texts.text(QLatin1String(id));
        EXPECT_FALSE(text.isEmpty()) << id;  // an empty text would match any line
        return text;
    }
    // An event line without a label: the text, then the moment.
    bool unlabelledEventSeen(const char* id) const {
        for (const QString& line : events.lines())
            if (line.startsWith(t(id) + QStringLiteral("  ") + t("ID0062"))) return true;
        return false;
    }
    bool eventSeen(const char* id) const {
        for (const QString& line : events.lines())
            if (line.contains(t(id))) return true;
        return false;
    }
    int commandsLike(int n, const QString& start) const {
        int count = 0;
        for (const QString& c : modems[n - 1].sim.commands()) count += c.startsWith(start);
        return count;
    }
};

TEST_F(SendLoopTest, ASentMessageCarriesTheModemsReferenceAndTheModemHoldsTheExactText) {
    struct Case {
        int modem;
        QString text;
        bool confirm;
    };
    const Case cases[] = {
        {1, QStringLiteral("Ambulance at gate 4, 10:42"), true},
        {2, QStringLiteral("Ambulance at gate 4, 10:42"), false},
        // Wide texts, including modem 2's pause after a wide body.
        {1, QStringLiteral("Ţară {bracket} ✓"), true},
        {2, QStringLiteral("Ţară {bracket} ✓"), true},
    };
    int reference = 57;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " via modem " + std::to_string(c.modem));
        settings.set(QStringLiteral("Delivery confirmation"), c.confirm);
        sim(c.modem).setNextReference(reference);
        const QString key = queue(QStringLiteral("0722123456"), c.text);
        serve(c.modem);
        const MessageRow r = row(key);
        EXPECT_EQ(r.c7n, state::SmsSent);
        EXPECT_EQ(r.c7, t("ID0057"));
        EXPECT_EQ(r.c10, QString::number(reference));
        EXPECT_EQ(r.c12, c.modem);
        EXPECT_EQ(r.c9, 0);
        ASSERT_FALSE(sim(c.modem).sent().isEmpty());
        const SentMessage sent = sim(c.modem).sent().last();
        EXPECT_EQ(sent.text, c.text);
        EXPECT_EQ(sent.destination, QStringLiteral("0722123456"));
        EXPECT_TRUE(
            sent.parameters.startsWith(c.confirm ? QLatin1String("49") : QLatin1String("17")));
        EXPECT_TRUE(sim(c.modem).commands().contains(
            c.confirm ? QStringLiteral("AT+CNMI=0,1,0,2,1") : QStringLiteral("AT+CNMI=0,1,0,0,1")));
        EXPECT_TRUE(events.lines().last().contains(t("ID0057")));
        EXPECT_TRUE(events.lines().last().contains(QLatin1String("0722123456")));
        // At most one submission a second, counted from the start of this one.
        EXPECT_LE(modems[c.modem - 1].sendTimer.interval(), SendLoop::kBusyMs);
        EXPECT_TRUE(modems[c.modem - 1].sendTimer.isActive());
        EXPECT_FALSE(modems[c.modem - 1].port->inUse);
        ++reference;
    }
}

TEST_F(SendLoopTest, ANetworkErrorOnEveryTryFailsTheRowAfterItsSixthTickWithTheErrorInTheNote) {
    sim(1).setSubmitError(38);
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("hello"));
    const QString note = t("ID0209") + QStringLiteral(" %1; ") + t("ID0277");
    for (int tick = 1; tick <= 6; ++tick) {
        SCOPED_TRACE(tick);
        serve(1);
        const MessageRow r = row(key);
        EXPECT_EQ(r.c9, tick);
        EXPECT_EQ(r.c12, 0);  // either loop may take it again
        EXPECT_EQ(r.c7n, tick < 6 ? state::SmsQueued : state::SmsFailed);
        EXPECT_EQ(r.c5, tick >= 2 ? note.arg(tick / 2) : QString());
        EXPECT_EQ(modems[0].sendTimer.interval(), SendLoop::kBackOffMs);
        // Each tick makes three submissions.
        EXPECT_EQ(commandsLike(1, QStringLiteral("AT+CMGS=")), 3 * tick);
    }
    EXPECT_EQ(row(key).c7, t("ID0056"));
    EXPECT_TRUE(sim(1).sent().isEmpty());
    EXPECT_TRUE(eventSeen("ID0197"));
    // The row is finished: the next tick finds nothing.
    serve(1);
    EXPECT_EQ(modems[0].sendTimer.interval(), SendLoop::kIdleMs);
    EXPECT_EQ(commandsLike(1, QStringLiteral("AT+CMGS=")), 18);
}

TEST_F(SendLoopTest, TheLeastTriedRowGoesFirstAndARowClaimedByTheOtherModemIsLeftAlone) {
    const QString tried = queue(QStringLiteral("0722000001"), QStringLiteral("tried"), 3);
    const QString theirs = queue(QStringLiteral("0722000002"), QStringLiteral("theirs"), 0, 2);
    const QString fresh = queue(QStringLiteral("0722000003"), QStringLiteral("fresh"), 0);
    serve(1);
    EXPECT_EQ(row(fresh).c7n, state::SmsSent);
    EXPECT_EQ(row(tried).c7n, state::SmsQueued);
    serve(1);
    EXPECT_EQ(row(tried).c7n, state::SmsSent);
    serve(1);
    EXPECT_EQ(row(theirs).c7n, state::SmsQueued);
    EXPECT_EQ(modems[0].sendTimer.interval(), SendLoop::kIdleMs);
    serve(2);
    EXPECT_EQ(row(theirs).c7n, state::SmsSent);
    EXPECT_EQ(sim(2).sent().size(), 1);
}

// However it got into the queue (an edited row, a contact's unchecked phone),
// a destination no modem can take fails untried, its note saying why.
TEST_F(SendLoopTest, ADestinationThatIsNeitherAPhoneNumberNorAnAddressFailsAtOnceSayingWhy) {
    const struct {
        const char* destination;
        const char* note;
    } cases[] = {
        {"+40722123456", "ID0600"},
        {"07abc123", "ID0600"},
        {"0722\t123456", "ID0601"},
        {"0722123456789012345678", "ID0503"},
    };
    for (const auto& c : cases) {
        const QString key = queue(QString::fromUtf8(c.destination), QStringLiteral("hello"));
        serve(1);
        const MessageRow r = row(key);
        EXPECT_EQ(r.c7n, state::SmsFailed) << c.destination;
        EXPECT_EQ(r.c7, t("ID0056"));
        EXPECT_EQ(r.c5, t(c.note)) << c.destination;
        EXPECT_EQ(r.c9, 0);
    }
    EXPECT_TRUE(events.lines().isEmpty());
    EXPECT_TRUE(sim(1).commands().isEmpty());
}

TEST_F(SendLoopTest, NothingIsSentWhileTheGateIsShut) {
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("hello"));
    const QString mail =
        queue(QStringLiteral("desk@example.org"), QStringLiteral("hello"), 0, 0, state::MailQueued);
    const MessageRow before = row(key);
    const std::function<void()> shut[] = {
        [&] { processing = false; },
        [&] {
            settings.set(QStringLiteral("Modem GSM1"), false);
            settings.set(QStringLiteral("Modem GSM2"), false);
        },
        [&] { closing.raise(); },
    };
    for (const auto& close : shut) {
        close();
        for (int n : {1, 2}) {
            modems[n - 1].sendTimer.start(3000);
            serve(n);
            EXPECT_EQ(modems[n - 1].sendTimer.interval(), 3000);
            EXPECT_TRUE(modems[n - 1].sendTimer.isActive());
        }
        processing = true;
        settings.set(QStringLiteral("Modem GSM1"), true);
        settings.set(QStringLiteral("Modem GSM2"), true);
    }
    EXPECT_EQ(row(key), before);
    EXPECT_EQ(row(key).c7n, state::SmsQueued);
    EXPECT_EQ(row(key).c12, 0);
    EXPECT_EQ(row(mail).c7n, state::MailQueued);
    EXPECT_TRUE(sim(1).commands().isEmpty());
    EXPECT_TRUE(sim(2).commands().isEmpty());
}

TEST_F(SendLoopTest, AnEmptyTextFailsTheTryModemTwoWithoutAskingForTextMode) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("   "));
        serve(n);
        EXPECT_EQ(row(key).c9, 1);
        EXPECT_EQ(row(key).c7n, state::SmsQueued);
        EXPECT_EQ(commandsLike(n, QStringLiteral("AT+CMGF=1")), n == 1 ? 1 : 0);
        EXPECT_EQ(commandsLike(n, QStringLiteral("AT+CMGS")), 0);
        store.remove(key);
    }
}

TEST_F(SendLoopTest, ARowDeletedDuringItsDialogueIsNotWrittenBack) {
    // The row goes while the modem takes the submission command.
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("hello"));
    QObject::connect(&sim(1), &ModemSimulator::commandReceived, &sim(1), [&](const QString& line) {
        if (line.startsWith(QLatin1String("AT+CMGS"))) store.remove(key);
    });
    serve(1);
    EXPECT_FALSE(store.find(key).has_value());
    EXPECT_EQ(store.count(), 0);
    // It may have gone out all the same: the modem had it.
    EXPECT_EQ(sim(1).sent().size(), 1);
    // Nothing was written for it after its deletion: no outcome, no sent event.
    EXPECT_EQ(remotes.order.last(), QStringLiteral("delete:") + key);
    EXPECT_FALSE(eventSeen("ID0057"));
}

TEST_F(SendLoopTest, ARowWaitsClaimedWhileTheReceivePollerHasTheModem) {
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("hello"));
    modems[0].port->inUse = true;
    serve(1);
    EXPECT_EQ(row(key).c12, 1);  // kept for this loop
    EXPECT_EQ(row(key).c7n, state::SmsQueued);
    EXPECT_EQ(row(key).c9, 0);
    EXPECT_TRUE(sim(1).commands().isEmpty());
    EXPECT_TRUE(modems[0].port->inUse);  // the poller's, not the loop's to clear
    EXPECT_TRUE(modems[0].sendTimer.isActive());
    modems[0].port->inUse = false;
    serve(1);
    EXPECT_EQ(row(key).c7n, state::SmsSent);
}

TEST_F(SendLoopTest, ThePortOpensOnDemandClosesAfterUseWhenAskedAndAMissingOneIsReported) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        ModemPort& port = *modems[n - 1].port;
        settings.set(QStringLiteral("Close GSM line"), false);
        serve(n);  // nothing queued: the port is not touched
        EXPECT_FALSE(port.isOpen());
        queue(QStringLiteral("0722123456"), QStringLiteral("first"));
        serve(n);
        EXPECT_TRUE(port.isOpen());
        settings.set(QStringLiteral("Close GSM line"), true);
        queue(QStringLiteral("0722123456"), QStringLiteral("second"));
        serve(n);
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(sim(n).sent().size(), 2);

        // A modem that cannot be opened is reported; the row is not to blame.
        port.line().setDeviceSetting(QStringLiteral("/nonexistent/modem"));
        const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("third"));
        serve(n);
        EXPECT_EQ(row(key).c9, 0);
        EXPECT_EQ(row(key).c12, 0);
        EXPECT_TRUE(events.lines().last().contains(t(n == 1 ? "ID0192" : "ID0193")));
        EXPECT_TRUE(events.lines().last().startsWith(t(n == 1 ? "ID0190" : "ID0191")));
        store.remove(key);
        port.line().setDeviceSetting(sim(n).devicePath());
    }
}

// While the modem is away the queue waits: no try is counted, the claim goes
// back so the other modem may send, the loop backs off up to a minute, and the
// outage is reported once when it starts and once when it ends.
TEST_F(SendLoopTest, AModemOutageCostsNoTriesAndIsReportedOnceEachWay) {
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("waits"));
    sim(1).vanish();
    events.clear();
    QList<int> intervals;
    for (int i = 0; i < 6; ++i) {
        serve(1);
        intervals << modems[0].sendTimer.interval();
    }
    EXPECT_EQ(intervals, (QList<int>{5000, 10000, 20000, 40000, 60000, 60000}));
    EXPECT_EQ(row(key).c9, 0);
    EXPECT_EQ(row(key).c7n, state::SmsQueued);
    EXPECT_EQ(row(key).c12, 0);
    EXPECT_TRUE(loop(1).modemUnreachable());
    EXPECT_EQ(events.lines().size(), 1);
    EXPECT_TRUE(eventSeen("ID0192"));

    // Meanwhile the other modem may take the row.
    serve(2);
    EXPECT_EQ(row(key).c7n, state::SmsSent);

    // Back again: one event, and the pace of a working loop.
    ASSERT_TRUE(sim(1).start());
    modems[0].port->line().setDeviceSetting(sim(1).devicePath());
    const QString next = queue(QStringLiteral("0722123456"), QStringLiteral("goes"));
    serve(1);
    EXPECT_EQ(row(next).c7n, state::SmsSent);
    EXPECT_FALSE(loop(1).modemUnreachable());
    EXPECT_TRUE(eventSeen("ID0500"));
    EXPECT_LE(modems[0].sendTimer.interval(), SendLoop::kBusyMs);
}

// A modem that answers nothing or only garbage has not taken part: the row
// keeps its tries. One that answered and then went away before the text went
// out costs no try either: the outage is reported, not a refusal. Either way
// the window's loop goes on meanwhile.
TEST_F(SendLoopTest, ADeadOrBabblingOrVanishedModemCostsNoTry) {
    const struct {
        const char* name;
        std::function<void()> fault;
        int tries;
        const char* event;
    } cases[] = {
        {"silent", [&] { sim(1).setSilent(true); }, 0, "ID0194"},
        {"junk and nothing else",
         [&] {
             sim(1).setSilent(true);
             sim(1).flood(1 << 16);
         },
         0, "ID0194"},
        {"gone after answering",
         [&] {
             // A modem met anew, so that its whole set-up goes out.
             modems[0].port->close();
             QObject::connect(&sim(1), &ModemSimulator::commandReceived, &sim(1),
                              [&](const QString& line) {
                                  if (line.startsWith(QLatin1String("AT+CMGF=1"))) sim(1).vanish();
                              });
         },
         0, "ID0810"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("hello"));
        const QString other = queue(QStringLiteral("0722000002"), QStringLiteral("other"), 0, 2);
        c.fault();
        int beats = 0;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
        heartbeat.start(50);
        // Modem 2 sends while modem 1 struggles.
        QTimer::singleShot(50, [&] { loop(2).tick(); });
        events.clear();
        serve(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !loop(2).working(); }, 60000));
        EXPECT_GT(beats, 2);
        EXPECT_EQ(row(other).c7n, state::SmsSent);
        EXPECT_EQ(row(key).c9, c.tries);
        EXPECT_EQ(row(key).c7n, state::SmsQueued);
        EXPECT_FALSE(modems[0].port->inUse);
        EXPECT_TRUE(eventSeen(c.event));
        EXPECT_EQ(modems[0].sendTimer.interval(), SendLoop::kBackOffMs);
        store.remove(key);
        sim(1).setSilent(false);
        if (!sim(1).isRunning()) {
            ASSERT_TRUE(sim(1).start());
            modems[0].port->line().setDeviceSetting(sim(1).devicePath());
        }
        modems[0].port->close();
        // The modem behaves again: the loop leaves its outage behind.
        queue(QStringLiteral("0722123456"), QStringLiteral("again"));
        serve(1);
        EXPECT_FALSE(loop(1).modemUnreachable());
    }
}

// After the prompt the modem ignores the text and only babbles: no OK, no
// reference, no error, until the wait runs out. The text is not taken for
// sent, and not submitted again while its answer could still come.
TEST_F(SendLoopTest, AnAnswerWithNeitherResultNorReferenceIsNotTakenForSent) {
    loop(1).patience().answerMs = [](const QString&) { return 300; };
    QObject::connect(&sim(1), &ModemSimulator::replied, &sim(1), [&](const QByteArray& b) {
        if (!b.contains('>')) return;
        sim(1).setSilent(true);
        QTimer::singleShot(50, [&] { sim(1).flood(64); });
        QTimer::singleShot(150, [&] { sim(1).setSilent(false); });
    });
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("hello"));
    serve(1);
    EXPECT_TRUE(loop(1).awaitingAnswer());
    EXPECT_EQ(row(key).c9, 0);
    // The next tick asks the modem something; it answers without the late
    // answer coming first, so none is coming: the try fails.
    serve(1);
    EXPECT_FALSE(loop(1).awaitingAnswer());
    EXPECT_EQ(commandsLike(1, QStringLiteral("AT+CMGS=")), 1);
    EXPECT_TRUE(sim(1).sent().isEmpty());
    EXPECT_EQ(row(key).c7n, state::SmsQueued);
    EXPECT_EQ(row(key).c9, 1);
    // It may have gone out all the same: it goes once more, noted.
    EXPECT_EQ(row(key).c5, t("ID0560"));
    EXPECT_FALSE(claims.isInFlight(key));
}

// A text whose fate the modem never told, because it vanished after taking
// the text or answered junk and no result, is sent once more at most, noted,
// as after a crash while it was on its way; a second such try fails it. A
// refusal in between does not reset that count.
TEST_F(SendLoopTest, ATextWhoseFateTheModemNeverToldIsSentOnceMoreAtMost) {
    enum class Try { Fine, Vanish, Junk, Refused };
    const struct {
        const char* name;
        QList<Try> tries;
        int c7n;
        const char* note;
        int c9;
    } cases[] = {
        {"vanished, then sent", {Try::Vanish, Try::Fine}, state::SmsSent, "ID0560", 1},
        {"junk, then sent", {Try::Junk, Try::Fine}, state::SmsSent, "ID0560", 1},
        {"vanished twice", {Try::Vanish, Try::Vanish}, state::SmsFailed, "ID0561", 2},
        {"junk twice", {Try::Junk, Try::Junk}, state::SmsFailed, "ID0561", 2},
        {"junk, refused, vanished",
         {Try::Junk, Try::Refused, Try::Vanish},
         state::SmsFailed,
         "ID0561",
         3},
    };
    loop(1).patience().answerMs = [](const QString&) { return 1000; };
    Try fault = Try::Fine;
    QObject::connect(&sim(1), &ModemSimulator::messageSent, &sim(1), [&] {
        if (fault == Try::Vanish) sim(1).vanish();
        if (fault == Try::Junk) {
            // The network's answer is lost, and junk comes instead.
            sim(1).setSilent(true);
            sim(1).flood(64);
            QTimer::singleShot(100, &sim(1), [&] { sim(1).setSilent(false); });
        }
    });
    const auto copies = [&](const QString& text) {
        int n = 0;
        for (const SentMessage& m : sim(1).sent()) n += m.text == text;
        return n;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(c.name);
        const QString key = queue(QStringLiteral("0722123456"), text);
        for (const Try t : c.tries) {
            fault = t;
            sim(1).setSubmitError(t == Try::Refused ? 38 : 0);
            serve(1);
            // After junk, the next tick learns that no answer is coming.
            if (loop(1).awaitingAnswer()) serve(1);
            EXPECT_FALSE(loop(1).awaitingAnswer());
            fault = Try::Fine;
            sim(1).setSubmitError(0);
            if (!sim(1).isRunning()) {
                ASSERT_TRUE(sim(1).start());
                modems[0].port->line().setDeviceSetting(sim(1).devicePath());
            }
        }
        serve(1);  // and nothing more goes out for it
        const MessageRow r = row(key);
        EXPECT_EQ(r.c7n, c.c7n);
        EXPECT_EQ(r.c5, t(c.note));
        EXPECT_EQ(r.c9, c.c9);
        EXPECT_EQ(copies(text), 2);
        EXPECT_FALSE(claims.isInFlight(key));
        store.remove(key);
    }
}

// Without its prompt a modem may be reading commands: the text is not written.
TEST_F(SendLoopTest, AModemThatNeverPromptsIsAskedTenTimesAndGetsNoText) {
    loop(1).patience().promptMs = 200;
    sim(1).setDropPrompt(true);
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("hello\rATD112;"));
    serve(1);
    EXPECT_EQ(commandsLike(1, QStringLiteral("AT+CMGS=")), SmsDialogue::kPromptTries);
    EXPECT_EQ(commandsLike(1, QStringLiteral("ATD")), 0);
    EXPECT_TRUE(eventSeen("ID0196"));
    EXPECT_EQ(row(key).c9, 1);
    EXPECT_TRUE(sim(1).sent().isEmpty());
}

// Slow modems are waited for, not failed; a late answer settles its own text.
TEST_F(SendLoopTest, AModemAnsweringEveryCommandIn300MsSendsEveryMessage) {
    sim(1).setAnswerDelayMs(300);
    const QString first = queue(QStringLiteral("0722123456"), QStringLiteral("first"));
    const QString second = queue(QStringLiteral("0722123457"), QStringLiteral("second"));
    serve(1);
    // The tick with the whole set-up took over a second: the next one starts at once.
    EXPECT_EQ(modems[0].sendTimer.interval(), 0);
    serve(1);
    for (const QString& key : {first, second}) {
        EXPECT_EQ(row(key).c7n, state::SmsSent);
        EXPECT_EQ(row(key).c9, 0);
    }
    EXPECT_EQ(sim(1).sent().size(), 2);
    EXPECT_FALSE(eventSeen("ID0197"));
}

// Some modems answer "AT+CMGF?" with a bare "OK" or with "ERROR": the line
// is brought in step without it, and they send everything, once, a late
// network answer included.
TEST_F(SendLoopTest, AModemThatDoesNotAnswerTheReadFormOfTextModeSendsEverythingOnce) {
    for (const auto query : {AtInterpreter::ModeQuery::Ok, AtInterpreter::ModeQuery::Error}) {
        SCOPED_TRACE(int(query));
        sim(1).setModeQuery(query);
        modems[0].port->close();  // a modem it has not talked to yet
        modems[0].port->stepCheckMs = ModemPort::kStepCheckMs;
        QStringList keys;
        for (int i = 0; i < 3; ++i)
            keys << queue(QStringLiteral("0722123456"),
                          QStringLiteral("plain %1 %2").arg(int(query)).arg(i));
        for (int i = 0; i < 3; ++i) serve(1);

        // The network's answer comes after the wait, and after the next tick has
        // asked the modem something: it still settles its text.
        loop(1).patience().answerMs = [](const QString&) { return 200; };
        const auto slow =
            QObject::connect(&sim(1), &ModemSimulator::replied, &sim(1), [&](const QByteArray& b) {
                if (b.contains('>')) sim(1).setAnswerDelayMs(800);
                if (b.contains("+CMGS:")) sim(1).setAnswerDelayMs(0);
            });
        const QString late =
            queue(QStringLiteral("0722123456"), QStringLiteral("late answer %1").arg(int(query)));
        serve(1);
        EXPECT_TRUE(loop(1).awaitingAnswer());
        serve(1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !loop(1).awaitingAnswer(); }, 10000));
        QObject::disconnect(slow);
        loop(1).patience().answerMs = DurataAsteptare;
        keys << late;
        keys << queue(QStringLiteral("0722123456"), QStringLiteral("after it %1").arg(int(query)));
        serve(1);

        for (const QString& key : keys) {
            const MessageRow r = row(key);
            EXPECT_EQ(r.c7n, state::SmsSent) << r.c8.toStdString();
            EXPECT_EQ(r.c9, 0) << r.c8.toStdString();
            EXPECT_TRUE(r.c5.isEmpty()) << r.c8.toStdString();
            EXPECT_FALSE(r.c10.isEmpty()) << r.c8.toStdString();
            int copies = 0;
            for (const SentMessage& m : sim(1).sent()) copies += m.text == r.c8;
            EXPECT_EQ(copies, 1) << r.c8.toStdString();
            store.remove(key);
        }
        EXPECT_FALSE(loop(1).modemUnreachable());
    }
}

// One modem session at a time: the set-up its messages need, in the GSM
// alphabet with delivery reports, and what each message costs besides.
struct SetUpOnceTest : SendLoopTest {
    const QStringList setUp{QStringLiteral("AT E0"),
                            QStringLiteral("AT+CMEE=1"),
                            QStringLiteral("AT+CSCS=\"GSM\""),
                            QStringLiteral("AT+CSMP=49,167,0,0"),
                            QStringLiteral("AT+CNMI=0,1,0,2,1"),
                            QStringLiteral("AT+CMGF=1")};
    const QString submission = QStringLiteral("AT+CMGS=\"0722123456\"");

    void SetUp() override {
        SendLoopTest::SetUp();
        settings.set(QStringLiteral("Message CDS"), 1);
        settings.set(QStringLiteral("Delivery confirmation"), true);
    }
    ModemPort& port() { return *modems[0].port; }
    // Sends one text through modem 1: the commands it cost the modem.
    QStringList send(const QString& text) {
        const qsizetype before = sim(1).commands().size();
        const QString key = queue(QStringLiteral("0722123456"), text);
        serve(1);
        EXPECT_EQ(row(key).c7n, state::SmsSent) << text.toStdString();
        EXPECT_EQ(row(key).c9, 0) << text.toStdString();
        return sim(1).commands().mid(before);
    }
    // Commands in order, readable in a failure.
    static std::string seq(const QStringList& commands) {
        return commands.join(QStringLiteral(" | ")).toStdString();
    }
    int copies(const QString& text) {
        int n = 0;
        for (const SentMessage& m : sim(1).sent()) n += m.text == text;
        return n;
    }
    // The whole set-up, each setting once, then the text that went out.
    void expectWholeSetUp(const QStringList& commands) {
        for (const QString& c : setUp) EXPECT_EQ(commands.count(c), 1) << c.toStdString();
        EXPECT_EQ(commands.last(), submission);
    }
};

TEST_F(SetUpOnceTest, TwentyMessagesOfOneCodingCostTheSetUpOnceThenOnlyTheirSubmission) {
    expectWholeSetUp(send(QStringLiteral("message 1")));
    for (int i = 2; i <= 20; ++i)
        EXPECT_EQ(seq(send(QStringLiteral("message %1").arg(i))), seq({submission})) << i;
    // One body each: the modem took exactly the twenty texts.
    ASSERT_EQ(sim(1).sent().size(), 20);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(sim(1).sent()[i].text, QStringLiteral("message %1").arg(i + 1));
}

TEST_F(SetUpOnceTest, AChangeOfCodingSendsOnlyTheSettingsThatChange) {
    struct Case {
        const char* name;
        int coding;  // "Message CDS"
        bool confirmAfter;
        QString first, second;
        QStringList between;  // what the second message sends before its submission
        int dataCoding;       // of the second message
    };
    const QString plain = QStringLiteral("plain text"), wide = QStringLiteral("Ţară ✓");
    const Case cases[] = {
        {"plain, then wide", 0, true, plain, wide, {QStringLiteral("AT+CSMP=49,167,0,8")}, 8},
        {"wide, then plain", 0, true, wide, plain, {QStringLiteral("AT+CSMP=49,167,0,0")}, 0},
        {"wide in UCS2 after GSM",
         3,
         true,
         plain,
         wide,
         {QStringLiteral("AT+CSCS=\"UCS2\""), QStringLiteral("AT+CSMP=49,167,0,8")},
         8},
        {"delivery reports switched off",
         1,
         false,
         plain,
         plain,
         {QStringLiteral("AT+CSMP=17,167,0,0"), QStringLiteral("AT+CNMI=0,1,0,0,1")},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        port().close();  // a modem session of its own
        settings.set(QStringLiteral("Message CDS"), c.coding);
        settings.set(QStringLiteral("Delivery confirmation"), true);
        send(c.first);
        settings.set(QStringLiteral("Delivery confirmation"), c.confirmAfter);
        EXPECT_EQ(seq(send(c.second)), seq(c.between + QStringList{submission}));
        ASSERT_FALSE(sim(1).sent().isEmpty());
        EXPECT_EQ(sim(1).sent().last().text, c.second);
        EXPECT_EQ(sim(1).sent().last().dataCoding, c.dataCoding);
    }
}

// Whatever may have reset the modem, or put the line out of step with it,
// costs the next message the whole set-up: the message still goes out once,
// in text mode, and the one after it is back to its submission alone.
TEST_F(SetUpOnceTest, AModemThatMayHaveLostItsSetUpGetsItWholeAndEveryTextGoesOnce) {
    const auto unanswered = [this] {
        sim(1).setSilent(true);
        bool done = false;
        port().ask("AT\r", 200, ModemPort::Expect::Result, [&](const AtReply& r) {
            EXPECT_EQ(r.end, AtReply::End::TimedOut);
            done = true;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
        sim(1).setSilent(false);
    };
    struct Case {
        const char* name;
        std::function<void()> disturb;
    };
    const Case cases[] = {
        // Back to PDU mode, echo on, the default character set and parameters.
        {"the modem restarted", [this] { ASSERT_TRUE(sim(1).restart()); }},
        {"the modem refused a command once", [this] { sim(1).refuseCommands(1); }},
        {"the port opened again", [this] { port().close(); }},
        {"a command timed out", unanswered},
        {"a result nobody asked for",
         [this] {
             sim(1).say("\r\nOK\r\n");
             EXPECT_TRUE(QTest::qWaitFor([&] { return port().known().empty(); }, 5000));
         }},
        {"the modem idle too long",
         [this] {
             port().known().idleLimitMs = 100;
             QTest::qWait(300);
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(QStringLiteral("before %1").arg(n));
        c.disturb();
        const QString text = QStringLiteral("after %1").arg(n);
        expectWholeSetUp(send(text));
        EXPECT_EQ(copies(text), 1);
        port().known().idleLimitMs = KnownSetup::kIdleLimitMs;
        EXPECT_EQ(seq(send(QStringLiteral("then %1").arg(n))), seq({submission}));
        ++n;
    }
    EXPECT_FALSE(loop(1).modemUnreachable());
}

// A modem that stopped answering after its last message is found out by the
// submission that gets no prompt: its set-up is tried whole, the outage costs
// the row no try, and its in-flight mark goes, since no text went out.
TEST_F(SetUpOnceTest, AModemGoneSilentSinceItsLastMessageCostsNoTry) {
    send(QStringLiteral("before"));
    sim(1).setSilent(true);
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("during"));
    serve(1);
    EXPECT_TRUE(loop(1).modemUnreachable());
    EXPECT_EQ(row(key).c9, 0);
    EXPECT_EQ(row(key).c7n, state::SmsQueued);
    EXPECT_FALSE(claims.isInFlight(key));
    // It was asked again, in step, before it was given up.
    EXPECT_GE(commandsLike(1, QStringLiteral("AT+CMGF?")), 1);
    sim(1).setSilent(false);
    serve(1);
    EXPECT_EQ(row(key).c7n, state::SmsSent);
    EXPECT_EQ(copies(QStringLiteral("during")), 1);
}

// The receive poll and the send dialogue share what the modem holds: a poll
// between two messages costs the sending nothing, one that changes a setting
// costs the next message that setting, and one that finds the modem reset
// sets it up again for both.
TEST_F(SetUpOnceTest, APollBetweenTwoMessagesSharesWhatTheModemHolds) {
    ReceiveLoop receive(ReceiveLoop::Twin::modem(1),
                        {port(), store, settings, texts, translator, events, closing});
    receive.commandMs = 1000;
    const auto poll = [&] {
        const qsizetype before = sim(1).commands().size();
        receive.poll();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !receive.working(); }, 60000));
        return sim(1).commands().mid(before);
    };
    const QString listing = QStringLiteral("AT+CMGL=\"ALL\"");

    send(QStringLiteral("first"));
    EXPECT_EQ(seq(poll()), seq({listing}));
    EXPECT_EQ(seq(send(QStringLiteral("second"))), seq({submission}));

    // A message found: the poll turns indications on its own way.
    const int index = sim(1).injectSms(QStringLiteral("+40722000111"), QStringLiteral("hi"), false);
    EXPECT_EQ(seq(poll()), seq({listing, QStringLiteral("AT+CMGD=%1").arg(index),
                                QStringLiteral("AT+CNMI=2,1,0,2,1")}));
    EXPECT_EQ(seq(send(QStringLiteral("third"))),
              seq({QStringLiteral("AT+CNMI=0,1,0,2,1"), submission}));

    // Restarted: the listing is refused in PDU mode, the poll sets the modem
    // up and lists again, and the next message adds only what the poll does
    // not set.
    ASSERT_TRUE(sim(1).restart());
    EXPECT_EQ(seq(poll()), seq({listing, QStringLiteral("AT E0"), QStringLiteral("AT+CMEE=1"),
                                QStringLiteral("AT+CMGF=1"), listing}));
    EXPECT_EQ(seq(send(QStringLiteral("fourth"))),
              seq({QStringLiteral("AT+CSCS=\"GSM\""), QStringLiteral("AT+CSMP=49,167,0,0"),
                   QStringLiteral("AT+CNMI=0,1,0,2,1"), submission}));
    for (const char* text : {"first", "second", "third", "fourth"})
        EXPECT_EQ(copies(QLatin1String(text)), 1) << text;
}

// Messages going out back to back keep the modem busy from one to the next:
// a poll that found it in use waits its turn rather than being skipped, or
// received texts and reports would wait for the whole queue.
TEST_F(SetUpOnceTest, APollDuringABurstOfMessagesTakesItsTurnBetweenTwoOfThem) {
    ReceiveLoop receive(ReceiveLoop::Twin::modem(1),
                        {port(), store, settings, texts, translator, events, closing});
    receive.commandMs = 1000;
    constexpr int kRows = 6;
    for (int i = 0; i < kRows; ++i)
        queue(QStringLiteral("0722123456"), QStringLiteral("burst %1").arg(i));
    const QString listing = QStringLiteral("AT+CMGL=\"ALL\"");
    bool polled = false;
    QObject::connect(&sim(1), &ModemSimulator::commandReceived, &sim(1), [&](const QString& c) {
        if (polled || !c.startsWith(QLatin1String("AT+CMGS"))) return;
        polled = true;
        ASSERT_TRUE(port().inUse);
        receive.poll();
    });
    QList<int> waits;
    driveByTimer(1, waits);
    modems[0].sendTimer.start(0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return store.select(QStringLiteral("WHERE C7n = %1").arg(state::SmsQueued)).isEmpty();
        },
        60000));
    modems[0].sendTimer.stop();
    ASSERT_TRUE(polled);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !receive.working(); }, 10000));
    const QStringList commands = sim(1).commands();
    const qsizetype listed = commands.indexOf(listing);
    ASSERT_GE(listed, 0) << seq(commands);
    // Its turn came before the last text of the burst, not after the queue.
    EXPECT_LT(listed, commands.lastIndexOf(submission)) << seq(commands);
    for (int i = 0; i < kRows; ++i) EXPECT_EQ(copies(QStringLiteral("burst %1").arg(i)), 1) << i;
}

TEST_F(SendLoopTest, ANetworkAnswerAfterTheWaitSettlesTheTextAsSentWithItsReference) {
    loop(1).patience().answerMs = [](const QString&) { return 200; };
    // The network answers the text after 800 ms; everything else at once.
    QObject::connect(&sim(1), &ModemSimulator::replied, &sim(1), [&](const QByteArray& b) {
        if (b.contains('>')) sim(1).setAnswerDelayMs(800);
        if (b.contains("+CMGS:")) sim(1).setAnswerDelayMs(0);
    });
    sim(1).setNextReference(91);
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("hello"));
    serve(1);
    EXPECT_TRUE(loop(1).awaitingAnswer());
    EXPECT_EQ(row(key).c7n, state::SmsQueued);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loop(1).awaitingAnswer(); }, 10000));
    EXPECT_EQ(row(key).c7n, state::SmsSent);
    EXPECT_EQ(row(key).c10, QStringLiteral("91"));
    EXPECT_EQ(row(key).c9, 0);
    EXPECT_FALSE(claims.isInFlight(key));
    serve(1);  // nothing more to send: the text is not submitted again
    EXPECT_EQ(sim(1).sent().size(), 1);
    EXPECT_EQ(commandsLike(1, QStringLiteral("AT+CMGS=")), 1);
}

// Each modem's submission starts while the other waits for the network.
TEST_F(SendLoopTest, TwoSlowModemsSendAtTheSameTime) {
    QElapsedTimer clock;
    clock.start();
    struct Span {
        qint64 written = -1, answered = -1;
    } spans[2];
    for (int n : {1, 2}) {
        ModemSimulator& s = sim(n);
        Span& span = spans[n - 1];
        QObject::connect(&s, &ModemSimulator::replied, &s,
                         [&s, &span, &clock](const QByteArray& b) {
                             if (b.contains('>')) s.setAnswerDelayMs(1500);
                             if (b.contains("+CMGS:")) {
                                 span.answered = clock.elapsed();
                                 s.setAnswerDelayMs(0);
                             }
                         });
        QObject::connect(&s, &ModemSimulator::messageSent, &s,
                         [&span, &clock] { span.written = clock.elapsed(); });
        queue(QStringLiteral("072200000%1").arg(n), QStringLiteral("to modem %1").arg(n), 0, n);
    }
    loop(1).tick();
    loop(2).tick();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loop(1).working() && !loop(2).working(); }, 30000));
    ASSERT_EQ(store.select(QStringLiteral("WHERE C7n = 2")).size(), 2);
    EXPECT_LT(spans[0].written, spans[1].answered);
    EXPECT_LT(spans[1].written, spans[0].answered);
}

TEST_F(SendLoopTest, TwoLoopsShareTheQueueAndNeverSendTheSameRow) {
    for (int n : {1, 2}) sim(n).setAnswerDelayMs(40);
    QSet<QString> texts;
    for (int i = 0; i < 8; ++i) {
        texts.insert(QStringLiteral("message %1").arg(i));
        queue(QStringLiteral("07220000%1").arg(i, 2, 10, QLatin1Char('0')),
              QStringLiteral("message %1").arg(i));
    }
    for (int n : {1, 2}) {
        QObject::connect(&modems[n - 1].sendTimer, &QTimer::timeout, [this, n] { loop(n).tick(); });
        modems[n - 1].sendTimer.start(10);
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return store.select(QStringLiteral("WHERE C7n <> 2")).isEmpty() ||
                   sim(1).sent().size() + sim(2).sent().size() > 8;
        },
        60000));
    QStringList sent;
    for (int n : {1, 2})
        for (const SentMessage& m : sim(n).sent()) sent << m.text;
    EXPECT_EQ(sent.size(), 8);
    EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()), texts);
    EXPECT_FALSE(sim(1).sent().isEmpty());
    EXPECT_FALSE(sim(2).sent().isEmpty());
    // Each row names the modem that sent it.
    for (const MessageRow& r : store.select()) {
        ASSERT_TRUE(r.c12 == 1 || r.c12 == 2);
        bool found = false;
        for (const SentMessage& m : sim(r.c12).sent()) found = found || m.text == r.c8;
        EXPECT_TRUE(found) << r.c8.toStdString();
    }
}

// The idle wait is long: only the wake can explain a send within it, and the
// tick that sends comes straight after the wake, not a second later.
TEST_F(SendLoopTest, ARowQueuedWhileTheLoopSleepsGoesOutOnTheWake) {
    QList<int> waits;
    driveByTimer(1, waits);
    serve(1);
    ASSERT_EQ(modems[0].sendTimer.interval(), SendLoop::kIdleMs);
    ASSERT_TRUE(modems[0].sendTimer.isActive());

    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("woken"));
    loop(1).wake(false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return row(key).c7n == state::SmsSent; }, SendLoop::kIdleMs / 2));
    ASSERT_FALSE(waits.isEmpty());
    EXPECT_EQ(waits.first(), 0);
}

// After a failed try, rows arriving one by one do not each cut the back-off
// short to a new try at once; the operator asking for a row does.
TEST_F(SendLoopTest, AWakeAfterAFailedTryKeepsABreathUnlessTheOperatorAsks) {
    sim(1).setSubmitError(38);
    queue(QStringLiteral("0722123456"), QStringLiteral("refused"));
    serve(1);
    ASSERT_EQ(modems[0].sendTimer.interval(), SendLoop::kBackOffMs);
    loop(1).wake(false);
    EXPECT_EQ(modems[0].sendTimer.interval(), SendLoop::kBusyMs);
    loop(1).wake(true);
    EXPECT_EQ(modems[0].sendTimer.interval(), 0);
}

// Rows that wait go out one after the other, each started by the end of the
// one before; a minimum gap set for the site is kept between the starts of
// two messages (longer than one message takes here, or it would show
// nothing). Each message costs two commits: its claim with its in-flight
// mark, and its outcome.
TEST_F(SendLoopTest, WaitingRowsGoOutBackToBackOrTheMinimumGapApartInTwoCommitsEach) {
    const QString gapKey = QStringLiteral("Minimum gap between messages (ms)");
    QElapsedTimer clock;
    clock.start();
    TransactionWatch watch(store.db());
    QList<qint64> claimedAt;
    int commits = 0;
    watch.committed = [&] {
        ++commits;
        QSqlQuery q(store.db());
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM SendsInFlight WHERE Active = 1")) &&
            q.next() && q.value(0).toInt() > 0)
            claimedAt << clock.nsecsElapsed();
    };
    QList<int> waits;
    driveByTimer(1, waits);
    constexpr int kRows = 5;
    for (const int gap : {0, 1200}) {
        SCOPED_TRACE(gap);
        settings.set(gapKey, gap);
        for (int i = 0; i < kRows; ++i)
            queue(QStringLiteral("072212345%1").arg(i), QStringLiteral("row %1").arg(i));
        const qsizetype sentBefore = sim(1).sent().size();
        waits.clear();
        claimedAt.clear();
        commits = 0;
        modems[0].sendTimer.start(0);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return store.select(QStringLiteral("WHERE C7n = %1").arg(state::SmsQueued))
                    .isEmpty();
            },
            60000));
        EXPECT_EQ(sim(1).sent().size() - sentBefore, kRows);
        EXPECT_EQ(commits, 2 * kRows);
        ASSERT_EQ(claimedAt.size(), kRows);
        if (gap == 0) {
            // Every tick that took a row was started at once by the one before.
            ASSERT_GE(waits.size(), kRows);
            EXPECT_EQ(waits.mid(0, kRows), QList<int>(kRows, 0));
        }
        for (int i = 1; i < kRows; ++i)
            EXPECT_GE(claimedAt[i] - claimedAt[i - 1], qint64(gap) * 1000000) << i;
        modems[0].sendTimer.stop();
    }
}

TEST_F(SendLoopTest, MailRowsGoOutThroughTheLoopsOwnConnection) {
    const QString user = QStringLiteral("gateway@velmora.test"), password = QStringLiteral("pw");
    TestCa ca;
    ASSERT_TRUE(ca.make());
    SmtpTestServer server;
    ASSERT_TRUE(server.start(ca, user, password));
    const MailAccount account = server.account();
    const auto mailRow = [&] {
        return queue(QStringLiteral("desk@example.org"), QStringLiteral("Unit 7 on its way"), 0, 0,
                     state::MailQueued);
    };

    // Mail switched off: failed at once, untried, saying what is to be set up.
    const QString off = mailRow();
    modems[1].mail.configure(account);
    serve(2);
    EXPECT_EQ(row(off).c7n, state::MailFailed);
    EXPECT_EQ(row(off).c9, 0);
    EXPECT_EQ(row(off).c5, t("ID0604"));

    settings.set(QStringLiteral("MessageMail"), true);
    // An SMS-queued row with an address goes by mail as well: the address decides.
    const QString sent =
        queue(QStringLiteral("desk@example.org"), QStringLiteral("Unit 7 on its way"));
    serve(2);
    EXPECT_EQ(row(sent).c7n, state::MailSent);
    EXPECT_EQ(row(sent).c7, t("ID0393"));
    ASSERT_EQ(server.mails().size(), 1);
    EXPECT_EQ(server.mails()[0].to, QStringList{QStringLiteral("desk@example.org")});
    EXPECT_TRUE(server.mails()[0].data.contains("Subject: Mesaj"));
    EXPECT_TRUE(events.lines().last().contains(t("ID0393")));
    EXPECT_TRUE(sim(2).commands().isEmpty());

    // An account without a server: failed at once, untried.
    MailAccount noHost = account;
    noHost.host.clear();
    modems[0].mail.configure(noHost);
    const QString unset = mailRow();
    serve(1);
    EXPECT_EQ(row(unset).c7n, state::MailFailed);
    EXPECT_EQ(row(unset).c9, 0);
    EXPECT_EQ(row(unset).c5, t("ID0604"));
    modems[0].mail.configure(account);

    // Server gone: three tries, then failed; the loops take turns, as either may.
    server.stop();
    const QString down = mailRow();
    for (int tick = 1; tick <= 3; ++tick) {
        const int n = tick == 2 ? 2 : 1;
        serve(n);
        EXPECT_EQ(row(down).c9, tick);
        EXPECT_EQ(row(down).c5, t("ID0209") + QStringLiteral(" %1").arg(tick));
        EXPECT_EQ(row(down).c12, 0);
        EXPECT_EQ(row(down).c7n, tick < 3 ? state::MailQueued : state::MailFailed);
        // Modem 1 names the mail first, modem 2 the failure.
        const QString head = n == 1 ? t("ID0410") + QStringLiteral(" ") + t("ID0208")
                                    : t("ID0208") + QStringLiteral(" ") + t("ID0410");
        EXPECT_TRUE(events.lines().last().startsWith(head)) << events.lines().last().toStdString();
    }
    EXPECT_TRUE(unlabelledEventSeen("ID0199"));
    EXPECT_FALSE(unlabelledEventSeen("ID0208"));
    // A recipient that would break the mail's headers is a failed mail, not a failed server.
    const QString unsafe = queue(QStringLiteral("desk@example.org\r\nBcc: all@example.org"),
                                 QStringLiteral("x"), 0, 0, state::MailQueued);
    serve(2);
    EXPECT_EQ(row(unsafe).c9, 1);
    EXPECT_TRUE(unlabelledEventSeen("ID0208"));
}

// A scheduled job with "E-mail" ticked, to a contact with an address, while
// no mail account is set up: the e-mail fails, and its row says why.
TEST_F(SendLoopTest, AScheduledMailWithNoAccountFailsSayingWhatToSetUp) {
    ContactStore contacts(store.db());
    ASSERT_TRUE(contacts.StartApp());
    Contact ana;
    ana.phone = QStringLiteral("0722000001");
    ana.name = QStringLiteral("Ana");
    ana.address = QStringLiteral("ana@example.org");
    ana.category = QStringLiteral("Night");
    ASSERT_TRUE(contacts.insert(ana, keys));
    ContactSender sender(contacts, store, texts, translator, events);
    Scheduler scheduler(store.db());
    scheduler.send = [&](const ScheduledSend& s) {
        return sender.Trimitemesaje(s.destination, s.text, s.mail, s.sms,
                                    texts.text(QStringLiteral("ID0359")), QStringLiteral("Chief"));
    };
    QSqlQuery q(store.db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO Schedule (C0, C1, C2, C3, C4, C5, C6, C8, C9, C11, C12, CNP) VALUES "
        "('####', '##', '##', '##', '##', 0, 'Night', 'Shift at [N]', 0, 0, 1, 'J')")));
    ASSERT_TRUE(scheduler.ExecutaJob(QStringLiteral("J")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sender.running() == 0; }, 10000));
    const QList<MessageRow> queued = store.select();
    ASSERT_EQ(queued.size(), 1);
    ASSERT_EQ(queued[0].c7n, state::MailQueued);

    serve(1);
    const MessageRow failed = row(queued[0].cnp);
    EXPECT_EQ(failed.c7n, state::MailFailed);
    EXPECT_EQ(failed.c7, t("ID0392"));
    EXPECT_EQ(failed.c5, t("ID0604"));
}

}  // namespace

// Whatever a sender puts into a text or a destination, the modem gets exactly
// one submission per sent row and nothing else: no second Ctrl-Z, no ESC and
// no unchecked destination reaches the line. Random rows with a fixed seed,
// every control byte among their characters.
TEST_F(SendLoopTest, NothingASenderWritesReachesTheModemAsACommand) {
    QRandomGenerator random(20261216);
    const QString tails[] = {QStringLiteral("\",145\x1a"
                                            "ATD0900999888;"),
                             QStringLiteral("\x1b"
                                            "ATD0900123456;"),
                             QStringLiteral("\"\r\nAT+CMGD=1"), QStringLiteral("\x1a"), QString()};
    const auto randomText = [&] {
        QString t;
        const int length = int(random.bounded(1, 60));
        for (int i = 0; i < length; ++i) {
            switch (random.bounded(4)) {
                case 0:
                    t += QChar(char16_t(random.bounded(0x20)));  // control bytes
                    break;
                case 1:
                    t += QStringLiteral(
                        "AT+CMGS=\"0900\"\x1a"
                        "ATD1;Ξ€");  // injections
                    break;
                case 2:
                    t += QChar(char16_t(random.bounded(0x20, 0x100)));
                    break;
                default:
                    t += QChar(char16_t(random.bounded(0x100, 0xD800)));
            }
        }
        return t;
    };
    int shouldGo = 0, tooLong = 0;
    QStringList keys;
    for (int i = 0; i < 24; ++i) {
        QString destination = QString::number(random.bounded(100000000, 999999999));
        switch (random.bounded(4)) {
            case 0:  // past what an address holds, digits only
                destination = QString(int(random.bounded(21, 70)), QLatin1Char('7'));
                ++tooLong;
                break;
            case 1:  // a long run of digits hiding a command behind it
                destination = QString(50, QLatin1Char('0')) + tails[random.bounded(5)];
                if (destination.size() > 50) break;
                ++tooLong;
                break;
            default:
                ++shouldGo;
        }
        keys << queue(destination, randomText());
    }
    for (int i = 0; i < 2 * keys.size(); ++i) serve(1);

    static const QRegularExpression allowed(
        QStringLiteral("^(AT "
                       "E0|AT\\+CMGF\\?|AT\\+CMEE=1|AT\\+CSCS=\"(GSM|HEX|UCS2)\"|AT\\+CSMP=(17|49),"
                       "167,0,(0|8|16|24)|"
                       "AT\\+CNMI=0,1,0,[02],1|AT\\+CMGF=1|AT\\+CMGS=\"[0-9#*]{1,20}\")$"));
    for (const QString& command : sim(1).commands())
        EXPECT_TRUE(allowed.match(command).hasMatch()) << command.toStdString();
    int sent = 0, refused = 0;
    for (const QString& key : keys) {
        const MessageRow r = row(key);
        sent += r.c7n == state::SmsSent;
        refused += r.c7n == state::SmsFailed && r.c5 == t("ID0503");
    }
    EXPECT_EQ(sent, shouldGo);
    EXPECT_EQ(refused, tooLong);
    EXPECT_EQ(sim(1).sent().size(), shouldGo);
    EXPECT_EQ(commandsLike(1, QStringLiteral("AT+CMGS")), shouldGo);
}

// The row is marked as on its way out before its text is written, and the
// mark goes with the outcome. After a crash, a marked row goes out again once,
// noted; marked a second time, it is held back rather than risk a third copy.
TEST_F(SendLoopTest, ARowCaughtInFlightByACrashIsSentAgainAtMostOnce) {
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("in flight"));
    bool markedBeforeText = false;
    QObject::connect(&sim(1), &ModemSimulator::commandReceived, &sim(1), [&](const QString& line) {
        if (line.startsWith(QLatin1String("AT+CMGS"))) markedBeforeText = claims.isInFlight(key);
    });
    serve(1);
    EXPECT_TRUE(markedBeforeText);
    EXPECT_FALSE(claims.isInFlight(key));
    EXPECT_EQ(row(key).c7n, state::SmsSent);

    // A crash after the mark: the outcome never reached the disk.
    const QString caught = queue(QStringLiteral("0722123456"), QStringLiteral("caught"), 0, 1);
    ASSERT_TRUE(claims.markInFlight(caught, 1));
    const SendClaims::Recovery first = claims.recover();
    EXPECT_EQ(first.resent, 1);
    EXPECT_EQ(row(caught).c5, t("ID0504"));
    EXPECT_EQ(row(caught).c12, 0);
    EXPECT_EQ(row(caught).c7n, state::SmsQueued);
    // Restarting again before it was taken changes nothing.
    EXPECT_EQ(claims.recover().resent, 0);

    // The resend is caught by a crash as well: it is not sent a third time.
    ASSERT_TRUE(claims.markInFlight(caught, 2));
    const SendClaims::Recovery second = claims.recover();
    EXPECT_EQ(second.withheld, 1);
    EXPECT_EQ(row(caught).c7n, state::SmsFailed);
    EXPECT_EQ(row(caught).c5, t("ID0505"));
    EXPECT_FALSE(claims.isInFlight(caught));

    // A resend that gets through leaves no mark behind.
    const QString once = queue(QStringLiteral("0722123456"), QStringLiteral("once"));
    ASSERT_TRUE(claims.markInFlight(once, 1));
    claims.recover();
    serve(1);
    EXPECT_EQ(row(once).c7n, state::SmsSent);
    EXPECT_EQ(row(once).c5, t("ID0504"));
    EXPECT_FALSE(claims.isInFlight(once));
}

// Claims never strand a row: a modem switched off lets its claimed rows go, a
// restart lets every claim go, and "process" clears the claim of the rows it
// queues again.
TEST_F(SendLoopTest, ClaimedRowsAreReleasedWhenTheirModemCannotSendThem) {
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("stranded"), 0, 2);
    serve(1);
    EXPECT_EQ(row(key).c7n, state::SmsQueued);  // modem 1 leaves modem 2's row alone
    settings.set(QStringLiteral("Modem GSM2"), false);
    serve(2);
    EXPECT_EQ(row(key).c12, 0);
    serve(1);
    EXPECT_EQ(row(key).c7n, state::SmsSent);

    const QString claimed = queue(QStringLiteral("0722123456"), QStringLiteral("claimed"), 0, 2);
    const QString finished =
        queue(QStringLiteral("0722123456"), QStringLiteral("done"), 0, 2, state::SmsSent);
    claims.recover();
    EXPECT_EQ(row(claimed).c12, 0);
    EXPECT_EQ(row(finished).c12, 2);  // a finished row keeps the modem that sent it
}

// An outcome whose commit fails is kept, and the connection is left with no
// transaction open, so the next write is a real one.
TEST_F(SendLoopTest, AnOutcomeWhoseCommitFailsLeavesNoTransactionOpen) {
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("refused at commit"));
    QSqlDatabase& db = store.db();
    refuseCommitsWhen(db, QStringLiteral("Messages"),
                      QStringLiteral("NEW.C7n = %1").arg(state::SmsSent), QStringLiteral("UPDATE"));
    serve(1);
    EXPECT_EQ(sim(1).sent().size(), 1);
    ASSERT_TRUE(loop(1).holdsUnwrittenOutcome());
    expectConnectionUsable(db);
    serve(1);
    EXPECT_TRUE(loop(1).holdsUnwrittenOutcome()) << "still refused: still kept";
    stopRefusingCommits(db, QStringLiteral("Messages"));
    serve(1);
    EXPECT_FALSE(loop(1).holdsUnwrittenOutcome());
    EXPECT_EQ(row(key).c7n, state::SmsSent);
    EXPECT_EQ(sim(1).sent().size(), 1);
    expectConnectionUsable(db);
}

// A disk that runs full: the program neither loses nor repeats a message.
struct SendLoopFullDiskTest : SmallDisk, SendLoopTest {
    SendLoopFullDiskTest() : SmallDisk(8 * 1024 * 1024), SendLoopTest(SmallDisk::folder()) {}
    void SetUp() override {
        if (!mounted()) GTEST_SKIP() << why().toStdString();
        SendLoopTest::SetUp();
    }
};

TEST_F(SendLoopFullDiskTest, AClaimThatCannotBeWrittenSendsNothing) {
    const QString key = queue(QStringLiteral("0722123456"), QStringLiteral("waits for space"));
    events.clear();
    ASSERT_TRUE(fill(home.db.db()));
    serve(1);
    serve(1);
    EXPECT_EQ(commandsLike(1, QStringLiteral("AT+CMGS")), 0);
    EXPECT_EQ(row(key).c12, 0);
    EXPECT_EQ(modems[0].sendTimer.interval(), SendLoop::kBackOffMs);
    EXPECT_EQ(events.lines().filter(t("ID0501")).size(), 1);

    free();
    serve(1);
    EXPECT_EQ(row(key).c7n, state::SmsSent);
    EXPECT_EQ(sim(1).sent().size(), 1);
    EXPECT_EQ(events.lines().filter(t("ID0502")).size(), 1);
}

TEST_F(SendLoopFullDiskTest, AnOutcomeThatCannotBeWrittenIsKeptAndNoRowIsTakenUntilItIs) {
    const QString first = queue(QStringLiteral("0722123456"), QStringLiteral("first"));
    const QString second = queue(QStringLiteral("0722123456"), QStringLiteral("second"));
    sim(1).setNextReference(42);
    // The disk runs full while the modem takes the first text.
    QObject::connect(&sim(1), &ModemSimulator::commandReceived, &sim(1), [&](const QString& line) {
        if (line.startsWith(QLatin1String("AT+CMGS")) && sim(1).sent().isEmpty())
            fill(home.db.db());
    });
    serve(1);
    EXPECT_EQ(sim(1).sent().size(), 1);
    ASSERT_TRUE(loop(1).holdsUnwrittenOutcome());
    EXPECT_EQ(row(first).c7n, state::SmsQueued);  // on disk it still looks unsent

    for (int i = 0; i < 3; ++i) serve(1);
    EXPECT_EQ(sim(1).sent().size(), 1);  // neither the first again nor the second
    EXPECT_EQ(commandsLike(1, QStringLiteral("AT+CMGS")), 1);
    EXPECT_EQ(events.lines().filter(t("ID0501")).size(), 1);

    free();
    serve(1);
    EXPECT_FALSE(loop(1).holdsUnwrittenOutcome());
    EXPECT_EQ(row(first).c7n, state::SmsSent);
    EXPECT_EQ(row(first).c10, QStringLiteral("42"));
    EXPECT_FALSE(claims.isInFlight(first));
    serve(1);
    EXPECT_EQ(row(second).c7n, state::SmsSent);
    EXPECT_EQ(sim(1).sent().size(), 2);
}
