#pragma once

#include <QString>
#include <QStringList>

// The text protocol that every intake channel speaks, as pure functions: the
// recognition test and the tagged and comma forms. What a destination may be
// and how a long text is cut are the same for every road (sms_address,
// message_body), and the modems hold to them too.
namespace submission {

// The longest submission taken, in characters, with its keyword lines. A
// longer one is refused whole: its failed row keeps only the start of its text.
constexpr qsizetype kMaxSubmission = 2 * 1024 * 1024;

// A line that reads as a comma-form submission: a phone number, then a comma.
bool isCommaLine(const QString& line);
// Whether a text (a mail, a file) is a submission at all.
bool VerificaMesajSMS(const QString& sx, bool authentication);

struct Tagged {
    QString destination, user, password, body;
};
// Reads the keyword lines of a tagged submission; the body is empty when no
// end marker follows "MESSAGE:".
Tagged parseTagged(const QString& text);
// TABs and LFs go (line breaks stay as CR), then one leading and one trailing CR.
QString cleanBody(QString body);
// A tagged submission of one message (a comma line's, the send dialog's).
QString tagged(const QString& destination, const QString& user, const QString& password,
               const QString& message);

// A comma-form line rewritten as a tagged submission; empty when the line has
// fewer commas than its fields need.
QString commaToTagged(const QString& line, bool authentication);

}  // namespace submission
