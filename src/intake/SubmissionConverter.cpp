/*
 * Turns one submission's text into rows of the message store: a queued mail, one or more queued
 * SMS parts, or a single failed row that says why. Both entry points, submitNow and ProceseazaSMS,
 * lead to convert, which parses the text, judges size and destination, checks the sender and only
 * then writes through addRow. They differ in how credentials are checked, in whether a fault is
 * handed back or stored, and in the transaction that submitNow puts around the rows.
 */
#include "intake/SubmissionConverter.h"

#include <QSqlDatabase>

#include "contacts/ContactStore.h"
#include "core/Clock.h"
#include "core/EventLog.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "intake/SubmissionText.h"
#include "modem/DestinationCheck.h"
#include "sms/MessageBody.h"
#include "sms/SmsAddress.h"
#include "store/MessageStore.h"
#include "users/UserStore.h"

SubmissionConverter::SubmissionConverter(MessageStore& store, UserStore& users,
                                         const MessageTexts& texts, const Translator& translator,
                                         EventLog& events)
    : store_(store), users_(users), texts_(texts), translator_(translator), events_(events) {}

bool SubmissionConverter::addRow(const QString& destination, const QString& contact,
                                 const QString& user, int c7n, const QString& text,
                                 const QString& note) {
    MessageRow row = store_.append();
    row.stamp(Clock::current());
    row.c3 = destination;
    row.c4 = contact;
    row.c5 = note;
    row.c6 = user;
    row.c7n = c7n;
    // The state's text is derived from the code just stored, so c7 and c7n cannot disagree.
    row.c7 = texts_.text(state::textId(c7n));
    row.c8 = text;
    const bool ok = store_.post(row);
    if (ok && wakeSendLoops) wakeSendLoops();
    return ok;
}

SubmissionConverter::Submitted SubmissionConverter::submitNow(const QString& text,
                                                              const IntakeSettings& settings) {
    QSqlDatabase db = store_.db();
    const bool together = db.transaction();
    Submitted result;
    // The caller waits for the answer, so credentials are checked at once, and a fault comes back
    // through refusalId without a row.
    const int rows = convert(text, settings, false, &result.refusalId);
    // With no transaction open there is nothing to commit or roll back, and the result of convert
    // alone decides.
    if (!together) {
        result.queued = rows >= 0;
        return result;
    }
    // Commit is tried only when convert did not fail; a failed commit falls through to the
    // rollback, so a long text's parts are stored together or not at all.
    if (rows >= 0 && db.commit()) {
        result.queued = true;
        return result;
    }
    db.rollback();
    return result;
}

int SubmissionConverter::ProceseazaSMS(const QString& text, const IntakeSettings& settings) {
    return convert(text, settings, true);
}

// Returns the number of rows added, failed rows included: 0 when there is no body, -1 when a row
// could not be stored, otherwise kDeferred or kRefused.
int SubmissionConverter::convert(const QString& text, const IntakeSettings& s,
                                 bool checkInBackground, QString* refusalId) {
    // Too large goes before everything: what is read of it may be cut anywhere.
    const bool tooLarge = text.size() > submission::kMaxSubmission;
    submission::Tagged t = submission::parseTagged(text);
    // An oversized text goes on even without a body, because its fault must still be reported.
    if (t.body.isEmpty() && !tooLarge) return 0;
    const QString destination = sms_address::rewriteDestination(t.destination, s.countryPrefix);
    QString body = submission::cleanBody(t.body);
    const bool mail = sms_address::MailValid(destination);
    const QString destinationFault = destination_check::fault(destination);
    // Size outranks destination, but destinationFault stays separate: it alone decides the contact
    // lookup and how the destination is shown.
    const QString fault = tooLarge ? QStringLiteral("ID0603") : destinationFault;
    if (!fault.isEmpty() && refusalId) {
        *refusalId = fault;
        return kRefused;
    }

    // Unconditional mode takes raw text for a phone: nobody to authenticate.
    const bool authenticate = s.authentication && (mail || !s.unconditional);
    // Empty both when nobody is authenticated and when the credentials are refused, so it means a
    // refusal only while authenticate is true.
    std::optional<UserRow> sender;
    if (authenticate) {
        sender = checkInBackground ? users_.CheckCredentialsInBackground(t.user, t.password)
                                   : users_.CheckCredentials(t.user, t.password);
        // Not checked yet: the submission waits rather than fails.
        if (!sender && users_.lastCheckWasDeferred()) return kDeferred;
    }
    QString contact;
    if (destinationFault.isEmpty()) {
        const ContactStore contacts(store_.db());
        contact = mail ? contacts.nameByAddress(destination) : contacts.nameByPhone(destination);
    }
    // A failed row keeps only the start of its text, so that what cannot be
    // sent cannot fill the disk either.
    const QString kept = body.left(kRefusedTextKept);
    const QString failedDestination =
        destinationFault.isEmpty() ? destination : destination_check::shown(destination);
    QString user;
    if (authenticate) {
        if (!sender) {
            // A refused sender gives a failed row whatever the destination.
            return addRow(failedDestination, contact, {}, state::SmsFailed, kept,
                          texts_.text(QStringLiteral("ID0055")))
                       ? 1
                       : -1;
        }
        user = sender->fullName;
    }
    // One row says what could not be taken, and from whom.
    if (!fault.isEmpty())
        return addRow(failedDestination, contact, user, mail ? state::MailFailed : state::SmsFailed,
                      kept, texts_.text(fault))
                   ? 1
                   : -1;
    // Added before the size is chosen and the body split, so the signature counts towards both;
    // kept was taken earlier and goes without it.
    if (authenticate) body += message_body::Semnatura_user(user, s.sendUserName);
    if (mail) return addRow(destination, contact, user, state::MailQueued, body) ? 1 : -1;

    const int partSize = VerificaUnicode(body) ? s.limits.wide : s.limits.plain;
    const message_body::Parts parts =
        message_body::splitBody(body, partSize, texts_.text(QStringLiteral("ID0189")));
    int added = 0;
    for (const QString& part : parts.texts) {
        // Stopping with -1 at the first failure lets submitNow roll back the parts already posted.
        if (!addRow(destination, contact, user, state::SmsQueued, part)) return -1;
        ++added;
    }
    // A cut is only logged: the parts stay queued and are counted as usual. A partSize of 70 would
    // be reported as a limit of 700.
    if (parts.cutShort) {
        // Read once, so that date and time in the event agree even around midnight.
        const QDateTime now = Clock::current();
        events_.Evenimente(translator_.GetWriting(
            {texts_.text(QStringLiteral("ID0187")), QStringLiteral(" "),
             QString::number(10 * partSize), QStringLiteral(" "),
             texts_.text(QStringLiteral("ID0188")), QStringLiteral(" "),
             QString::number(parts.leftOver), QStringLiteral(" : "),
             now.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral(" , "),
             now.toString(QStringLiteral("hh:mm:ss")), QStringLiteral(" , "), destination}));
    }
    return added;
}
