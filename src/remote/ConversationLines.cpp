/*
 * Turns a client's question line into a Request, and a modem's ring into the block of lines sent
 * back. Splitting and escaping are left to remote_line, so parse() reads what requestLine()
 * writes. answer() ends with the count that a following question carries back as its start, and so
 * a client can follow the ring without keeping any state here.
 */
#include "remote/ConversationLines.h"

#include <QDateTime>
#include <QList>

#include "remote/RemoteLine.h"

namespace remote_conversation {

namespace {

QByteArray withLineEnd(const QString& line) {
    return line.toUtf8() + QByteArrayLiteral("\r\n");
}

}  // namespace

// An absent second field and an empty one both mean the whole ring: "[1]2[2]" gives modem 2 from
// 0, "[1]2[2]57[3]" gives modem 2 from 57. Only a field that is present but not a number is
// refused.
std::optional<Request> parse(const QString& line) {
    if (!line.startsWith(remote_line::kConversation)) return std::nullopt;
    Request r;
    bool ok = false;
    r.modem = remote_line::field(line, 1).toInt(&ok);
    if (!ok || (r.modem != 1 && r.modem != 2)) return std::nullopt;
    const QString from = remote_line::field(line, 2);
    if (!from.isEmpty()) {
        r.from = from.toULongLong(&ok);
        if (!ok) return std::nullopt;
    }
    return r;
}

QString requestLine(const Request& r) {
    return remote_line::build(remote_line::kConversation,
                              {QString::number(r.modem), QString::number(r.from)});
}

QString arrow(AtTranscript::Direction d) {
    switch (d) {
        case AtTranscript::Direction::Sent:
            return QStringLiteral("->");
        case AtTranscript::Direction::Received:
            return QStringLiteral("<-");
        case AtTranscript::Direction::Note:
            break;
    }
    return QStringLiteral("--");
}

QByteArray answer(const AtTranscript& ring, const Request& r, qsizetype budget) {
    const quint64 count = ring.recorded();
    // A count beyond what was ever recorded comes from before a restart of
    // the program: the client is sent the whole ring again.
    const QList<AtTranscript::Line> lines = ring.since(r.from > count ? 0 : r.from);
    const QString modem = QString::number(r.modem);
    // Built before the other lines because its size is taken off the budget first; it is sent even
    // when no line fits.
    const QByteArray closing = withLineEnd(
        remote_line::build(remote_line::kConversationEnd, {modem, QString::number(count)}));
    // The newest lines matter most: they are taken from the end while they fit.
    QList<QByteArray> taken;
    qsizetype size = closing.size();
    // The lines are the newest ones, so their numbers end just below count: count 10 with 3 lines
    // gives first 7 and numbers 7, 8 and 9.
    const quint64 first = count - quint64(lines.size());
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const AtTranscript::Line& l = lines.at(i);
        QByteArray bytes = withLineEnd(remote_line::build(
            remote_line::kConversation,
            {modem, QString::number(first + quint64(i)),
             QDateTime::fromMSecsSinceEpoch(l.msecs).toString(QStringLiteral("hh:mm:ss.zzz")),
             arrow(l.direction), l.text}));
        // Stopping here, rather than trying shorter older lines, keeps the numbers sent without a
        // gap.
        if (size + bytes.size() > budget) break;
        size += bytes.size();
        taken.append(std::move(bytes));
    }
    QByteArray out;
    out.reserve(size);
    for (qsizetype i = taken.size() - 1; i >= 0; --i) out += taken.at(i);
    return out + closing;
}

}  // namespace remote_conversation
