/*
 * Reads and updates rows of "Translate" by rowid, because an identifier can occur more than once,
 * and turns the whole table into clipboard text.
 */
#include "i18n/TranslateTable.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include "i18n/TranslationText.h"

namespace translate_table {

QList<Row> rows(const QString& connection) {
    QList<Row> out;
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT rowid, C0, C1 FROM Translate ORDER BY rowid"))) return out;
    while (q.next())
        out.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString()});
    return out;
}

bool setTexts(const QString& connection, qint64 rowid, const QString& texts) {
    QSqlQuery q(QSqlDatabase::database(connection, false));
    q.prepare(QStringLiteral("UPDATE Translate SET C1 = ? WHERE rowid = ?"));
    q.addBindValue(texts);
    q.addBindValue(rowid);
    // An UPDATE that matches no row still succeeds, so the affected count is what reveals a rowid
    // that is gone.
    return q.exec() && q.numRowsAffected() == 1;
}

QString exportText(const QString& connection) {
    QList<translation_text::Entry> entries;
    for (const Row& r : rows(connection)) {
        QStringList lines = r.texts.split(QLatin1Char('\n'));
        // A CR left at the end of a stored line would land inside a field, and parse() would take
        // it for a line end.
        for (QString& line : lines)
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        entries.append({r.id, lines});
    }
    return translation_text::format(entries);
}

}  // namespace translate_table
