#include "intake/SubmissionText.h"

#include <QRegularExpression>

#include "sms/SmsAddress.h"

namespace submission {
namespace {

QStringList lines(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList out = text.split(breaks);
    // A final line break ends the last line; it does not open an empty one.
    if (!out.isEmpty() && out.last().isEmpty()) out.removeLast();
    return out;
}

bool startsWithKeyword(const QString& line, const char* keyword) {
    return line.startsWith(QLatin1String(keyword), Qt::CaseInsensitive);
}

}  // namespace

bool isCommaLine(const QString& line) {
    return line.contains(QLatin1Char(',')) &&
           sms_address::TelefonValid(line.section(QLatin1Char(','), 0, 0));
}

bool VerificaMesajSMS(const QString& sx, bool authentication) {
    if (sx.contains(QLatin1String("SMSBEGIN:"), Qt::CaseInsensitive)) return true;
    const QStringList all = lines(sx);
    for (qsizetype i = 0; i < std::min<qsizetype>(6, all.size()); ++i) {
        const QString& line = all[i];
        const qsizetype commas = line.count(QLatin1Char(','));
        if (commas == 0 || !sms_address::TelefonValid(line.section(QLatin1Char(','), 0, 0)))
            continue;
        if (authentication ? commas > 2 : commas >= 1) return true;
    }
    return false;
}

QString tagged(const QString& destination, const QString& user, const QString& password,
               const QString& message) {
    return QStringLiteral("<SMSBEGIN:") + destination + QStringLiteral("\rUSER:") + user +
           QStringLiteral("\rPASSWORD:") + password + QStringLiteral("\rMESSAGE:") + message +
           QStringLiteral("SMSEND>");
}

Tagged parseTagged(const QString& text) {
    Tagged t;
    QStringList rest = lines(text);
    while (!rest.isEmpty()) {
        const QString line = rest.first();
        if (startsWithKeyword(line, "<SMSBEGIN:")) {
            t.destination = line.mid(10);
        } else if (startsWithKeyword(line, "USER:")) {
            t.user = line.mid(5);
        } else if (startsWithKeyword(line, "PASSWORD:")) {
            t.password = line.mid(9);
        } else if (startsWithKeyword(line, "MESSAGE:")) {
            // The body runs over the following lines up to the first end marker.
            const QString remaining = rest.join(QStringLiteral("\r\n")).mid(8);
            const qsizetype end =
                remaining.indexOf(QLatin1String("SMSEND>"), 0, Qt::CaseInsensitive);
            if (end > 0) {
                // A password line is never part of what is sent, wherever it stands
                // (the text on the "MESSAGE:" line itself is the sender's).
                QStringList body = remaining.left(end).split(QStringLiteral("\r\n"));
                for (qsizetype i = body.size() - 1; i >= 1; --i)
                    if (startsWithKeyword(body[i], "PASSWORD:")) body.removeAt(i);
                t.body = body.join(QStringLiteral("\r\n"));
                return t;
            }
        }
        rest.removeFirst();
    }
    return t;
}

QString cleanBody(QString body) {
    body.remove(QLatin1Char('\t'));
    body.remove(QLatin1Char('\n'));
    if (body.startsWith(QLatin1Char('\r'))) body.remove(0, 1);
    if (body.endsWith(QLatin1Char('\r'))) body.chop(1);
    return body;
}

QString commaToTagged(const QString& line, bool authentication) {
    if (!line.contains(QLatin1Char(','))) return {};
    const int fixed = authentication ? 3 : 1;  // fields before the message
    QStringList head;
    qsizetype from = 0;
    for (int i = 0; i < fixed; ++i) {
        const qsizetype comma = line.indexOf(QLatin1Char(','), from);
        if (comma < 0) return {};
        head << line.mid(from, comma - from).trimmed();
        from = comma + 1;
    }
    // An empty destination is passed on too: the converter refuses it with a
    // row that says so, rather than the line vanishing.
    const QString destination = head[0];
    const QString user = authentication ? head[1] : QString();
    const QString password = authentication ? head[2] : QString();
    QString message = line.mid(from).trimmed();
    message.replace(QLatin1Char('|'), QLatin1Char('\r'));
    return tagged(destination, user, password, message);
}

}  // namespace submission
