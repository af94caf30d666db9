#pragma once

#include <QList>
#include <QString>

// The rows of "Translate" as the language window edits them: in stored order,
// each with its texts as one line per language.
namespace translate_table {

struct Row {
    qint64 rowid = 0;
    QString id;
    QString texts;  // c1 as stored: one line per language
};

QList<Row> rows(const QString& connection);
// False when the database refuses the change; the row keeps its texts then.
bool setTexts(const QString& connection, qint64 rowid, const QString& texts);
// Every row in the translation text format, for the clipboard.
QString exportText(const QString& connection);

}  // namespace translate_table
