#pragma once

#include <QByteArray>
#include <QString>

// Bytes from a channel to text. Every valid UTF-8 sequence is read as UTF-8
// (a character cut between two chunks is completed by the next one); each
// byte that is not part of one is read as ISO-8859-1, so that no byte is ever
// lost and one stray byte does not turn a whole chunk into mojibake.
class TextDecoder {
public:
    QString decode(const QByteArray& bytes);
    // The input has ended: the bytes of a character it never completed are
    // read as ISO-8859-1, like any other stray byte.
    QString finish();

private:
    QByteArray pending_;  // the start of a character the next chunk may complete
};
