#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "reports/ReportFilter.h"
#include "reports/ReportQuery.h"

class Translator;

// The report as text: the clipboard lines, a CSV file and the laid-out report
// as HTML (which the preview, the printer and the PDF render as well).
namespace report_output {

// One line per row: phone, TAB, name, TAB, the text in double quotes; lines
// joined by CR LF. The text loses its TABs and LFs and has CR turned into LF,
// so a line break survives inside the quotes without splitting the line.
// Empty when there are no rows: nothing is copied then.
QString clipboardText(const QList<ReportRow>& rows);

// A header row with the column titles, then one line per message in the
// report's order; fields quoted where needed, quotes doubled.
QString csv(const QList<ReportRow>& rows, const Translator& texts);

// "Detailed report 2012-01-31 10:00:00 - 2012-02-01 09:00:00", in reading order.
QString title(const ReportFilter& filter, const Translator& texts);

// The whole report: title band with the date and time of printing, column
// headers, a detail band per row, the groups of reports 2 and 3 with their
// counts and the total. Page footers are added by whatever pages it.
QString html(const QList<ReportRow>& rows, const ReportFilter& filter, const Translator& texts,
             const QDateTime& printedAt);

}  // namespace report_output
