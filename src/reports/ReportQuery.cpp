/*
 * Translates a report filter into SQL conditions with bound values, names the sort columns of each
 * report, and can fetch a whole report at once through OrderedReport.
 */
#include "reports/ReportQuery.h"

#include <QStringList>

#include "reports/OrderedReport.h"

namespace report_query {
namespace {

// "%text%" with the LIKE wildcards of the text itself escaped.
QString containing(const QString& text) {
    QString escaped = text.toUpper();
    // The backslash must be escaped first, or the ones added for "%" and "_" would be doubled. For
    // example, 5%_a becomes %5\%\_A%.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

}  // namespace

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

Selection selection(const ReportFilter& filter) {
    // This condition is there for every filter, so the clause is not empty even when nothing else
    // was chosen.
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
        // Each value is appended together with its "?", which keeps the two in the same order.
        values << containing(*text);
    }
    return {where.join(QStringLiteral(" AND ")), values};
}

QList<ReportRow> rows(QSqlDatabase& memory, const ReportFilter& filter, bool hideContacts,
                      QString* error) {
    OrderedReport report(memory);
    // An empty list can mean failure or no match; the error text tells them apart.
    if (!report.build(filter, hideContacts, error)) return {};
    return report.rows(0, int(report.count()));
}

}  // namespace report_query
