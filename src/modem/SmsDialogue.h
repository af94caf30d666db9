#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/Task.h"
#include "modem/AtResponse.h"
#include "sms/SmsText.h"
#include "store/MessageRow.h"

class ModemEvents;
class ModemPort;

// How one SMS dialogue with a modem ended.
struct SmsAttempt {
    bool failed = true;
    // The in-flight mark could not be written: nothing went out.
    bool notMarked = false;
    // The in-flight mark was written (the text may have gone out only if bodyWritten).
    bool marked = false;
    // The program began closing: the dialogue stopped where it was.
    bool closing = false;
    // The text was written to the modem: it may have gone out.
    bool bodyWritten = false;
    // The body went out and its answer did not come in time: it may still come.
    bool answerMayCome = false;
    // The body went out and no answer will say whether it was sent (the line
    // went, or the modem answered something else instead): it may have been.
    bool fateUnknown = false;
    // Why the modem took no part, if it did not (an event text).
    QString unreachableId = QStringLiteral("ID0194");
    bool modemTookPart() const { return unreachableId.isEmpty(); }
    std::optional<QString> reference;  // from "+CMGS:", possibly empty
    std::optional<QString> cmsError;   // the number of a "+CMS ERROR"

    // What an answer to a body says: sent on "OK" or a reference, failed on
    // a result code, unknown when no result came.
    void readAnswer(const AtReply& answer);
};

// The text-mode AT dialogue that submits one SMS on one modem: set-up, the
// prompt, the body and its answer. Each command waits for its own answer;
// nothing waits for a fixed time. The set-up goes out whole only to a modem
// not known to hold it: in the steady state a message is its submission
// command and its body.
class SmsDialogue {
public:
    struct Options {
        int encodingType = 0;  // "Message CDS"
        bool confirmDelivery = true;
        QString openFailureId;  // the event when the port cannot be opened
        bool emptyTextFirst = false;
    };
    // How long each kind of answer is awaited. A real modem answers a command
    // in well under a second; these leave room for slow ones.
    struct Patience {
        int commandMs = 5000;
        int promptMs = 5000;
        std::function<int(const QString& text)> answerMs = DurataAsteptare;
    };

    static constexpr int kEchoOffTries = 4;
    static constexpr int kPromptTries = 10;
    static constexpr int kSubmissions = 3;

    SmsDialogue(ModemPort& port, ModemEvents& events, const SmsLimits& limits)
        : port_(port), events_(events), limits_(limits) {}

    Patience patience;

    // Runs the dialogue for row. markInFlight is called just before the text
    // may first go out; when it returns false nothing is sent.
    Task<SmsAttempt> run(MessageRow row, Options options, std::function<bool()> markInFlight);

private:
    // Coroutines take their arguments by value: they outlive the caller's expression.
    Task<bool> setUp(QString text, SmsSubmission sms, Options o, SmsAttempt& a);
    Task<bool> setting(QByteArray command, SmsAttempt& a);
    // A set-up command whose refusal is only reported (refusedId, when given):
    // the submission may work all the same. Nothing is sent once closing.
    Task<bool> optionalSetting(QByteArray command, const char* refusedId, SmsAttempt& a);
    Task<AtReply::End> prompt(QByteArray command, int tries = kPromptTries);
    void event(const char* id);

    ModemPort& port_;
    ModemEvents& events_;
    const SmsLimits& limits_;
};
