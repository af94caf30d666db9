/*
 * Queues outgoing texts as rows of the message store. Both sms, which first cuts the text into
 * parts, and mail, which passes it whole, go through add to stamp, fill and post a row. Rows are
 * posted one by one with no transaction here.
 */
#include "contacts/ContactQueue.h"

#include "core/Clock.h"
#include "core/EventLog.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "sms/MessageBody.h"
#include "store/MessageStore.h"

ContactQueue::ContactQueue(MessageStore& store, const MessageTexts& texts,
                           const Translator& translator, EventLog& events)
    : store_(store), texts_(texts), translator_(translator), events_(events) {}

bool ContactQueue::add(const QString& destination, const Contact& c, const QString& user, int c7n,
                       const QString& text, MessageRow* written) {
    MessageRow row = store_.append();
    row.stamp(Clock::current());
    row.c3 = destination;
    row.c4 = c.name;
    row.c6 = user;
    row.c7n = c7n;
    // The state's text is looked up from the same number stored in c7n, so the two columns agree.
    row.c7 = texts_.text(state::textId(c7n));
    row.c8 = text;
    if (!store_.post(row)) return false;
    if (written) *written = row;
    return true;
}

int ContactQueue::sms(const Contact& c, const QString& text, const QString& user,
                      const SmsLimits& limits, bool tenPartStop) {
    // Chosen once for the whole text, so all its parts share one length limit.
    const int limit = VerificaUnicode(text) ? limits.wide : limits.plain;
    const message_body::Parts parts =
        message_body::splitBody(text, limit, texts_.text(QStringLiteral("ID0189")),
                                tenPartStop ? message_body::kMaxParts : 0);
    // Keeps the row posted last, whose c1, c2 and c3 identify the message in the event below.
    MessageRow last;
    for (const QString& part : parts.texts)
        if (!add(c.phone, c, user, state::SmsQueued, part, &last)) return -1;
    // The first figure is the nominal capacity, parts times limit: ten parts of 150 give 1500.
    if (parts.cutShort)
        events_.Evenimente(translator_.GetWriting(
            {texts_.text(QStringLiteral("ID0187")), QStringLiteral(" "),
             QString::number(message_body::kMaxParts * limit), QStringLiteral(" "),
             texts_.text(QStringLiteral("ID0188")), QStringLiteral(" "),
             QString::number(parts.leftOver), QStringLiteral(" : "), last.c1, QStringLiteral(" , "),
             last.c2, QStringLiteral(" , "), last.c3}));
    return int(parts.texts.size());
}

bool ContactQueue::mail(const Contact& c, const QString& text, const QString& user) {
    return add(c.address, c, user, state::MailQueued, text);
}
