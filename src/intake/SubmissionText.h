#pragma once

#include <QString>
#include <QStringList>

// The text protocol that every intake channel speaks, as pure functions: the
// destination tests, the recognition test, the tagged and comma forms, the
// destination rewriting and the splitting of a long text into numbered parts.
namespace submission {

// The longest submission taken, in characters, with its keyword lines. A
// longer one is refused whole: its failed row keeps only the start of its text.
constexpr qsizetype kMaxSubmission = 2 * 1024 * 1024;

// An e-mail address: contains "@" and "." somewhere.
bool MailValid(const QString& sx);
// A phone number: after trimming, digits, "#" and "*" only.
bool TelefonValid(const QString& sx);
// A line that reads as a comma-form submission: a phone number, then a comma.
bool isCommaLine(const QString& line);
// Whether a text (a mail, a file) is a submission at all.
bool VerificaMesajSMS(const QString& sx, bool authentication);
// Two CRs, the sender's name and "." when the option is on and the name is known.
QString Semnatura_user(const QString& name, bool sendUserName);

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

// "+" becomes "00"; a leading country prefix becomes a single "0". Mail
// addresses are left as they are.
QString rewriteDestination(QString destination, const QString& countryPrefix);
// The same for a number that is known to be one (a received SMS, a report).
QString localNumber(QString number, const QString& countryPrefix);
// A comma-form line rewritten as a tagged submission; empty when the line has
// fewer commas than its fields need.
QString commaToTagged(const QString& line, bool authentication);

struct Parts {
    QStringList texts;
    bool cutShort = false;  // ten parts were made: the rest was dropped
    int leftOver = 0;       // characters dropped after the tenth part
};
// Splits a body longer than the part size into numbered parts ("Part 1" + CR +
// text ...), at most maxParts of them (0: as many as the text needs).
constexpr int kMaxParts = 10;
Parts splitBody(const QString& body, int partSize, const QString& partWord,
                int maxParts = kMaxParts);

}  // namespace submission
