/*
 * Turns the lines of a listing into entries in two stages. Each header is first flattened into one
 * string of numbered tags, and a field is later read as whatever stands between its own tag and
 * the next. Lines that are not headers join the text of the entry opened last, so the order of the
 * lines decides which message they belong to.
 */
#include "modem/ListingParser.h"

namespace {

const QLatin1String kHeader("+CMGL:");

}  // namespace

QString ReadSMSParam(const QString& sf) {
    QString s = sf.startsWith(kHeader) ? sf.mid(kHeader.size()) : sf;
    QString out;
    int i = 1;
    // At most nine fields are taken, so the highest tag is "[10]".
    for (int pass = 0; pass < 9; ++pass) {
        s = s.trimmed();
        QString value;
        const qsizetype quoteComma = s.indexOf(QLatin1String("\","));
        if (quoteComma >= 0 && s.startsWith(QLatin1Char('"'))) {
            // A quoted field that may itself hold commas ("21/05/12,10:15:30+12").
            value = s.left(quoteComma + 1).trimmed();
            s = s.mid(quoteComma + 2);
            value.remove(0, 1);
            if (value.count(QLatin1Char('"')) == 1 && value.endsWith(QLatin1Char('"')))
                value.chop(1);
        } else if (!s.isEmpty()) {
            if (s.startsWith(QLatin1Char('"'))) {
                const qsizetype close = s.indexOf(QLatin1Char('"'), 1);
                value = close < 0 ? s.mid(1) : s.mid(1, close - 1);
                s = close < 0 ? QString() : s.mid(close + 1);
            } else if (!s.contains(QLatin1Char(','))) {
                value = s;
                s.clear();
            } else {
                const qsizetype comma = s.indexOf(QLatin1Char(','));
                value = s.left(comma);
                s = s.mid(comma + 1);
            }
        } else {
            // Used-up input adds no tag, while an empty field between two commas does: "1,,2"
            // becomes "[1]1[2][3]2[4]".
            continue;
        }
        out += QStringLiteral("[%1]").arg(i++) + value.trimmed();
    }
    // The closing tag gives the last value an end, without which substr() would find none. An
    // empty header gets no tag at all.
    if (i > 1) out += QStringLiteral("[%1]").arg(i);
    return out;
}

QString substr(int a, const QString& b) {
    const QString open = QStringLiteral("[%1]").arg(a);
    const qsizetype from = b.indexOf(open);
    if (from < 0) return {};
    const qsizetype start = from + open.size();
    const qsizetype to = b.indexOf(QStringLiteral("[%1]").arg(a + 1), start);
    if (to < 0) return {};
    return b.mid(start, to - start);
}

QString Conversiedataora(const QString& s) {
    const auto at = [&](qsizetype i, char c) { return s.size() > i && s[i] == QLatin1Char(c); };
    // The positions are those of "21/05/12,10:15:30", 17 characters long. at() checks the length
    // before it indexes, so a short string is simply returned as it came.
    if (!at(2, '/') || !at(5, '/') || !at(8, ',') || !at(11, ':') || !at(14, ':') || s.size() < 17)
        return s;
    return QStringLiteral("20") + s.left(2) + QLatin1Char('-') + s.mid(3, 2) + QLatin1Char('-') +
           s.mid(6, 2) + QLatin1Char(' ') + s.mid(9, 8);
}

QString ListingEntry::time(int n) const {
    QString stamp = field(n);
    // The zone follows the seconds with its sign: "+12" or "-16".
    if (stamp.size() > 17 && (stamp[17] == QLatin1Char('+') || stamp[17] == QLatin1Char('-')))
        stamp.truncate(17);
    return Conversiedataora(stamp);
}

QList<ListingEntry> listingEntries(const QStringList& lines, bool complete) {
    QList<ListingEntry> entries;
    for (const QString& line : lines) {
        if (line.trimmed().startsWith(kHeader)) {
            ListingEntry e;
            e.fields = ReadSMSParam(line.trimmed());
            e.report = e.fields.contains(QLatin1String("[10]"));
            bool number = false;
            e.index = e.field(1).toInt(&number);
            // A failed toInt() gives 0, which could pass for a real index, so the flag decides.
            if (!number || e.index < 0) e.index = -1;
            entries.append(e);
        } else if (!entries.isEmpty() && !entries.last().report) {
            entries.last().text.append(line);
        }
    }
    // Done after the loop, when the last entry has gathered all the text it will get.
    if (!complete && !entries.isEmpty()) entries.removeLast();
    return entries;
}
