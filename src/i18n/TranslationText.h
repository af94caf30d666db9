#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The translation text format: one identifier per line (CR LF or LF), then a
// TAB and the text of each language in order. A line counts only when its
// first field contains "ID"; identifiers are kept upper-case.
namespace translation_text {

struct Entry {
    QString id;
    QStringList texts;  // one per language
};

// False when the text as a whole is not in the format: empty, or a first line
// without a TAB or whose first field lacks "ID".
bool isWellFormed(const QString& text);
// The usable lines, in order; lines not in the format are skipped.
QList<Entry> parse(const QString& text);
QString format(const QList<Entry>& entries);

}  // namespace translation_text
