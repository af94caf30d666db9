/*
 * Turns one mail's text into a decision by trying rules in a fixed order, where the first that
 * applies settles the outcome. A Mode, filled once from the settings, carries all that decide
 * consults, so the rules themselves read no settings and keep no state between mails.
 */
#include "intake/MailDecision.h"

#include "intake/SubmissionText.h"
#include "settings/CurrentSettings.h"

namespace mail_decision {

Mode Mode::fromSettings(const CurrentSettings& s, const SmsLimits& limits) {
    Mode m;
    m.unconditional = s.boolean(QStringLiteral("Send all messages"));
    m.destination = s.string(QStringLiteral("Send to number"));
    m.acceptedSenders = s.string(QStringLiteral("MessageMail7"));
    m.submissions = s.boolean(QStringLiteral("MessageMail13"));
    m.storeOthers = s.boolean(QStringLiteral("MessageMail12"));
    m.authentication = s.boolean(QStringLiteral("Authentification"));
    m.limits = limits;
    return m;
}

bool senderAccepted(const QString& acceptedSenders, const QString& sender) {
    if (acceptedSenders.trimmed() == QLatin1String("*")) return true;
    // An empty address would be found in any list.
    const QString address = sender.trimmed();
    return !address.isEmpty() && acceptedSenders.contains(address, Qt::CaseInsensitive);
}

QString unconditionalSubmission(const QString& destination, const QString& text,
                                const SmsLimits& limits) {
    QString number = destination;
    QString cut = text;
    const qsizetype bar = destination.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        number = destination.left(bar);
        const QString digits = destination.mid(bar + 1).trimmed();
        bool ok = false;
        // At most three characters count: "555|1605" gives the number "555" and a length of 160.
        const int length = digits.left(3).toInt(&ok);
        // A bar with nothing after it cuts to the limit for the text's kind; a suffix that is not
        // a number leaves the text whole.
        if (digits.isEmpty())
            cut = text.left(VerificaUnicode(text) ? limits.wide : limits.plain);
        else if (ok)
            cut = text.left(length);
    }
    return QStringLiteral("<SMSBegin:") + number.trimmed() + QStringLiteral("\rMessage:") + cut +
           QStringLiteral("SMSEnd>");
}

Decision decide(const Mode& mode, const QString& sender, const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    if (mode.unconditional && senderAccepted(mode.acceptedSenders, sender)) {
        // With submissions switched off the mail is dropped here and does not fall through to the
        // storing rule below.
        if (!mode.submissions) return {};
        return {Kind::Submission, unconditionalSubmission(mode.destination, text, mode.limits)};
    }
    if (submission::VerificaMesajSMS(text, mode.authentication)) {
        if (!mode.submissions) return {};
        return {Kind::Submission, text};
    }
    if (mode.storeOthers) {
        QString body = text;
        // Tabs and line feeds are removed without a space in their place: "a\tb" is stored as
        // "ab".
        body.remove(QLatin1Char('\t')).remove(QLatin1Char('\n'));
        return {Kind::Stored, body};
    }
    return {};
}

}  // namespace mail_decision
