#pragma once

#include <QByteArray>
#include <QString>

// What the gateway reads from one fetched mail: the sender's address and the
// text, from the body of a single-part mail or from the first part that is
// not an attachment and holds more than blanks. Text is decoded from base64
// and quoted-printable and from its character set; subject and attachments
// are not used.
struct MailText {
    QString sender;
    QString text;           // empty when the mail holds no usable text
    bool readable = false;  // the bytes parsed as a mail at all

    static MailText parse(const QByteArray& raw);
};
