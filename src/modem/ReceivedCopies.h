#pragma once

#include <QDateTime>
#include <QString>
#include <deque>

#include "modem/ModemEvents.h"

class CurrentSettings;
class MessageTexts;
class SmtpConnection;

// The copies of a received SMS that the options ask for: a file in the day
// folder of the received-messages folder, and a mail through the
// connection kept for forwarded messages. Neither can lose the message: it
// is stored before its copies are made.
class ReceivedCopies {
public:
    ReceivedCopies(const CurrentSettings& settings, const MessageTexts& texts, SmtpConnection& mail,
                   ModemEvents& events);

    // Both copies of one message, as the options say.
    void copy(const QDateTime& at, int index, const QString& number, const QString& text);

    // The file: <folder>/<day folder>/hhmmss(index)_Tel<number>.sms, the text
    // in UTF-16 little-endian with a byte-order mark, every line ending in CR
    // LF. The number is cut to its digits and "+", so that nothing received
    // chooses a path. False when it could not be written.
    static bool writeFile(const QString& folder, const QDateTime& at, int index,
                          const QString& number, const QString& text);
    // Who the mail copy goes to: the address the text names between "<" and
    // ">", else the address for received SMS unless everything is to be sent
    // only where the text says. Empty when there is nobody, or the address
    // is not one a mail can safely go to.
    QString mailRecipient(const QString& text) const;

private:
    struct Mail {
        QString to, subject, body;
    };
    void sendNext();

    const CurrentSettings& settings_;
    const MessageTexts& texts_;
    SmtpConnection& mail_;
    ModemEvents& events_;
    // One transfer at a time on the connection; the rest wait their turn.
    std::deque<Mail> mails_;
    bool sending_ = false;
};
