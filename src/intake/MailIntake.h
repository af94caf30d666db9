#pragma once

#include <QString>

#include "intake/MailDecision.h"

class ContactStore;
class HandledMail;
class IntakeBuffer;
class MessageStore;
class MessageTexts;
class QTimer;
struct MailText;

// Feeds the e-mail intake buffer from fetched mails: a submission (or, in
// unconditional mode, the wrapped text) goes to the buffer, another mail
// becomes a received-e-mail row, the rest is dropped. The mail's id is
// recorded in the same transaction, so it is never taken twice.
class MailIntake {
public:
    MailIntake(IntakeBuffer& buffer, QTimer& scannerTimer, MessageStore& store,
               ContactStore& contacts, HandledMail& handled, const MessageTexts& texts);

    void setMode(const mail_decision::Mode& mode) { mode_ = mode; }
    // False when nothing could be written: the mail is left on the server
    // for the next poll and nothing of it is kept.
    bool take(const QString& account, const QString& id, const MailText& mail);

private:
    bool storeRow(const QString& sender, const QString& body);

    IntakeBuffer& buffer_;
    QTimer& scannerTimer_;
    MessageStore& store_;
    ContactStore& contacts_;
    HandledMail& handled_;
    const MessageTexts& texts_;
    mail_decision::Mode mode_;
};
