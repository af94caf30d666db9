/*
 * Builds each event line as a list of separate pieces: texts looked up by identifier, the caller's
 * own strings, separators and the moment. The public forms differ in which pieces they choose; all
 * of them end in record(), which has the translator join the list and passes the result to the
 * log. The three collaborators are held by reference, so they must outlive this object.
 */
#include "modem/ModemEvents.h"

#include "core/Clock.h"
#include "core/EventLog.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"

namespace {
// The wide gap parts the sections of a line, the single space the pieces within one.
const QString kGap = QStringLiteral("  ");
const QString kSpace = QStringLiteral(" ");
}  // namespace

ModemEvents::ModemEvents(const Translator& translator, const MessageTexts& texts, EventLog& log)
    : translator_(translator), texts_(texts), log_(log) {}

QStringList ModemEvents::moment() const {
    // The clock is read once, so date and time belong to the same instant even when midnight
    // passes between the two conversions.
    const QDateTime now = Clock::current();
    return {texts_.text(QStringLiteral("ID0062")), now.toString(QStringLiteral("yyyy-MM-dd")),
            kSpace, texts_.text(QStringLiteral("ID0063")),
            now.toString(QStringLiteral("hh:mm:ss"))};
}

// The pieces stay apart until here, because their order on the line depends on the language.
void ModemEvents::record(const QStringList& pieces) {
    log_.Evenimente(translator_.GetWriting(pieces));
}

void ModemEvents::shortForm(const QString& labelId, const QString& textId) {
    record(QStringList{texts_.text(labelId), kSpace, texts_.text(textId), kGap} + moment() +
           QStringList{kGap});
}

void ModemEvents::longForm(const QString& labelId, const QString& textId,
                           const QString& destination, const QString& user,
                           const QString& addressId) {
    // The destination and the user go in as given; their introductions are looked up.
    record(QStringList{texts_.text(labelId), kSpace, texts_.text(textId), kGap,
                       texts_.text(addressId), destination, kSpace,
                       texts_.text(QStringLiteral("ID0211")), user, kGap} +
           moment());
}

void ModemEvents::fromNumber(const QString& labelId, const QString& textId, const QString& number) {
    record(QStringList{texts_.text(labelId), kSpace, texts_.text(textId), kGap,
                       texts_.text(QStringLiteral("ID0210")), number, kSpace} +
           moment());
}

void ModemEvents::withReference(const QString& labelId, const QString& textId,
                                const QString& titleId, const QString& reference) {
    record(QStringList{texts_.text(labelId), kSpace, texts_.text(textId), kGap,
                       texts_.text(titleId), QStringLiteral(": "), reference, kSpace} +
           moment());
}

void ModemEvents::withDetail(const QString& labelId, const QString& textId, const QString& detail) {
    record(QStringList{texts_.text(labelId), kSpace, texts_.text(textId), kSpace, detail, kGap} +
           moment() + QStringList{kGap});
}

// For callers that put a detail together themselves; nothing is logged here.
QString ModemEvents::text(const QString& id) const {
    return texts_.text(id);
}

void ModemEvents::unlabelled(const QString& textId) {
    record(QStringList{texts_.text(textId), kGap} + moment() + QStringList{kGap});
}

void ModemEvents::withCause(const QString& textId, const QString& subject, const QString& causeId,
                            const QString& detail) {
    // A given causeId wins and the detail is then left out; with an empty one the detail is
    // written as it stands.
    record(QStringList{texts_.text(textId), kSpace, subject, QStringLiteral(": "),
                       causeId.isEmpty() ? detail : texts_.text(causeId), kGap} +
           moment() + QStringList{kGap});
}
