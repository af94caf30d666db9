#pragma once

#include <QString>

#include "contacts/Contact.h"
#include "sms/SmsText.h"

class EventLog;
class MessageStore;
class MessageTexts;
class Translator;

// Writes the rows that send one text to one contact into "Messages": one
// e-mail row with the whole text, or the SMS rows of the text's parts.
class ContactQueue {
public:
    ContactQueue(MessageStore& store, const MessageTexts& texts, const Translator& translator,
                 EventLog& events);

    // The SMS rows for the contact's phone: one row, or numbered parts. With
    // the ten-part stop, what does not fit in ten parts is dropped and an
    // event says how much. The number of rows written, or -1 when a row was
    // refused (rows of this call written before it are the caller's to undo).
    int sms(const Contact& c, const QString& text, const QString& user, const SmsLimits& limits,
            bool tenPartStop);
    // The e-mail row for the contact's address; e-mails are never split.
    bool mail(const Contact& c, const QString& text, const QString& user);

private:
    bool add(const QString& destination, const Contact& c, const QString& user, int c7n,
             const QString& text, class MessageRow* written = nullptr);

    MessageStore& store_;
    const MessageTexts& texts_;
    const Translator& translator_;
    EventLog& events_;
};
