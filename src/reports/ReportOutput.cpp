/*
 * Turns report rows into clipboard text, CSV or HTML. The clipboard text is gathered row by row
 * through forEachRow, while writeCsv and writeHtml build a TextWriter and call step() until it
 * returns false. Each step makes one piece, first the head, then slices of rows, then the tail,
 * and passes it to the sink; next_ carries the position in the report from one step to the next. A
 * refused piece ends the run and shows up in failed(). The overloads that take a list wrap it in a
 * ReportRowList and collect the same output in one string.
 */
#include "reports/ReportOutput.h"

#include "i18n/Translator.h"

namespace report_output {
namespace {

// Rows read from the scratch table at a time: large enough that the reading
// costs little, small enough to keep memory flat.
constexpr int kSlice = 2000;

// Calls each(row, position) for every row, a slice at a time; stops when each
// returns false.
template <typename Each>
bool forEachRow(const ReportRowSource& source, Each each) {
    // The count is read once, before the loop. If the source then yields an empty slice before
    // that count is reached, the walk ends there and still reports success; false means that the
    // callback stopped it.
    const qint64 total = source.count();
    for (qint64 first = 0; first < total; first += kSlice) {
        const QList<ReportRow> slice = source.rows(first, kSlice);
        if (slice.isEmpty()) return true;
        for (qsizetype i = 0; i < slice.size(); ++i)
            if (!each(slice[i], first + i)) return false;
    }
    return true;
}

QString esc(const QString& s) {
    return s.toHtmlEscaped();
}

// A field without comma, quote, CR or LF goes out unchanged. Otherwise the inner quotes are
// doubled before the outer pair is added, so the outer pair is not doubled itself: a"b becomes
// "a""b".
QString csvField(const QString& s) {
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) &&
        !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
        return s;
    QString quoted = s;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString clipboardLine(const ReportRow& r) {
    QString text = r.c8;
    // The order matters: LFs go first and CRs become LFs afterwards. "a CR LF b" thus ends up as
    // "a LF b"; the other way round, the removal would take the converted breaks as well.
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\n'));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return r.c3 + QLatin1Char('\t') + r.c4 + QLatin1Char('\t') + QLatin1Char('"') + text +
           QLatin1Char('"');
}

// Fixed shares of the width for C1 .. C7, so that the short tables a long
// report is cut into line up as one.
constexpr int kWidths[7] = {12, 11, 15, 17, 12, 11, 22};

// A browser lays out many short tables far sooner than one of a million rows.
constexpr int kRowsPerTable = 40;
// Reopens a table after a break. It has no header row, so the column titles appear just once, in
// the table that head() opens.
const char* kTableStart = "<table width=\"100%\" cellspacing=\"0\">";

// One message takes two table rows: the seven short columns, then an empty cell and the text
// across the other six, which keeps both rows seven columns wide.
QString detail(const ReportRow& r, const QString& messageTitle) {
    QString out = QStringLiteral("<tr>");
    int column = 0;
    // The list of pointers and kWidths are walked together and must stay the same length; the
    // widths add up to 100. The width is filled in before the cell text is appended, so a "%1"
    // inside a value is not taken for a placeholder.
    for (const QString* v : {&r.c1, &r.c2, &r.c3, &r.c4, &r.c5, &r.c6, &r.c7})
        out += QStringLiteral("<td width=\"%1%\">").arg(kWidths[column++]) + esc(*v) +
               QStringLiteral("</td>");
    // The text is escaped before its LFs become <br>; in the reverse order the tags would be
    // escaped too and show up as text.
    out += QStringLiteral("</tr><tr><td></td><td colspan=\"6\" class=\"text\">") +
           esc(messageTitle) + QStringLiteral(": ") +
           esc(r.c8).replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           QStringLiteral("</td></tr>\n");
    return out;
}

// Both values go into a single arg() call, which replaces the markers in one pass, so a "%2" in
// the band text stays as it is.
QString bandRow(const QString& text, const char* cls) {
    return QStringLiteral("<tr><td colspan=\"7\" class=\"%1\">%2</td></tr>\n")
        .arg(QLatin1String(cls), esc(text));
}

bool grouped(int report) {
    return report == 2 || report == 3;
}

}  // namespace

QStringList columnTitles(const Translator& t) {
    QStringList titles;
    // Number 43 is padded to four digits and gives ID0043, and so on up to ID0050. The eight
    // titles stand at indexes 0 to 7 for C1 to C8, and groupHead, head and slice pick them by
    // these indexes.
    for (int id = 43; id <= 50; ++id)
        titles << t.GetTranslation(QStringLiteral("ID%1").arg(id, 4, 10, QLatin1Char('0')));
    return titles;
}

QString clipboardText(const ReportRowSource& rows) {
    QString out;
    forEachRow(rows, [&](const ReportRow& r, qint64 pos) {
        // The separator goes in front of each row but the first, so the text does not end in a
        // line break.
        if (pos > 0) out += QStringLiteral("\r\n");
        out += clipboardLine(r);
        return true;
    });
    return out;
}

QString clipboardText(const QList<ReportRow>& rows) {
    // The report number has no effect here, because the clipboard lines ask for neither groups nor
    // report.
    return clipboardText(ReportRowList(rows, 1));
}

bool writeCsv(const ReportRowSource& rows, const Translator& texts, const Sink& sink) {
    // The empty filter and date are enough for CSV: TextWriter reads them in the HTML branch of
    // head() alone.
    TextWriter writer(rows, TextWriter::Format::Csv, ReportFilter{}, texts, QDateTime());
    while (writer.step(sink)) {
    }
    return !writer.failed();
}

QString csv(const QList<ReportRow>& rows, const Translator& texts) {
    QString out;
    // The result can be ignored because this sink accepts every piece.
    writeCsv(ReportRowList(rows, 1), texts, [&](const QString& piece) {
        out += piece;
        return true;
    });
    return out;
}

QString reportName(int report, const Translator& texts) {
    // Any number other than 2 or 3 gets the name of report 1.
    const char* id = report == 2 ? "ID0247" : report == 3 ? "ID0248" : "ID0246";
    return texts.GetTranslation(QLatin1String(id));
}

QString title(const ReportFilter& f, const Translator& texts) {
    const QString blank = QStringLiteral(" ");
    return texts.GetWriting(QStringList{
        reportName(f.report, texts), blank, f.startDate.toString(QStringLiteral("yyyy-MM-dd")),
        blank, f.startTime.toString(QStringLiteral("hh:mm:ss")), QStringLiteral(" - "),
        f.endDate.toString(QStringLiteral("yyyy-MM-dd")), blank,
        f.endTime.toString(QStringLiteral("hh:mm:ss"))});
}

// Report 2 is headed by the title of C3 and report 3 by that of C6, matching what groupKey returns
// for each. The name in brackets is taken from the group's first row and is left out when empty.
QString groupHead(int report, const ReportRow& first, const Translator& texts) {
    const QStringList titles = columnTitles(texts);
    QString head = (report == 2 ? titles[2] : titles[5]) + QStringLiteral(": ") +
                   ReportRowSource::groupKey(report, first);
    if (report == 2 && !first.c4.isEmpty())
        head += QStringLiteral(" (") + first.c4 + QLatin1Char(')');
    return head;
}

// Any row of the group will do, since they all share the key.
QString groupFoot(int report, const ReportRow& any, qint64 size, const Translator& texts) {
    return texts.GetTranslation(QStringLiteral("ID0237")) + QLatin1Char(' ') +
           ReportRowSource::groupKey(report, any) + QStringLiteral(": ") + QString::number(size);
}

QString summary(int report, qint64 total, const Translator& texts) {
    return texts.GetTranslation(QStringLiteral("ID0237")) +
           (grouped(report) ? QStringLiteral(" ") : QStringLiteral(": ")) + QString::number(total);
}

bool writeHtml(const ReportRowSource& rows, const ReportFilter& f, const Translator& texts,
               const QDateTime& printedAt, const Sink& sink) {
    TextWriter writer(rows, TextWriter::Format::Html, f, texts, printedAt);
    while (writer.step(sink)) {
    }
    return !writer.failed();
}

// The rows and the translator are kept by reference and must outlive the writer. The column titles
// are fetched once here, so a change of language during the writing does not alter them.
TextWriter::TextWriter(const ReportRowSource& rows, Format format, const ReportFilter& filter,
                       const Translator& texts, const QDateTime& printedAt)
    : rows_(rows),
      format_(format),
      filter_(filter),
      texts_(texts),
      printedAt_(printedAt),
      titles_(columnTitles(texts)) {}

// With 4500 HTML rows at 2000 per step, five calls are needed: the head, slices of 2000, 2000 and
// 500, and the tail, whose call returns false. A report without rows goes from the head straight
// to the tail. The argument rows must be positive, as an empty slice counts as the end of the
// report.
bool TextWriter::step(const Sink& sink, int rows) {
    if (done_ || failed_) return false;
    QString piece;
    if (!started_) {
        started_ = true;
        piece = head();
    } else if (next_ < rows_.count()) {
        piece = slice(rows);
    } else {
        piece = tail();
        done_ = true;
    }
    // An empty piece, such as the CSV tail, is not offered to the sink. next_ has already moved
    // past a slice when the sink refuses it, so rowsDone() then includes rows that were not
    // accepted.
    if (!piece.isEmpty() && !sink(piece)) failed_ = true;
    return !done_ && !failed_;
}

QString TextWriter::head() const {
    if (format_ == Format::Csv) {
        QStringList header;
        for (const QString& t : titles_) header << csvField(t);
        return header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    const QString reportTitle = title(filter_, texts_);
    QString out = QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><style>"
        "body{font-family:sans-serif;font-size:9pt}table{border-collapse:collapse;width:100%}"
        "th{text-align:left;border-bottom:1px solid black}td{padding:1px 4px}"
        ".text{padding-bottom:4px}.group{font-weight:bold;padding-top:6px}"
        ".footer{font-style:italic}.title{font-size:12pt;font-weight:bold}"
        "</style><title>");
    out += esc(reportTitle) + QStringLiteral("</title></head><body>\n");
    out += QStringLiteral(
               "<table width=\"100%\"><tr><td>%1</td><td align=\"right\">%2</td></tr>"
               "<tr><td colspan=\"2\" align=\"center\" class=\"title\">%3</td></tr></table>\n")
               .arg(printedAt_.date().toString(QStringLiteral("yyyy-MM-dd")),
                    printedAt_.time().toString(QStringLiteral("hh:mm:ss")), esc(reportTitle));
    // This table is left open on purpose: slice() adds rows to it, and either a table break or
    // tail() closes it.
    out += QStringLiteral("<table width=\"100%\" cellspacing=\"0\"><thead><tr>");
    for (int i = 0; i < 7; ++i)
        out += QStringLiteral("<th>") + esc(titles_.value(i)) + QStringLiteral("</th>");
    out += QStringLiteral("</tr></thead>\n");
    return out;
}

QString TextWriter::tail() const {
    if (format_ == Format::Csv) return {};
    return bandRow(summary(rows_.report(), rows_.count(), texts_), "group") +
           QStringLiteral("</table></body></html>\n");
}

// Formats up to n rows from next_ on and moves next_ past them.
QString TextWriter::slice(int n) {
    const QList<ReportRow> slice = rows_.rows(next_, n);
    if (slice.isEmpty()) {
        next_ = rows_.count();  // rows that vanished meanwhile end the report
        return {};
    }
    // Reports 2 and 3 group by phone or by user; the rows come in that order.
    const int report = rows_.report();
    QString out;
    for (const ReportRow& r : slice) {
        // The position counts from the start of the report, not of the slice, so table breaks and
        // group bands fall on the same rows whatever the slice size.
        const qint64 pos = next_++;
        if (format_ == Format::Csv) {
            QStringList fields;
            for (const QString* v : {&r.c1, &r.c2, &r.c3, &r.c4, &r.c5, &r.c6, &r.c7, &r.c8})
                fields << csvField(*v);
            out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
            continue;
        }
        ReportRowSource::Group g;
        if (grouped(report)) {
            // A group with first 3 and size 2 gets its head before position 3 and its foot after
            // position 4, even if a slice ends between them.
            g = rows_.groupAt(pos);
            if (pos == g.first) out += bandRow(groupHead(report, r, texts_), "group");
        }
        out += detail(r, titles_.value(7));
        // After positions 39, 79 and so on the table is closed and a new one opened at once. A
        // table is therefore open whenever a group foot, the next row or the summary of tail()
        // follows.
        if ((pos + 1) % kRowsPerTable == 0)
            out += QStringLiteral("</table>\n") + QLatin1String(kTableStart);
        if (grouped(report) && pos == g.first + g.size - 1)
            out += bandRow(groupFoot(report, r, g.size, texts_), "footer");
    }
    return out;
}

QString html(const QList<ReportRow>& rows, const ReportFilter& f, const Translator& texts,
             const QDateTime& printedAt) {
    QString out;
    // The list takes its report number from the filter, so the grouping, which asks the rows,
    // agrees with the title, which asks the filter.
    writeHtml(ReportRowList(rows, f.report), f, texts, printedAt, [&](const QString& piece) {
        out += piece;
        return true;
    });
    return out;
}

}  // namespace report_output
