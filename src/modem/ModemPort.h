#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <coroutine>
#include <deque>
#include <functional>
#include <optional>

#include "core/Task.h"
#include "modem/AtResponse.h"
#include "modem/AtTranscript.h"
#include "modem/KnownSetup.h"
#include "modem/SerialLine.h"

class ShutdownFlag;

// One GSM modem's line and the only owner of its port. A command is written,
// and its own answer, read line by line, is delivered through the event loop
// when it comes: nothing here waits, so both modems and the window go on
// while a modem thinks. Work on the modem (a send dialogue, a poll, a read)
// takes its turn, one piece at a time, in the order it asked. Modem 1 and
// modem 2 are two instances.
//
// Keeping in step: every command gets exactly one result, in order. When a
// wait ends without its result (a time-out, the port just opened), the next
// command is preceded by a question whose answer only it can give
// ("AT+CMGF?" answered "+CMGF: n"); whatever results come before that answer
// belong to earlier commands and end nobody's wait. Some modems answer that
// question with a bare "OK" or "ERROR"; for them the line counts as in step
// once it has been quiet for a moment and a plain "AT" then gets an "OK" with
// nothing before it.
class ModemPort : public QObject {
    Q_OBJECT
public:
    // What ends the wait of a command besides a result code.
    enum class Expect {
        Result,
        Prompt,      // AT+CMGS=: the "> " prompt also ends it
        Submission,  // a message body: its answer may still come after the wait
        // AT+CMGL: a message's text follows its header and may be anything,
        // even "OK"; the wait is for the modem falling silent that long.
        Listing,
    };

    // A line that never ends is junk: it is dropped rather than kept growing.
    static constexpr qsizetype kLineCap = 64 * 1024;
    // Far above the largest listing a SIM can hold.
    static constexpr qsizetype kAnswerCap = 4 * 1024 * 1024;
    // For the question that brings the line back in step.
    static constexpr int kStepCheckMs = 5000;
    static constexpr char kStepCheck[] = "AT+CMGF?\r";
    // For modems that do not answer the question: the silence after which
    // nothing more is coming from earlier commands, and the plain command
    // whose "OK" then shows the line in step.
    static constexpr int kQuietMs = 500;
    static constexpr char kPing[] = "AT\r";

    struct Links {
        QTimer& sendTimer;  // its interval tells whether the send loop is idle
        QTimer& pollTimer;  // the receive poller, hurried by new-message reports
        QTimer& idleTimer;  // closes the port a while after its last use
        const ShutdownFlag& closing;
    };

    ModemPort(int number, const Links& links, QObject* parent = nullptr);

    int number() const { return number_; }
    // Identifier of the first piece of every event line about this modem.
    QString eventLabelId() const;
    SerialLine& line() { return line_; }

    // Some work holds the modem: engines that would rather not wait skip it.
    bool inUse = false;
    // How long the question that brings the line back in step is awaited.
    int stepCheckMs = kStepCheckMs;
    int quietMs = kQuietMs;

    // For a coroutine: co_await port.turn(owner) resumes once no other work
    // holds the modem, and holds it until endTurn().
    auto turn(const void* owner) {
        struct Awaiter {
            ModemPort& port;
            const void* owner;
            bool await_ready() const noexcept { return !port.inUse; }
            void await_suspend(std::coroutine_handle<> h) { port.waiting_.push_back({h, owner}); }
            void await_resume() noexcept { port.inUse = port.turnHeld_ = true; }
        };
        return Awaiter{*this, owner};
    }
    // Hands the modem to the next work in line, or frees it.
    void endTurn();
    // The owner is going: its work waiting in line is dropped.
    void forget(const void* owner);
    // The owner is going in the middle of its work: besides forget(), its
    // command's answer goes to nobody and its turn, if it holds one, ends.
    void leave(const void* owner, bool holdsTurn);

    // Opens the port when it is closed. False when the device cannot be opened.
    bool open();
    void close();
    bool isOpen() const { return line_.isOpen(); }

    // The device went away under the port (unplugged, switched off): a read
    // failed or the line hung up while it was open, or the device it last
    // opened is missing or refused when opened again. Whoever brings it back
    // has been told (wentAway); the engines leave the modem alone meanwhile.
    // It ends when the port opens again (cameBack).
    bool away() const { return away_; }
    // The recent exchange with this modem, for the operator.
    AtTranscript& transcript() { return transcript_; }
    const AtTranscript& transcript() const { return transcript_; }
    // Whether the modem answers: unknown until it has been asked something,
    // then what its last command showed (a result or prompt, or no answer in
    // time, a lost line or a device that does not open).
    enum class Health { Unknown, Answering, Silent };
    Health health() const { return health_; }

    // What the modem is known to hold of its set-up, shared by every piece of
    // work on it. The port forgets it whenever the modem may have lost it.
    KnownSetup& known() { return known_; }

    // Writes bytes that get no answer (ESC).
    bool write(const QByteArray& bytes);
    // Ends a text the modem may still be waiting for (from an earlier run, or
    // a prompt that came late).
    static constexpr char kEsc[] = "\x1b";

