#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "reports/ReportFilter.h"
#include "reports/ReportRowSource.h"

class Translator;

// The report as text: the clipboard lines, a CSV file and the report as HTML.
// Each reads its rows a slice at a time and hands its text to a sink piece by
// piece, so a file of a million messages is written without ever being one
// string in memory.
namespace report_output {

// Takes the next piece of text; false stops the writing (a full disk).
using Sink = std::function<bool(const QString& piece)>;

// One line per row: phone, TAB, name, TAB, the text in double quotes; lines
// joined by CR LF. The text loses its TABs and LFs and has CR turned into LF,
// so a line break survives inside the quotes without splitting the line.
// Empty when there are no rows: nothing is copied then.
QString clipboardText(const ReportRowSource& rows);
QString clipboardText(const QList<ReportRow>& rows);

// A header row with the column titles, then one line per message in the
// report's order; fields quoted where needed, quotes doubled.
bool writeCsv(const ReportRowSource& rows, const Translator& texts, const Sink& sink);
QString csv(const QList<ReportRow>& rows, const Translator& texts);

// "Detailed report 2012-01-31 10:00:00 - 2012-02-01 09:00:00", in reading order.
QString title(const ReportFilter& filter, const Translator& texts);
// The window title of a report: the report's name alone.
QString reportName(int report, const Translator& texts);
// The grid's column titles of C1 .. C8.
QStringList columnTitles(const Translator& texts);

// The whole report: title band with the date and time of printing, column
// headers, a detail band per row, the groups of reports 2 and 3 with their
// counts and the total.
bool writeHtml(const ReportRowSource& rows, const ReportFilter& filter, const Translator& texts,
               const QDateTime& printedAt, const Sink& sink);
QString html(const QList<ReportRow>& rows, const ReportFilter& filter, const Translator& texts,
             const QDateTime& printedAt);

// Writes a report as CSV or HTML a slice of rows per step, so that a window
// can save a long report from its event loop with a progress bar and a cancel
// button. Each step hands one piece to the sink: the head, a slice of rows, or
// the tail.
class TextWriter {
public:
    enum class Format { Csv, Html };
    TextWriter(const ReportRowSource& rows, Format format, const ReportFilter& filter,
               const Translator& texts, const QDateTime& printedAt);
    // False once the whole report is written or the sink refused a piece.
    bool step(const Sink& sink, int rows = 2000);
    bool failed() const { return failed_; }
    qint64 rowsDone() const { return next_; }

private:
    QString head() const;
    QString tail() const;
    QString slice(int rows);

    const ReportRowSource& rows_;
    Format format_;
    ReportFilter filter_;
    const Translator& texts_;
    QDateTime printedAt_;
    QStringList titles_;
    bool started_ = false, done_ = false, failed_ = false;
    qint64 next_ = 0;
};

// The band texts of a grouped report: "Phone: 0722 (Ana)", "Total messages
// 0722: 2", and the summary "Total messages: 3" ("Total messages 3" when grouped).
QString groupHead(int report, const ReportRow& first, const Translator& texts);
QString groupFoot(int report, const ReportRow& any, qint64 size, const Translator& texts);
QString summary(int report, qint64 total, const Translator& texts);

}  // namespace report_output
