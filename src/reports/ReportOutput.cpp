#include "reports/ReportOutput.h"

#include <QStringList>

#include "i18n/Translator.h"

namespace report_output {
namespace {

QString esc(const QString& s) {
    return s.toHtmlEscaped();
}

QString csvField(const QString& s) {
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) &&
        !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')))
        return s;
    QString quoted = s;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Column titles of the grid for C1 .. C7, and C8.
QStringList columnTitles(const Translator& t) {
    QStringList titles;
    for (int id = 43; id <= 50; ++id)
        titles << t.GetTranslation(QStringLiteral("ID%1").arg(id, 4, 10, QLatin1Char('0')));
    return titles;
}

// Fixed shares of the width for C1 .. C7, so that the short tables a long
// report is cut into line up as one.
constexpr int kWidths[7] = {12, 11, 15, 17, 12, 11, 22};

// A table of many rows takes the text layout far longer than several short
// ones: a report of thousands of messages is cut into tables of this many rows.
constexpr int kRowsPerTable = 40;
const char* kTableStart = "<table width=\"100%\" cellspacing=\"0\">";

QString detail(const ReportRow& r, const QString& messageTitle) {
    QString out = QStringLiteral("<tr>");
    int column = 0;
    for (const QString* v : {&r.c1, &r.c2, &r.c3, &r.c4, &r.c5, &r.c6, &r.c7})
        out += QStringLiteral("<td width=\"%1%\">").arg(kWidths[column++]) + esc(*v) +
               QStringLiteral("</td>");
    out += QStringLiteral("</tr><tr><td></td><td colspan=\"6\" class=\"text\">") +
           esc(messageTitle) + QStringLiteral(": ") +
           esc(r.c8).replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           QStringLiteral("</td></tr>\n");
    return out;
}

QString bandRow(const QString& text, const char* cls) {
    return QStringLiteral("<tr><td colspan=\"7\" class=\"%1\">%2</td></tr>\n")
        .arg(QLatin1String(cls), esc(text));
}

}  // namespace

QString clipboardText(const QList<ReportRow>& rows) {
    QStringList lines;
    for (const ReportRow& r : rows) {
        QString text = r.c8;
        text.remove(QLatin1Char('\t'));
        text.remove(QLatin1Char('\n'));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        lines << r.c3 + QLatin1Char('\t') + r.c4 + QLatin1Char('\t') + QLatin1Char('"') + text +
                     QLatin1Char('"');
    }
    return lines.join(QStringLiteral("\r\n"));
}

QString csv(const QList<ReportRow>& rows, const Translator& texts) {
    QStringList header;
    for (const QString& t : columnTitles(texts)) header << csvField(t);
    QString out = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const ReportRow& r : rows) {
        QStringList fields;
        for (const QString* v : {&r.c1, &r.c2, &r.c3, &r.c4, &r.c5, &r.c6, &r.c7, &r.c8})
            fields << csvField(*v);
        out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return out;
}

QString title(const ReportFilter& f, const Translator& texts) {
    const char* id = f.report == 2 ? "ID0247" : f.report == 3 ? "ID0248" : "ID0246";
    const QString blank = QStringLiteral(" ");
    return texts.GetWriting(QStringList{texts.GetTranslation(QLatin1String(id)), blank,
                                        f.startDate.toString(QStringLiteral("yyyy-MM-dd")), blank,
                                        f.startTime.toString(QStringLiteral("hh:mm:ss")),
                                        QStringLiteral(" - "),
                                        f.endDate.toString(QStringLiteral("yyyy-MM-dd")), blank,
                                        f.endTime.toString(QStringLiteral("hh:mm:ss"))});
}

QString html(const QList<ReportRow>& rows, const ReportFilter& f, const Translator& texts,
             const QDateTime& printedAt) {
    const QStringList titles = columnTitles(texts);
    const QString total = texts.GetTranslation(QStringLiteral("ID0237"));
    QString out = QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><style>"
        "body{font-family:sans-serif;font-size:9pt}table{border-collapse:collapse;width:100%}"
        "th{text-align:left;border-bottom:1px solid black}td{padding:1px 4px}"
        ".text{padding-bottom:4px}.group{font-weight:bold;padding-top:6px}"
        ".footer{font-style:italic}.title{font-size:12pt;font-weight:bold}"
        "</style><title>");
    out += esc(title(f, texts)) + QStringLiteral("</title></head><body>\n");
    out += QStringLiteral(
               "<table width=\"100%\"><tr><td>%1</td><td align=\"right\">%2</td></tr>"
               "<tr><td colspan=\"2\" align=\"center\" class=\"title\">%3</td></tr></table>\n")
               .arg(printedAt.date().toString(QStringLiteral("yyyy-MM-dd")),
                    printedAt.time().toString(QStringLiteral("hh:mm:ss")), esc(title(f, texts)));
    out += QStringLiteral("<table width=\"100%\" cellspacing=\"0\"><thead><tr>");
    for (int i = 0; i < 7; ++i)
        out += QStringLiteral("<th>") + esc(titles[i]) + QStringLiteral("</th>");
    out += QStringLiteral("</tr></thead>\n");

    // Reports 2 and 3 group by phone or by user; the rows come in that order.
    const auto key = [&](const ReportRow& r) { return f.report == 2 ? r.c3 : r.c6; };
    const bool grouped = f.report == 2 || f.report == 3;
    int inTable = 0;
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype end = i + 1;
        if (grouped)
            while (end < rows.size() && key(rows[end]) == key(rows[i])) ++end;
        else
            end = rows.size();
        if (grouped) {
            QString head =
                (f.report == 2 ? titles[2] : titles[5]) + QStringLiteral(": ") + key(rows[i]);
            if (f.report == 2 && !rows[i].c4.isEmpty())
                head += QStringLiteral(" (") + rows[i].c4 + QLatin1Char(')');
            out += bandRow(head, "group");
        }
        for (qsizetype j = i; j < end; ++j) {
            out += detail(rows[j], titles[7]);
            if (++inTable % kRowsPerTable == 0)
                out += QStringLiteral("</table>\n") + QLatin1String(kTableStart);
        }
        if (grouped)
            out += bandRow(total + QLatin1Char(' ') + key(rows[i]) + QStringLiteral(": ") +
                               QString::number(end - i),
                           "footer");
        i = end;
    }
    out += bandRow(total + (f.report == 1 ? QStringLiteral(": ") : QStringLiteral(" ")) +
                       QString::number(rows.size()),
                   "group");
    out += QStringLiteral("</table></body></html>\n");
    return out;
}

}  // namespace report_output
