/*
 * Writes and reads lines of numbered fields. build() escapes each value as it places the markers,
 * and field() cuts a value out by its markers before undoing the escapes. That order matters:
 * unescaping a whole line first would bring back "[" inside values and let them pass for markers.
 */
#include "remote/RemoteLine.h"

namespace remote_line {

namespace {

QString marker(int k) {
    return QLatin1Char('[') + QString::number(k) + QLatin1Char(']');
}

struct Escape {
    QChar plain;
    QLatin1String written;
};
// "&" first: it opens every escape, so it is the one undone last.
const Escape kEscapes[] = {{QLatin1Char('&'), QLatin1String("&amp;")},
                           {QLatin1Char('['), QLatin1String("&#91;")},
                           {QLatin1Char('\r'), QLatin1String("&#13;")},
                           {QLatin1Char('\n'), QLatin1String("&#10;")}};

}  // namespace

QString escape(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (const QChar ch : value) {
        bool done = false;
        for (const Escape& e : kEscapes)
            if (ch == e.plain) {
                out += e.written;
                done = true;
                break;
            }
        if (!done) out += ch;
    }
    return out;
}

// One pass from left to right that never looks again at what it has put out, so "&amp;#91;" comes
// back as "&#91;" and not as "[". A "&" that opens none of the known escapes is copied as it
// stands.
QString unescape(const QString& written) {
    QString out;
    out.reserve(written.size());
    for (qsizetype i = 0; i < written.size();) {
        bool done = false;
        if (written.at(i) == QLatin1Char('&'))
            for (const Escape& e : kEscapes)
                if (QStringView(written).sliced(i).startsWith(e.written)) {
                    out += e.plain;
                    i += e.written.size();
                    done = true;
                    break;
                }
        if (!done) out += written.at(i++);
    }
    return out;
}

// Fields "2" and "57" give keyword + "[1]2[2]57[3]"; an empty list gives the keyword and "[1]".
// The keyword itself is not escaped.
QString build(const QString& keyword, const QStringList& fields) {
    QString line = keyword;
    for (int k = 0; k < fields.size(); ++k) line += marker(k + 1) + escape(fields.at(k));
    return line + marker(int(fields.size()) + 1);
}

// The result is the same for a missing field and for an empty one, so a caller cannot tell them
// apart.
QString field(const QString& line, int k) {
    const QString open = marker(k);
    const qsizetype start = line.indexOf(open);
    if (start < 0) return {};
    const qsizetype from = start + open.size();
    const qsizetype end = line.indexOf(marker(k + 1), from);
    if (end < 0) return {};
    return unescape(line.mid(from, end - from));
}

}  // namespace remote_line
