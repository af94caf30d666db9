/*
 * Keeps one column list behind both the scratch table and the copies into it.
 */
#include "reports/ReportColumns.h"

#include "store/Schema.h"

namespace report_columns {

const QStringList& names() {
    static const QStringList n{"C1", "C2",  "C3", "C4",  "C5",  "C6",
                               "C7", "C7n", "C8", "C10", "C11", "C12"};
    return n;
}

QString createTemporar() {
    schema::Table t{"Temporar", {}};
    // Definitions come from the schema, so the scratch columns match those of the live table.
    for (const schema::Column& c : schema::messages().columns)
        if (names().contains(QString::fromLatin1(c.name))) t.columns << c;
    return schema::createStatement(t);
}

// Placeholders in condition stay in the text; the caller binds them in order.
QString copyStatement(const QString& table, const QString& condition) {
    const QString cols = names().join(QStringLiteral(", "));
    return QStringLiteral("INSERT INTO \"Temporar\" (%1) SELECT %1 FROM src.\"%2\" WHERE %3")
        .arg(cols, table, condition);
}

}  // namespace report_columns
