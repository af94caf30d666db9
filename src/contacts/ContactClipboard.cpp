/*
 * Turns contacts into tab-separated lines and reads such lines back. For an import, splitLines
 * cuts the text and parseLine sorts a line into one of several kinds, filling in a contact for the
 * kind that carries fields. The functions keep no state between calls.
 */
#include "contacts/ContactClipboard.h"

#include <QRegularExpression>

namespace contact_clipboard {

namespace {

QString flat(QString field) {
    for (QChar& ch : field)
        if (ch == QLatin1Char('\t') || ch == QLatin1Char('\r') || ch == QLatin1Char('\n'))
            ch = QLatin1Char(' ');
    return field;
}

// Control characters and the replacement character only come from bytes that
// were not text.
bool looksBinary(QStringView field) {
    // A TAB passes because the seventh field takes the rest of the line and may contain further
    // ones.
    for (QChar ch : field)
        if ((ch.category() == QChar::Other_Control && ch != QLatin1Char('\t')) ||
            ch == QChar::ReplacementCharacter)
            return true;
    return false;
}

}  // namespace

QString headerLine(const QStringList& labels) {
    QStringList out;
    for (const QString& l : labels) out << flat(l);
    return out.join(QLatin1Char('\t'));
}

QString contactLine(const Contact& c) {
    QStringList out;
    for (const QString& f : c.fields()) out << flat(f);
    return out.join(QLatin1Char('\t'));
}

QStringList splitLines(const QString& text) {
    // CR LF comes first in the pattern, so the pair counts as one line end and not two.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineEnd);
    // The line end after the last line starts no new line.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

bool isHeader(const QString& line, const QStringList& labels) {
    if (labels.size() < 2) return false;
    return line.startsWith(labels[0] + QLatin1Char('\t') + labels[1]);
}

ParsedLine parseLine(const QString& line, const QStringList& labels) {
    ParsedLine out;
    // Tested before the fields, so a line of nothing but TABs is skipped instead of giving an
    // empty contact.
    if (line.trimmed().isEmpty()) {
        out.kind = ParsedLine::Blank;
        return out;
    }
    if (isHeader(line, labels)) {
        out.kind = ParsedLine::Header;
        return out;
    }
    QStringList values;
    qsizetype from = 0;
    for (int f = 0; f < kFields - 1; ++f) {
        // For 07, TAB, Ana the first search stops at the TAB and the second finds none, so field 1
        // is reported as unterminated.
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), from);
        if (tab < 0) {
            out.kind = ParsedLine::Unterminated;
            out.field = f;
            return out;
        }
        values << QStringView(line).mid(from, tab - from).trimmed().toString();
        from = tab + 1;
    }
    values << QStringView(line).mid(from).trimmed().toString();
    for (const QString& v : values)
        if (v.size() > kMaxField || looksBinary(v)) {
            out.kind = ParsedLine::Refused;
            return out;
        }
    // The row key stays empty, as the line does not carry it.
    out.contact = {values[0], values[1], values[2], values[3], values[4], values[5], values[6], {}};
    return out;
}

}  // namespace contact_clipboard
