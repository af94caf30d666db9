/*
 * Forms the signature suffix and cuts long text front to back, each part's heading counting
 * towards its size.
 */
#include "sms/MessageBody.h"

namespace message_body {

QString Semnatura_user(const QString& name, bool sendUserName) {
    if (!sendUserName || name.isEmpty()) return {};
    return QStringLiteral("\r\r") + name + QLatin1Char('.');
}

Parts splitBody(const QString& body, int partSize, const QString& partWord, int maxParts) {
    Parts p;
    if (partSize < 1) return p;
    if (body.size() <= partSize) {
        p.texts << body;
        return p;
    }
    QString remaining = body;
    for (int n = 1; !remaining.isEmpty(); ++n) {
        // With size 10 and word "Part", the heading "Part 1" plus CR takes 7, leaving 3 characters
        // of text.
        remaining.prepend(partWord + QLatin1Char(' ') + QString::number(n) + QLatin1Char('\r'));
        p.texts << remaining.left(partSize);
        remaining.remove(0, partSize);
        // The next heading already ends in CR; a second would show an empty line.
        if (remaining.startsWith(QLatin1Char('\r'))) remaining.remove(0, 1);
        if (p.texts.size() == maxParts) {
            p.cutShort = true;
            p.leftOver = int(remaining.size());
            break;
        }
    }
    return p;
}

}  // namespace message_body
