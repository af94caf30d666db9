#include "modem/SmsDialogue.h"

#include <utility>

#include "modem/AtCommands.h"
#include "modem/ModemEvents.h"
#include "modem/ModemPort.h"
#include "sms/SmsText.h"

namespace {

bool closing(const AtReply& r) {
    return r.end == AtReply::End::Closing;
}

}  // namespace

void SmsAttempt::readAnswer(const AtReply& answer) {
    reference = answer.after(QLatin1String("+CMGS:"));
    failed = !answer.ok() && !reference;
    // The modem neither took nor refused the text: a time-out or a lost line.
    fateUnknown = failed && !answer.answered();
    if (failed) reference.reset();
    cmsError = answer.end == AtReply::End::CmsError ? answer.after(QLatin1String("+CMS ERROR:"))
                                                    : std::nullopt;
}

void SmsDialogue::event(const char* id) {
    // A device that went away makes every command fail; the port has said
    // why, and a refusal on top would blame the modem for it.
    if (port_.away()) return;
    events_.shortForm(port_.eventLabelId(), QLatin1String(id));
}

Task<SmsAttempt> SmsDialogue::run(MessageRow row, Options o, std::function<bool()> markInFlight) {
    SmsAttempt a;
    if (!port_.open()) {
        a.unreachableId = o.openFailureId;
        co_return a;
    }
    const SmsSubmission sms = prepareSubmission(row.c8, o.encodingType, o.confirmDelivery, limits_);
    port_.known().expireIfIdle();
    // A modem that answered its set-up lately and has given no reason to
    // doubt it since is not woken and set up again.
    const bool trusted = port_.known().holds(ModemPort::kEchoOff);
    if (!co_await setUp(row.c8, sms, o, a)) co_return a;

    // From here on the text may go out: a crash must not let it go out again unnoticed.
    if (!markInFlight()) {
        a.notMarked = true;
        co_return a;
    }
    a.marked = true;
    const QByteArray command = at_command::submit(row.c3);
    bool prompted = false;
    if (trusted) {
        // A modem that asks for no text may have been reset since (one back in
        // PDU mode refuses the submission) or be out of step: it gets the whole
        // set-up, and the text is asked for again, in this same try.
        const AtReply::End asked = co_await prompt(command, 1);
        if (asked == AtReply::End::Closing) {
            a.closing = true;
            co_return a;
        }
        prompted = asked == AtReply::End::Prompt;
        if (!prompted && asked != AtReply::End::LineLost) {
            port_.known().forget();
            a.unreachableId = SmsAttempt().unreachableId;
            if (!co_await setUp(row.c8, sms, o, a)) co_return a;
        }
    }
    for (int n = 0; n < kSubmissions && a.failed; ++n) {
        const AtReply::End asked =
            std::exchange(prompted, false) ? AtReply::End::Prompt : co_await prompt(command);
        if (asked == AtReply::End::Closing) {
            a.closing = true;
            co_return a;
        }
        if (asked == AtReply::End::LineLost) break;
        if (asked != AtReply::End::Prompt) {
            // Without its prompt the modem may be reading commands: a line of
            // the text would run as one. Ten unanswered requests will not be
            // answered on the eleventh either.
            event("ID0196");
            break;
        }
        a.bodyWritten = true;
        const AtReply answer = co_await port_.command(sms.body, patience.answerMs(row.c8),
                                                      ModemPort::Expect::Submission);
        if (closing(answer)) {
            a.closing = true;
            co_return a;
        }
        if (answer.end == AtReply::End::TimedOut && !answer.after(QLatin1String("+CMGS:"))) {
            // The network may still answer: the same text is not submitted again
            // until it has, or the modem has answered something else instead.
            a.answerMayCome = true;
            co_return a;
        }
        a.readAnswer(answer);
        // Nothing is submitted again when the modem may have taken the text.
        if (a.fateUnknown) break;
    }
    if (a.failed) event("ID0197");
    co_return a;
}

// Echo off, error reports, character set, parameters, indications, text mode:
// those the modem is not known to hold already. False when the dialogue ends here.
Task<bool> SmsDialogue::setUp(QString text, SmsSubmission sms, Options o, SmsAttempt& a) {
    if (!port_.known().holds(ModemPort::kEchoOff)) {
        const AtReply r = co_await port_.wakeUp(kEchoOffTries, patience.commandMs);
        a.closing = closing(r);
        if (!r.ok()) co_return false;  // unreachableId says so already
    }
    a.unreachableId.clear();

    co_await optionalSetting("AT+CMEE=1\r", "ID0345", a);
    if (o.encodingType > 0 && !sms.charsetCommand.isEmpty())
        co_await optionalSetting(sms.charsetCommand, nullptr, a);
    co_await optionalSetting(sms.parametersCommand, "ID0342", a);
    co_await optionalSetting(o.confirmDelivery ? "AT+CNMI=0,1,0,2,1\r" : "AT+CNMI=0,1,0,0,1\r",
                             o.confirmDelivery ? "ID0343" : "ID0344", a);
    if (a.closing) co_return false;

    const bool emptyText = text.trimmed().isEmpty();
    if (o.emptyTextFirst && emptyText) co_return false;
    if (!co_await setting("AT+CMGF=1\r", a)) {
        if (!a.closing) event("ID0195");
        co_return false;
    }
    co_return !emptyText;
}

Task<bool> SmsDialogue::optionalSetting(QByteArray command, const char* refusedId, SmsAttempt& a) {
    if (a.closing) co_return false;
    const bool ok = co_await setting(std::move(command), a);
    if (!ok && !a.closing && refusedId) event(refusedId);
    co_return ok;
}

Task<bool> SmsDialogue::setting(QByteArray command, SmsAttempt& a) {
    if (port_.known().holds(command)) co_return true;
    const AtReply reply = co_await port_.command(command, patience.commandMs);
    a.closing = closing(reply);
    if (reply.ok()) port_.known().took(command);
    co_return reply.ok();
}

// Asks for the prompt up to `tries` times: Prompt when it came, TimedOut when
// it never did.
Task<AtReply::End> SmsDialogue::prompt(QByteArray command, int tries) {
    for (int i = 0; i < tries; ++i) {
        const AtReply r =
            co_await port_.command(command, patience.promptMs, ModemPort::Expect::Prompt);
        if (r.end == AtReply::End::Prompt || closing(r) || r.end == AtReply::End::LineLost)
            co_return r.end;
        // Leaves the text mode the modem may have entered without showing it.
        port_.write(ModemPort::kEsc);
    }
    co_return AtReply::End::TimedOut;
}
