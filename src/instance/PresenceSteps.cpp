/*
 * Writes and reads the lines of the exchange, with zero standing for "no number": line() leaves it
 * out and parse() refuses it when written, so "VELMORA 13 0" is no step.
 */
#include "instance/PresenceSteps.h"

#include <QList>

namespace presence {

namespace {
constexpr QByteArrayView kTag = "VELMORA";
}

QByteArray line(Step step, qint64 number) {
    QByteArray out = kTag.toByteArray() + ' ' + QByteArray::number(int(step));
    if (number != 0) out += ' ' + QByteArray::number(number);
    return out + '\n';
}

std::optional<Line> parse(QByteArrayView text) {
    const QList<QByteArray> words = text.toByteArray().split(' ');
    // The split is at every single space, so a doubled or trailing one makes an extra empty word
    // and the line is refused.
    if (words.size() < 2 || words.size() > 3 || words[0] != kTag) return std::nullopt;
    bool ok = false;
    const int code = words[1].toInt(&ok);
    if (!ok || code < Query || code > ComeForward) return std::nullopt;
    Line l{Step(code), 0};
    if (words.size() == 3) {
        l.number = words[2].toLongLong(&ok);
        if (!ok || l.number <= 0) return std::nullopt;
    }
    return l;
}

}  // namespace presence
