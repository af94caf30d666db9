#include "modem/SendLoop.h"

#include <QTimer>
#include <algorithm>

#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "intake/SmtpConnection.h"
#include "intake/SubmissionText.h"
#include "modem/AtResponse.h"
#include "modem/CmsErrors.h"
#include "modem/ModemPort.h"
#include "modem/SmsText.h"
#include "settings/CurrentSettings.h"
#include "store/MessageStore.h"
#include "store/MessageView.h"

namespace {

constexpr char kEsc[] = "\x1b";
constexpr int kSettleMs = 200;
constexpr int kPromptWaitMs = 500;
constexpr int kEchoOffTries = 4;

// Least-tried first; among rows tried as often, the oldest. Only rows this loop
// may take: queued, and claimed by nobody or by this loop.
const QString kSelection = QStringLiteral(
    "WHERE (C7n = ? OR C7n = ?) AND (C12 = 0 OR C12 = ?) ORDER BY C9 ASC, CNP ASC LIMIT 1");

// The text after the first occurrence of marker up to the end of its line;
// nothing when the marker is missing or its line has no end yet.
std::optional<QString> lineAfter(const QString& buffer, QLatin1String marker) {
    const qsizetype at = buffer.indexOf(marker);
    if (at < 0) return std::nullopt;
    const QStringView rest = QStringView(buffer).mid(at + marker.size());
    const auto end = std::find_if(rest.begin(), rest.end(), [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (end == rest.end()) return std::nullopt;
    return rest.first(end - rest.begin()).trimmed().toString();
}

}  // namespace

SendLoop::Twin SendLoop::Twin::modem(int number) {
    const bool second = number == 2;
    return {number,
            QStringLiteral("Modem GSM%1").arg(number),
            second ? QStringLiteral("ID0193") : QStringLiteral("ID0192"),
            second,
            second ? 100 : 0,
            !second};
}

SendLoop::SendLoop(const Twin& twin, const Links& links)
    : twin_(twin), l_(links), events_(links.translator, links.texts, links.events) {}

QString SendLoop::text(const char* id) const {
    return l_.texts.text(QLatin1String(id));
}

bool SendLoop::post(MessageRow& row) {
    const bool ok = l_.store.post(row);
    rowWritten();
    return ok;
}

void SendLoop::tick() {
    if (l_.closing.isSet() || !mayRun() || !l_.settings.boolean(twin_.enableKey)) return;
    // No second tick of this loop may start inside the waits of this one.
    l_.timer.stop();
    bool failed = false;
    try {
        failed = serveOne();
    } catch (...) {
        events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0197"));
        l_.modem.inUse = false;
        failed = true;
    }
    if (failed) l_.timer.setInterval(kBackOffMs);
    l_.view.close();
    // The program may have begun closing during the waits: its timers stay stopped.
    if (!l_.closing.isSet()) l_.timer.start();
}

void SendLoop::wake(bool evenWhenBusy) {
    if (evenWhenBusy || l_.timer.interval() >= kBackOffMs) l_.timer.setInterval(kBusyMs);
}

bool SendLoop::serveOne() {
    l_.view.setQuery(kSelection, {state::SmsQueued, state::MailQueued, twin_.number});
    l_.view.open();
    std::optional<MessageRow> row;
    if (l_.view.first()) row = l_.store.find(l_.view.currentKey());
    if (!row) {
        l_.timer.setInterval(kIdleMs);
        return false;
    }
    l_.timer.setInterval(kBusyMs);
    // Claimed before any wait: the other loop no longer selects it.
    row->c12 = twin_.number;
    post(*row);

    if (submission::MailValid(row->c3)) return sendMail(*row);
    if (!submission::TelefonValid(row->c3)) {
        row->c7 = text("ID0056");
        row->c7n = state::SmsFailed;
        post(*row);
        return false;
    }
    // The receive poller is using the modem: the row waits, claimed, for a later tick.
    if (l_.modem.inUse) return false;
    return sendSms(*row);
}

bool SendLoop::sendMail(const MessageRow& picked) {
    MessageRow row = picked;
    if (!l_.settings.boolean(QStringLiteral("MessageMail")) || !l_.mail.account().isComplete()) {
        row.c7 = text("ID0392");
        row.c7n = state::MailFailed;
        post(row);
        return false;
    }
    const SmtpConnection::Result sent = l_.mail.send(row.c3, QStringLiteral("Mesaj"), row.c8);
    if (!sent.ok)
        events_.unlabelled(sent.connected ? QStringLiteral("ID0208") : QStringLiteral("ID0199"));

    // The row may have been changed or deleted while the mail went out.
    std::optional<MessageRow> fresh = l_.store.find(row.cnp);
    if (!fresh) return !sent.ok;
    row = *fresh;
    row.stamp(Clock::current());
    const QString mailLabel = QStringLiteral("ID0410");
    if (sent.ok) {
        row.c7 = text("ID0393");
        row.c7n = state::MailSent;
        events_.longForm(mailLabel, QStringLiteral("ID0393"), row.c3, row.c6,
                         QStringLiteral("ID0411"));
    } else {
        ++row.c9;
        row.c5 = text("ID0209") + QLatin1Char(' ') + QString::number(row.c9);
        const QString failure = QStringLiteral("ID0208");
        events_.longForm(twin_.mailLabelFirst ? mailLabel : failure,
                         twin_.mailLabelFirst ? failure : mailLabel, row.c3, row.c6,
                         QStringLiteral("ID0411"));
        if (row.c9 >= kMailTriesUntilFailed) {
            row.c7 = text("ID0392");
            row.c7n = state::MailFailed;
        }
        // Any loop may try it again.
        if (row.c12 == twin_.number) row.c12 = 0;
    }
    post(row);
    return !sent.ok;
}

bool SendLoop::sendSms(const MessageRow& row) {
    ModemPort& m = l_.modem;
    m.restartIdleTimer();
    m.inUse = true;
    Attempt a;
    dialogue(row, a);
    release();
    writeSmsOutcome(row.cnp, a);
    return a.failed;
}

void SendLoop::dialogue(const MessageRow& row, Attempt& a) {
    ModemPort& m = l_.modem;
    const QString label = m.eventLabelId();
    const auto event = [&](const QString& id) { events_.shortForm(label, id); };
    const int encodingType = l_.settings.integer(QStringLiteral("Message CDS"));
    const bool confirmDelivery = l_.settings.boolean(QStringLiteral("Delivery confirmation"));

    if (!m.open()) {
        a.failed = true;
        event(twin_.openFailureId);
        return;
    }
    // Abandons a submission a previous run may have left waiting for its text.
    m.write(kEsc);
    m.intarziere(kSettleMs);
    m.clearBuffer();

    a.failed = true;
    for (int i = 0; i < kEchoOffTries && a.failed; ++i)
        if (m.exchange("AT E0\r", kSettleMs)) a.failed = false;

    // Set-up whose refusal is only reported: the submission may work all the same.
    if (!m.exchange("AT+CMEE=1\r", kSettleMs)) event(QStringLiteral("ID0345"));
    const SmsSubmission sms = prepareSubmission(row.c8, encodingType, confirmDelivery, l_.limits);
    m.clearBuffer();
    if (encodingType > 0 && !sms.charsetCommand.isEmpty()) m.write(sms.charsetCommand);
    m.intarziere(kSettleMs);
    if (!m.exchange(sms.parametersCommand, kSettleMs)) event(QStringLiteral("ID0342"));
    if (!m.exchange(confirmDelivery ? "AT+CNMI=0,1,0,2,1\r" : "AT+CNMI=0,1,0,0,1\r", kSettleMs))
        event(confirmDelivery ? QStringLiteral("ID0343") : QStringLiteral("ID0344"));

    if (a.failed) {
        event(QStringLiteral("ID0194"));
        return;
    }
    const bool emptyText = row.c8.trimmed().isEmpty();
    if (twin_.emptyTextFirst && emptyText) {
        a.failed = true;
        return;
    }
    if (!m.exchange("AT+CMGF=1\r", kSettleMs)) {
        a.failed = true;
        event(QStringLiteral("ID0195"));
        return;
    }
    if (emptyText) {
        a.failed = true;
        return;
    }
    for (int n = 0; n < kSubmissions && (n == 0 || a.failed); ++n) {
        if (n > 0) {
            m.clearBuffer();
            m.intarziere(kSettleMs);
        }
        submit(row.c3, sms.body, sms.wide, row.c8, a);
    }
    readAnswer(a);
}

void SendLoop::submit(const QString& destination, const QByteArray& body, bool wide,
                      const QString& text, Attempt& a) {
    ModemPort& m = l_.modem;
    m.clearBuffer();
    a.failed = true;
    const QByteArray command = "AT+CMGS=\"" + destination.toLatin1() + "\"\r";
    for (int i = 0; i < kPromptTries && a.failed; ++i) {
        m.clearBuffer();
        m.write(command);
        m.intarziereS(kPromptWaitMs);
        if (at_response::hasPrompt(m.buffer())) {
            a.failed = false;
        } else {
            m.write(kEsc);
            m.intarziere(kSettleMs);
        }
    }
    m.clearBuffer();
    if (a.failed) events_.shortForm(m.eventLabelId(), QStringLiteral("ID0196"));
    // The text goes out even without a prompt: some modems never show one.
    m.write(body);
    // The answer is awaited on the buffer as it stands: it was cleared before the
    // body went out (echo is off), and an answer that came during a pause for
    // a wide body must not be thrown away.
    if (wide && twin_.widePauseMs > 0) m.intarziere(twin_.widePauseMs);
    m.intarziere(answerWaitMs(text));

    const QString& answer = m.buffer();
    if (answer.isEmpty() || answer.contains(QLatin1String("ERROR")))
        a.failed = true;
    else if (!answer.contains(QLatin1String("OK")) && !answer.contains(QLatin1String("+CMGS:")))
        a.failed = true;  // neither a result nor a reference: nothing says it went out
}

void SendLoop::readAnswer(Attempt& a) {
    const QString& answer = l_.modem.buffer();
    if (!a.failed) a.reference = lineAfter(answer, QLatin1String("+CMGS:"));
    if (answer.contains(QLatin1String("+CMS ERROR:")))
        a.errorText =
            QStringLiteral("; ") +
            GetSMSError(lineAfter(answer, QLatin1String("+CMS ERROR:")).value_or(QString()),
                        l_.texts);
    if (a.failed) events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0197"));
}

void SendLoop::release() {
    ModemPort& m = l_.modem;
    m.clearBuffer();
    const bool closeLine = l_.settings.boolean(QStringLiteral("Close GSM line"));
    m.finishUse(closeLine);
    if (closeLine && m.isOpen()) events_.shortForm(m.eventLabelId(), QStringLiteral("ID0198"));
    m.inUse = false;
}

void SendLoop::writeSmsOutcome(const QString& key, const Attempt& a) {
    // A row deleted or replaced during the dialogue is not brought back.
    std::optional<MessageRow> fresh = l_.store.find(key);
    if (!fresh) return;
    MessageRow& row = *fresh;
    row.stamp(Clock::current());
    const QString label = l_.modem.eventLabelId();
    if (!a.failed) {
        if (a.reference) row.c10 = *a.reference;
        row.c7 = text("ID0057");
        row.c7n = state::SmsSent;
        events_.longForm(label, QStringLiteral("ID0057"), row.c3, row.c6);
    } else {
        ++row.c9;
        // The note changes on every second failed tick and counts pairs of them.
        if (row.c9 % 2 == 0) {
            row.c5 = text("ID0209") + QLatin1Char(' ') + QString::number(row.c9 / 2) + a.errorText;
            events_.longForm(label, QStringLiteral("ID0197"), row.c3, row.c6);
        }
        if (row.c9 >= kSmsTriesUntilFailed) {
            row.c7 = text("ID0056");
            row.c7n = state::SmsFailed;
        }
        if (row.c12 == twin_.number) row.c12 = 0;
    }
    post(row);
}
