#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// One row of "Messages": the queue entry, the log of a sent message and the
// store of a received one at once.
struct MessageRow {
    QString c1;   // date "yyyy-MM-dd"
    QString c2;   // time "hh:mm:ss"
    QString c3;   // phone number or e-mail address
    QString c4;   // contact name
    QString c5;   // note
    QString c6;   // user
    QString c7;   // state text, for display only
    int c7n = 0;  // state number
    QString c8;   // text
    int c9 = 0;   // tries
    QString c10;  // modem reference
    QString c11;  // delivery time
    int c12 = 0;  // modem: 0 either, 1, 2
    QString cnp;  // row key

    // Set by MessageStore::append until the row has been posted once, so that
    // posting an existing row never brings back one that was deleted meanwhile.
    bool isNew = false;

    // Date and time (C1, C2) of the given moment.
    void stamp(const QDateTime& at);
    // The fourteen fields as the remote clients receive them, C8 flattened.
    QStringList remoteFields() const;
    // The same after a delivery report: only what the report changed and what
    // identifies the sent text (date, time, reference) carry values.
    QStringList reportFields() const;
    bool operator==(const MessageRow&) const = default;
};

// State numbers (C7n). 0..7 are the SMS family, 8..13 the e-mail family.
namespace state {
enum : int {
    SmsCancelled = 0,
    SmsQueued = 1,
    SmsSent = 2,
    SmsFailed = 3,
    SmsReceived = 4,
    SmsEditing = 5,
    SmsDelivered = 6,
    SmsNotDelivered = 7,
    MailSent = 8,
    MailReceived = 9,
    MailFailed = 10,
    MailCancelled = 11,
    MailQueued = 12,
    MailEditing = 13,
};
inline bool isMail(int c7n) {
    return c7n > 7;
}
// Identifier of the interface text written into C7 with each state.
QString textId(int c7n);
}  // namespace state

// Flattens a text for a one-line protocol: CR becomes "|", TAB and LF vanish.
QString FaraReturn(const QString& text);