    static constexpr char kEchoOff[] = "AT E0\r";
    // The start of every dialogue: a half-finished submission is abandoned
    // and echo is turned off, asking up to `tries` times until the modem
    // answers "OK". The last answer.
    Task<AtReply> wakeUp(int tries, int timeoutMs);

    // Writes a command and calls done, from the event loop, with its own
    // answer, a time-out, a lost line or the program closing. One command at
    // a time.
    void ask(const QByteArray& command, int timeoutMs, Expect expect,
             std::function<void(AtReply)> done);
    // The same for a coroutine: AtReply r = co_await port.command(...).
    WhenCalledBack<AtReply> command(const QByteArray& command, int timeoutMs,
                                    Expect expect = Expect::Result) {
        return WhenCalledBack<AtReply>(
            [this, command, timeoutMs, expect](std::function<void(AtReply)> done) {
                ask(command, timeoutMs, expect, std::move(done));
            });
    }
    // The one waiting for an answer is gone: its answer is delivered to nobody.
    void abandon();
    bool asking() const { return pending_.has_value() || delivery_.has_value(); }
    // How much of a line the modem has begun and not ended is held.
    qsizetype unfinishedLine() const { return partial_.size(); }

    // After a dialogue or a poll: the port is closed when the "Close GSM line"
    // option asks for it, otherwise it stays open for the next dialogue.
    void finishUse(bool closeGsmLine);
    // Restarted at the start of every dialogue and poll of this modem.
    void restartIdleTimer();
    void TMRestComTimer();

Q_SIGNALS:
    // The answer to a submitted body that came after its wait had ended: a
    // result, or TimedOut when the modem has answered a later command
    // without it, or LineLost when the port closed first.
    void lateSubmissionAnswer(const AtReply& reply);
    // An unsolicited "+CMTI:" or "+CDSI:" line.
    void indication(const QString& line);
    // The port closed, by any route (the in-use flag is already cleared).
    void closed();
    // The device went away; emitted once per outage.
    void wentAway();
    // The port opened again after its device went away, on this device.
    void cameBack(const QString& device);
    // health() changed.
    void healthChanged();

private:
    struct Pending {
        QByteArray command;
        int timeoutMs;
        Expect expect;
        std::function<void(AtReply)> done;
        QStringList lines;
        qsizetype size = 0;
        bool headerSeen = false;  // a listing's first "+CMGL:" came
        bool blank = false;       // the line before was empty
    };
    struct Delivery {
        std::function<void(AtReply)> done;
        AtReply reply;
    };

    void GSMxRxChar();
    void takeLines();
    void onLine(const QString& line);
    bool listingLine(const QString& line);
    void onResult(at_response::LineKind kind, const QString& line);
    void drain();
    void transmit();
    void bringInStep();
    void notStepAnswer(AtReply reply);
    void lineFellQuiet();
    void ping();
    void backInStep();
    void timedOut();
    void finish(AtReply reply);
    void deliver(std::function<void(AtReply)> done, AtReply reply);
    void settleLateSubmission(AtReply reply);
    void announceLateSubmission(AtReply reply);
    QStringList& gathering();

    int number_;
    Links links_;
    SerialLine line_;
    QTimer timer_;
    // The line the modem has begun and not yet ended.
    QString partial_;
    // Lines since the last result, while no command waits.
    QStringList loose_;
    std::optional<Pending> pending_;
    std::optional<Delivery> delivery_;
    struct InLine {
        std::coroutine_handle<> work;
        const void* owner;
    };
    std::deque<InLine> waiting_;
    // Given the modem, not yet resumed.
    std::optional<InLine> handing_;
    // A piece of work holds the modem: only endTurn() lets it go, whatever
    // happens to the port meanwhile.
    bool turnHeld_ = false;
    // The last line ended in CR: an LF right after it ends nothing more.
    bool afterCr_ = false;
    // The last command got its own result: the next one can go straight out.
    bool inStep_ = false;
    // How the line is being brought in step ahead of the pending command.
    enum class Step {
        None,   // the command itself is on the line, or nothing waits
        Check,  // "AT+CMGF?" is on the line
        Quiet,  // waiting for the line to fall silent
        Ping,   // the plain "AT" is on the line
    };
    Step step_ = Step::None;
    bool syncing() const { return step_ != Step::None; }
    // Results the check got that were not its answer: the last may be the
    // check's own, from a modem that does not answer it with its mode.
    QList<AtReply> unclaimed_;
    // This modem answered the check without its mode: it is not asked again
    // while the port stays open.
    bool ignoresCheck_ = false;
    QTimer quiet_;
    // A body whose answer did not come in time; its answer is the next result.
    bool lateSubmission_ = false;
    KnownSetup known_;
    void lose();
    bool away_ = false;
    // The device last opened: when it fails to open again it has gone away,
    // where a device never opened (a setting just changed) is only wrong.
    QString lastOpened_;
    bool writeRecorded(const QByteArray& bytes, bool body);
    void setHealth(Health h);
    AtTranscript transcript_;
    Health health_ = Health::Unknown;
};
