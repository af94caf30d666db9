#pragma once

#include <QElapsedTimer>
#include <QMetaObject>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

#include "core/Task.h"
#include "modem/AtResponse.h"
#include "modem/ModemEvents.h"
#include "modem/SmsDialogue.h"
#include "store/MessageRow.h"
#include "store/SendClaims.h"

class CurrentSettings;
class EventLog;
class MessageStore;
class MessageTexts;
class MessageView;
class ModemPort;
class QTimer;
class ShutdownFlag;
class SmtpConnection;
class Translator;
struct SmsLimits;

// One modem's send loop: on each tick of its timer it takes at most one
// queued row and sends it, by SMS through its modem or by e-mail through its
// own mail connection, and writes the outcome into the row. The two loops
// share the queue through the row's modem column (C12) and nothing else;
// both are instances of this class, their differences are fields of Twin.
//
// A tick is a coroutine: it waits for the modem's answers and the mail
// server without blocking, so the window and the other loop run meanwhile.
// The timer stays stopped while a tick runs and starts again when it ends:
// at once after a message went out (the modem sets the pace, unless the
// "Minimum gap between messages (ms)" asks for more), and long only while
// nothing waits, since a new row wakes the loop.
class SendLoop {
public:
    // Where modem 1 and modem 2 behave differently.
    struct Twin {
        int number = 1;
        QString enableKey;      // "Modem GSM1"
        QString openFailureId;  // event text when the port cannot be opened
        bool emptyTextFirst;    // the empty-text test comes before "AT+CMGF=1"
        bool mailLabelFirst;    // mail failure events begin "[E-mail]" (else its text)
        static Twin modem(int number);
    };

    struct Links {
        QTimer& timer;      // Timer51 / Timer52
        MessageView& view;  // TB51 / TB52
        MessageStore& store;
        SendClaims& claims;
        ModemPort& modem;
        SmtpConnection& mail;  // Mailw1 / Mailw2
        const CurrentSettings& settings;
        const SmsLimits& limits;
        const MessageTexts& texts;
        const Translator& translator;
        EventLog& events;
        const ShutdownFlag& closing;
    };

    // Intervals of the timer: the least wait after a failed try when a new row
    // comes (and while the loop may not run), after a failed try, while the
    // queue holds nothing for this loop. While rows are found the next tick
    // starts at once, or when the minimum gap since this one's start is over.
    static constexpr int kBusyMs = 1000;
    static constexpr int kBackOffMs = 5000;
    static constexpr int kIdleMs = 10000;
    // While the modem cannot be opened or does not answer, the wait between
    // ticks doubles from kBackOffMs up to this.
    static constexpr int kUnreachableMaxMs = 60000;
    static constexpr int kSmsTriesUntilFailed = 6;
    static constexpr int kMailTriesUntilFailed = 3;

    SendLoop(const Twin& twin, const Links& links);
    ~SendLoop();
    SendLoop(const SendLoop&) = delete;
    SendLoop& operator=(const SendLoop&) = delete;

    // The main window's run switch and bulk-operation flag: the loop ticks
    // only while this says yes.
    std::function<bool()> mayRun = [] { return true; };
    // Called after every row written, so that the grid shows it.
    std::function<void()> rowWritten = [] {};
    // How long the modem's answers are awaited (tests shorten it).
    SmsDialogue::Patience& patience() { return dialogue_.patience; }

    // One tick (Timer51Timer / Timer52Timer): starts it; it ends on its own.
    void tick();
    bool working() const { return task_.running(); }
    // A row was queued: tick at once (or when the minimum gap is over). A loop
    // backing off after a failed try waits a second still, unless
    // evenWhenBusy (the operator asked for the row).
    void wake(bool evenWhenBusy);
    const Twin& twin() const { return twin_; }

    // An outcome the loop could not write yet: no row is taken until it is.
    bool holdsUnwrittenOutcome() const { return !pending_.empty(); }
    // Whether the modem failed to open or answer on its last dialogue.
    bool modemUnreachable() const { return unreachable_; }
    // A text went out and the network's answer may still come: it is not
    // submitted again until that answer, or another, has come.
    bool awaitingAnswer() const { return awaiting_.has_value(); }

private:
    // How a tick ended; it sets the wait until the next one.
    enum class Tick { Idle, Served, ModemBusy, Failed, Unreachable, StorageTrouble };

    // What a finished try does to its row, written with the row's in-flight
    // mark settled in one transaction; announce runs once it is written.
    struct Outcome {
        QString key;
        std::function<void(MessageRow&)> apply;
        std::function<void(const MessageRow&)> announce;
        // The text may have gone out: a row queued again waits for its one resend.
        bool mayHaveGoneOut = false;
    };

    Task<Tick> runTick();
    void tickEnded();
    Task<Tick> serveOne();
    Task<Tick> settleAwaiting();
    Task<Tick> sendMail(MessageRow row);
    Task<Tick> sendSms(MessageRow row);
    Tick failAtOnce(const MessageRow& row, const QString& noteId);
    Tick mailNotSetUp(const MessageRow& row);
    Tick finish(Outcome outcome, Tick result);
    bool writePending();
    int intervalAfter(Tick result);
    // How long until the next message may start, by the minimum gap.
    int gapLeft() const;
    // Claims the row for this loop and, in the same transaction, marks it in
    // flight when it is to be sent now: one commit where there were two.
    SendClaims::Take claim(MessageRow& row, bool markInFlight);
    // How the tick ends when the claim did not make the row this loop's.
    static std::optional<Tick> unclaimed(SendClaims::Take take);
    void storageFailed();
    void storageWorks();
    void modemAnswered();
    void modemCameBack();
    void lateAnswer(const AtReply& reply);

    void release();
    Outcome smsOutcome(const QString& key, const SmsAttempt& a);
    Outcome unknownOutcome(const QString& key);
    QString text(const char* id) const;

    Twin twin_;
    Links l_;
    ModemEvents events_;
    SmsDialogue dialogue_;
    Task<Tick> task_;
    QElapsedTimer lastStart_;  // when the last message was taken to be sent
    // Written in order; nothing else is taken until they are.
    std::deque<Outcome> pending_;
    // The row whose text went out with no answer yet.
    std::optional<QString> awaiting_;
    bool storageTrouble_ = false;
    bool unreachable_ = false;
    int unreachableMs_ = kBackOffMs;
    bool enabled_ = true;                  // the enabling option as the last tick saw it
    bool backingOff_ = false;              // the last tick failed
    bool holdsTurn_ = false;               // this loop's work holds the modem
    QMetaObject::Connection lateAnswers_;  // the port's late submission answers
    QMetaObject::Connection modemBack_;    // the port's device came back
};
