#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include "reports/ReportFilter.h"

// One message as a report shows it.
struct ReportRow {
    QString c1, c2, c3, c4, c5, c6, c7;
    int c7n = 0;
    QString c8, c10, c11;
    int c12 = 0;
};

namespace report_query {

// The filter's state and text conditions on "Temporar" as SQL with "?" for
// each value, and the values in that order.
struct Selection {
    QString where;
    QVariantList values;
};
Selection selection(const ReportFilter& filter);
// The ORDER BY list of a report.
QString order(int report);

// The rows of "Temporar" that pass the filter's state and text filters, in
// the report's order: report 1 by date and time, report 2 by phone first,
// report 3 by user first. The texts are matched as typed, without regard to
// case: quotes, "%" and "_" are plain characters, never SQL.
// With hideContacts (a "Restricted" user) the phone and name are left empty.
// Every row at once: for small reports; long ones are read a page at a time
// through OrderedReport, which this goes through as well.
QList<ReportRow> rows(QSqlDatabase& memory, const ReportFilter& filter, bool hideContacts,
                      QString* error = nullptr);

}  // namespace report_query
