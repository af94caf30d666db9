#include "reports/ReportQuery.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "reports/ReportColumns.h"

namespace report_query {
namespace {

// "%text%" with the LIKE wildcards of the text itself escaped.
QString containing(const QString& text) {
    QString escaped = text.toUpper();
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

QString order(int report) {
    switch (report) {
        case 2:
            return QStringLiteral("C3, C1, C2");
        case 3:
            return QStringLiteral("C6, C1, C2");
        default:
            return QStringLiteral("C1, C2");
    }
}

}  // namespace

QList<ReportRow> rows(QSqlDatabase& memory, const ReportFilter& filter, bool hideContacts,
                      QString* error) {
    QStringList where{QStringLiteral("C7n >= 0")};
    QVariantList values;
    if (filter.state) {
        where << QStringLiteral("C7n = ?");
        values << *filter.state;
    }
    const std::pair<const char*, const QString*> texts[] = {
        {"C3", &filter.phone}, {"C4", &filter.name}, {"C8", &filter.content}};
    for (const auto& [column, text] : texts) {
        if (text->isEmpty()) continue;
        where << QStringLiteral("UPPER(%1) LIKE ? ESCAPE '\\'").arg(QLatin1String(column));
        values << containing(*text);
    }
    QSqlQuery q(memory);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM \"Temporar\" WHERE %2 ORDER BY %3")
                  .arg(report_columns::names().join(QStringLiteral(", ")),
                       where.join(QStringLiteral(" AND ")), order(filter.report)));
    for (const QVariant& v : values) q.addBindValue(v);
    QList<ReportRow> out;
    if (!q.exec()) {
        if (error) *error = q.lastError().text();
        return out;
    }
    while (q.next()) {
        ReportRow r;
        r.c1 = q.value(0).toString();
        r.c2 = q.value(1).toString();
        if (!hideContacts) {
            r.c3 = q.value(2).toString();
            r.c4 = q.value(3).toString();
        }
        r.c5 = q.value(4).toString();
        r.c6 = q.value(5).toString();
        r.c7 = q.value(6).toString();
        r.c7n = q.value(7).toInt();
        r.c8 = q.value(8).toString();
        r.c10 = q.value(9).toString();
        r.c11 = q.value(10).toString();
        r.c12 = q.value(11).toInt();
        out << r;
    }
    return out;
}

}  // namespace report_query
