#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "modem/AtResponse.h"
#include "modem/ModemEvents.h"
#include "store/MessageRow.h"

class CurrentSettings;
class EventLog;
class MessageStore;
class MessageTexts;
class MessageView;
class ModemPort;
class QTimer;
class SendClaims;
class ShutdownFlag;
class SmtpConnection;
class Translator;
struct SmsLimits;

// One modem's send loop: on each tick of its timer it takes at most one
// queued row and sends it, by SMS through its modem or by e-mail through its
// own mail connection, and writes the outcome into the row. The two loops
// share the queue through the row's modem column (C12) and nothing else;
// both are instances of this class, their differences are fields of Twin.
class SendLoop {
public:
    // Where modem 1 and modem 2 behave differently.
    struct Twin {
        int number = 1;
        QString enableKey;      // "Modem GSM1"
        QString openFailureId;  // event text when the port cannot be opened
        bool emptyTextFirst;    // the empty-text test comes before "AT+CMGF=1"
        int widePauseMs;        // pause after a wide (UCS2) body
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

    // Intervals of the timer: while rows are found, after a failed try, while
    // the queue holds nothing for this loop.
    static constexpr int kBusyMs = 1000;
    static constexpr int kBackOffMs = 5000;
    static constexpr int kIdleMs = 10000;
    // While the modem cannot be opened or does not answer, the wait between
    // ticks doubles from kBackOffMs up to this.
    static constexpr int kUnreachableMaxMs = 60000;
    static constexpr int kPromptTries = 10;
    static constexpr int kSubmissions = 3;
    static constexpr int kSmsTriesUntilFailed = 6;
    static constexpr int kMailTriesUntilFailed = 3;

    SendLoop(const Twin& twin, const Links& links);

    // The main window's run switch and bulk-operation flag: the loop ticks
    // only while this says yes.
    std::function<bool()> mayRun = [] { return true; };
    // Called after every row written, so that the grid shows it.
    std::function<void()> rowWritten = [] {};
    // How long the network's answer to a body is awaited (tests shorten it).
    std::function<int(const QString& text)> answerWaitMs = DurataAsteptare;

    // One tick (Timer51Timer / Timer52Timer).
    void tick();
    // A row was queued: tick within a second. Unless evenWhenBusy, a loop
    // already working at that pace keeps its countdown.
    void wake(bool evenWhenBusy);
    const Twin& twin() const { return twin_; }

    // An outcome the loop could not write yet: no row is taken until it is.
    bool holdsUnwrittenOutcome() const { return pending_.has_value(); }
    // Whether the modem failed to open or answer on its last dialogue.
    bool modemUnreachable() const { return unreachable_; }

private:
    // How a tick ended; it sets the wait until the next one.
    enum class Tick { Idle, Served, Failed, Unreachable, StorageTrouble };

    struct Attempt {
        bool failed = false;
        bool notMarked = false;  // the in-flight mark could not be written: nothing went out
        QString unreachableId =
            QStringLiteral("ID0194");  // why the modem took no part, if it did not
        // The port opened and the modem answered.
        bool modemTookPart() const { return unreachableId.isEmpty(); }
        std::optional<QString> reference;  // from "+CMGS:", possibly empty
        QString errorText;                 // "; " and the text of a "+CMS ERROR" code
    };

    // What a finished try does to its row, written with the row's in-flight
    // mark removed in one transaction; announce runs once it is written.
    struct Outcome {
        QString key;
        std::function<void(MessageRow&)> apply;
        std::function<void(const MessageRow&)> announce;
    };

    Tick serveOne();
    Tick sendMail(const MessageRow& row);
    Tick sendSms(const MessageRow& row);
    Tick failAtOnce(const MessageRow& row, const QString& noteId);
    Tick finish(Outcome outcome, Tick result);
    bool writePending();
    int intervalAfter(Tick result);
    void storageFailed();
    void storageWorks();
    void modemAnswered();

    void dialogue(const MessageRow& row, Attempt& a);
    void submit(const QByteArray& command, const QByteArray& body, bool wide, const QString& text,
                Attempt& a);
    void readAnswer(Attempt& a);
    void release();
    Outcome smsOutcome(const QString& key, const Attempt& a);
    bool post(MessageRow& row);
    QString text(const char* id) const;

    Twin twin_;
    Links l_;
    ModemEvents events_;
    std::optional<Outcome> pending_;
    bool storageTrouble_ = false;
    bool unreachable_ = false;
    int unreachableMs_ = kBackOffMs;
    bool enabled_ = true;  // the enabling option as the last tick saw it
};
