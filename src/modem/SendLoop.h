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

private:
    // Each returns whether the try failed.
    bool serveOne();
    bool sendMail(const MessageRow& row);
    bool sendSms(const MessageRow& row);

    struct Attempt {
        bool failed = false;
        std::optional<QString> reference;  // from "+CMGS:", possibly empty
        QString errorText;                 // "; " and the text of a "+CMS ERROR" code
    };
    void dialogue(const MessageRow& row, Attempt& a);
    void submit(const QString& destination, const QByteArray& body, bool wide, const QString& text,
                Attempt& a);
    void readAnswer(Attempt& a);
    void release();
    void writeSmsOutcome(const QString& key, const Attempt& a);
    bool post(MessageRow& row);
    QString text(const char* id) const;

    Twin twin_;
    Links l_;
    ModemEvents events_;
};
