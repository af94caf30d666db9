#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "contacts/Contact.h"

// The clipboard form of contacts: one contact per line, lines separated by
// CR LF, the seven fields C0..C6 separated by one TAB. An export starts with a
// header line of the current column labels, which an import recognises and skips.
namespace contact_clipboard {

// Every column of "Customers" holds at most this many characters.
constexpr int kMaxField = 50;
constexpr int kFields = 7;

// The header, or one contact, as a line without its line end. A TAB or a line
// break inside a field would shift every later field on import, so it is
// written as a blank.
QString headerLine(const QStringList& labels);
QString contactLine(const Contact& c);

// Splits clipboard text at line ends (CR LF, or a bare LF or CR).
QStringList splitLines(const QString& text);

// The header starts with the labels of C0 and C1 joined by a TAB.
bool isHeader(const QString& line, const QStringList& labels);

struct ParsedLine {
    enum Kind {
        Fields,        // contact holds the seven trimmed fields
        Header,        // the header of an export: skip it
        Blank,         // nothing but blanks: skip it
        Unterminated,  // field `field` (0..5) lacks its TAB: the import stops
        Refused,       // a field too long for the table, or control characters
    };
    Kind kind = Fields;
    Contact contact;
    int field = -1;
};

// Reads one line: each of the first six fields must be followed by a TAB and
// is trimmed; the seventh is the trimmed rest. A line whose fields would not
// fit the table (over kMaxField characters) or that holds control characters
// (binary data pasted by mistake) is refused as a whole rather than cut: a
// shortened phone or name would be a different contact.
ParsedLine parseLine(const QString& line, const QStringList& labels);

}  // namespace contact_clipboard
