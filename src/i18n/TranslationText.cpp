/*
 * Converts between tab-separated text and entries, with one test deciding both whether a text is
 * accepted and which of its lines are read.
 */
#include "i18n/TranslationText.h"

#include <QRegularExpression>

namespace translation_text {
namespace {

QStringList splitLines(const QString& text) {
    // CR LF stands first so that the pair counts as one line end.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineEnd);
}

bool usable(const QString& line) {
    const qsizetype tab = line.indexOf(QLatin1Char('\t'));
    return tab >= 0 && line.left(tab).contains(QLatin1String("ID"), Qt::CaseInsensitive);
}

}  // namespace

bool isWellFormed(const QString& text) {
    if (text.isEmpty()) return false;
    return usable(splitLines(text).first());
}

QList<Entry> parse(const QString& text) {
    QList<Entry> entries;
    for (const QString& line : splitLines(text)) {
        if (!usable(line)) continue;
        QStringList fields = line.split(QLatin1Char('\t'));
        Entry e;
        e.id = fields.takeFirst().toUpper();
        // Empty fields stay, since position decides the language: "ID0001", an empty field and "B"
        // give B index 1.
        e.texts = fields;
        entries.append(e);
    }
    return entries;
}

QString format(const QList<Entry>& entries) {
    QString out;
    for (const Entry& e : entries) {
        out += e.id;
        for (const QString& t : e.texts) out += QLatin1Char('\t') + t;
        out += QLatin1String("\r\n");
    }
    return out;
}

}  // namespace translation_text
