#include "intake/MailIntake.h"

#include <QTimer>

#include "contacts/ContactStore.h"
#include "core/Clock.h"
#include "i18n/MessageTexts.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeChannel.h"
#include "mail/HandledMail.h"
#include "mail/MailText.h"
#include "store/MessageStore.h"

MailIntake::MailIntake(IntakeBuffer& buffer, QTimer& scannerTimer, MessageStore& store,
                       ContactStore& contacts, HandledMail& handled, const MessageTexts& texts)
    : buffer_(buffer),
      scannerTimer_(scannerTimer),
      store_(store),
      contacts_(contacts),
      handled_(handled),
      texts_(texts) {}

bool MailIntake::storeRow(const QString& sender, const QString& body) {
    MessageRow row = store_.append();
    const QDateTime now = Clock::current();
    row.c1 = now.toString(QStringLiteral("yyyy-MM-dd"));
    row.c2 = now.toString(QStringLiteral("hh:mm:ss"));
    row.c3 = sender;
    row.c4 = contacts_.nameByAddress(sender);
    row.c7 = texts_.text(QStringLiteral("ID0395"));
    row.c7n = 9;
    row.c8 = body;
    row.c12 = 0;
    return store_.post(row);
}

bool MailIntake::take(const QString& account, const QString& id, const MailText& mail) {
    using mail_decision::Kind;
    const mail_decision::Decision d = mail_decision::decide(mode_, mail.sender, mail.text);
    QSqlDatabase& db = buffer_.database();
    // The record and the text stand or fall together: without a transaction
    // of its own (another one open on the connection could still be rolled
    // back) the mail is left for the next poll.
    if (!db.transaction()) return false;
    const QStringList before = buffer_.lines();
    bool ok = handled_.record(account, id);
    if (ok && d.kind == Kind::Submission) {
        // Each mail ends its last line: the next mail's text, a comma line
        // above all, must not run on into this one's.
        const bool ended = d.text.endsWith(QLatin1Char('\n')) || d.text.endsWith(QLatin1Char('\r'));
        buffer_.append(ended ? d.text : d.text + QStringLiteral("\r\n"));
        // Text that only memory holds would be lost with the mail deleted.
        ok = !buffer_.unsaved();
    } else if (ok && d.kind == Kind::Stored) {
        ok = storeRow(mail.sender, d.text);
    }
    if (ok) ok = db.commit();
    if (!ok) {
        db.rollback();
        if (d.kind == Kind::Submission) {
            buffer_.setLines(before);
            buffer_.markUnsaved();
        }
        return false;
    }
    if (d.kind == Kind::Submission &&
        !(scannerTimer_.isActive() && scannerTimer_.remainingTime() <= IntakeChannel::kScanSoonMs))
        scannerTimer_.setInterval(IntakeChannel::kScanSoonMs);
    return true;
}
