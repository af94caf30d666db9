/*
 * Checks the report preview and its writers by reading back what they produce: page pictures, PDF
 * files taken apart with pdftotext and pdfinfo, and CSV and HTML files. Rows come either
 * ready-made from manyRows or from the live table by way of the gatherer and OrderedReport.
 * Counting pages and saving both go on in the event loop after the starting call has returned, so
 * the tests place a signal spy beforehand and wait for countingFinished or pagesWritten before
 * they judge the result.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>

#include "ReportRig.h"
#include "reports/OrderedReport.h"
#include "reports/ReportOutput.h"
#include "reports/ui/ReportPageView.h"
#include "reports/ui/ReportPages.h"
#include "reports/ui/ReportPainter.h"
#include "reports/ui/TRaportSMS.h"

namespace {

// Page 0 means the whole document; PDF pages count from 1, and the same number as first and last
// picks a single page. If the tool fails the text is empty, which makes the callers' searches
// fail.
QString pdfText(const QString& file, int page = 0) {
    QStringList args;
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    QProcess p;
    p.start("pdftotext", args << file << "-");
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Takes what follows the label, trims it and keeps its first line: "Pages:   4\nEncrypted: no"
// gives 4. Output without the label gives 0, which no caller expects.
int pdfPages(const QString& file) {
    QProcess p;
    p.start("pdfinfo", {file});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .section("Pages:", 1)
        .trimmed()
        .section('\n', 0, 0)
        .toInt();
}

// Rows are one second apart from midnight, so their order in the list is also their order in time.
// The largest call here, 20000 rows, ends at 05:33:19; past 86400 rows the times would start
// again.
QList<ReportRow> manyRows(int n) {
    QList<ReportRow> rows(n);
    for (int i = 0; i < n; ++i) {
        rows[i].c1 = "2012-01-31";
        rows[i].c2 = QTime(0, 0).addSecs(i).toString("hh:mm:ss");
        rows[i].c8 = QStringLiteral("message %1").arg(i);
    }
    return rows;
}

// An image without pixels counts as blank too, so the caller's check also catches a picture that
// was never made.
bool blank(const QImage& page) {
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != qRgb(255, 255, 255)) return false;
    return true;
}

// Messages of a grouped report in the live table, gathered and put in order
// as the filter dialog does it.
class ReportPreview : public Reports {
protected:
    // The gatherer is finished only after the rows have been built from its memory. Failures are
    // noted with EXPECT because the ASSERT macros cannot be used in a function that returns a
    // value.
    std::shared_ptr<OrderedReport> ordered(const ReportFilter& f) {
        const ReportGatherer::Period p{
            f.startDate.toString("yyyy-MM-dd"), f.startTime.toString("hh:mm:ss"),
            f.endDate.toString("yyyy-MM-dd"), f.endTime.toString("hh:mm:ss")};
        EXPECT_TRUE(gatherer.Culegedate(p));
        auto rows = std::make_shared<OrderedReport>(gatherer.memory());
        EXPECT_TRUE(rows->build(f, false));
        gatherer.finish();
        return rows;
    }
};

TEST_F(ReportPreview, ShowsTheFirstPageBeforeTheRestIsCountedThenCountsInTheBackground) {
    ReportFilter f;
    TRaportSMS preview(std::make_shared<ReportRowList>(manyRows(3000), 1), f, translator);
    preview.setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(preview.currentPage(), 0);
    // These checks run before any event is handled, so they see the state the constructor left.
    EXPECT_FALSE(preview.countingDone());
    EXPECT_LE(preview.pagesKnown(), 2) << "only the first page is laid out before showing";
    // The plus sign marks the number as a lower bound; it goes away once the count is complete.
    EXPECT_TRUE(preview.pageCountText().endsWith('+')) << preview.pageCountText().toStdString();
    EXPECT_FALSE(blank(preview.pageView()->picture()));

    QSignalSpy counted(&preview, &TRaportSMS::countingFinished);
    ASSERT_TRUE(counted.wait(60000));
    const int pages = counted.first().first().toInt();
    EXPECT_GT(pages, 50);
    EXPECT_EQ(preview.pageCountText(), QStringLiteral("of %1").arg(pages));

    auto* last = preview.findChild<QAction*>("lastPage");
    ASSERT_TRUE(last);
    last->trigger();
    // Pages are numbered from 0 here while the text says "of N", so the last one is N - 1.
    EXPECT_EQ(preview.currentPage(), pages - 1);
    EXPECT_FALSE(preview.findChild<QAction*>("nextPage")->isEnabled());
    preview.showPage(pages);  // past the end: stays where it is
    EXPECT_EQ(preview.currentPage(), pages - 1);
    preview.showPage(1);
    EXPECT_EQ(preview.currentPage(), 1);
}

TEST_F(ReportPreview, PdfHasEveryMessageOnceWithItsGroupAndAPageNumberOnEachPage) {
    // One transaction spares a commit for each of the 91 inserts; it is closed before the rows are
    // gathered.
    store.db().transaction();
    // Every third i goes to 0722, which makes 30 rows for Ana and 60 for 0733 without a name. The
    // tall message brings 0722 to 31 and the whole to 91.
    for (int i = 0; i < 90; ++i)
        live({"2012-01-31", QTime(8, 0).addSecs(i * 60).toString("hh:mm:ss"),
              i % 3 == 0 ? "0722" : "0733", i % 3 == 0 ? "Ana" : "",
              QStringLiteral("msg-%1").arg(i)});
    // A text taller than a page gets a page of its own and the rest go on.
    QString tall = "tall-start";
    for (int line = 0; line < 150; ++line) tall += QStringLiteral("\nline %1").arg(line);
    // At 07:00 it comes before the rest of its group, which starts at 08:00, so the other messages
    // must follow after the oversized one.
    live({"2012-01-31", "07:00:00", "0722", "Ana", tall});
    store.db().commit();
    ReportFilter f = period("2012-01-31 00:00:00", "2012-01-31 23:59:59", 2);
    TRaportSMS preview(ordered(f), f, translator);
    preview.setAttribute(Qt::WA_DeleteOnClose, false);
    const QString pdf = home.dir.filePath("grouped.pdf");
    QSignalSpy written(&preview, &TRaportSMS::pagesWritten);
    QString error;
    // The return value tells only that writing has begun; the outcome comes with pagesWritten,
    // success first and the error text last.
    ASSERT_TRUE(preview.startPdf(pdf, &error)) << error.toStdString();
    ASSERT_TRUE(written.wait(60000));
    ASSERT_TRUE(written.first().first().toBool())
        << written.first().last().toString().toStdString();

    const int pages = pdfPages(pdf);
    // Nothing waited for countingFinished, yet the count must be complete once the file is written
    // and must agree with it.
    EXPECT_TRUE(preview.countingDone());
    EXPECT_EQ(pages, preview.pagesKnown());
    EXPECT_GE(pages, 4);
    QString all;
    for (int n = 1; n <= pages; ++n) {
        const QString page = pdfText(pdf, n);
        EXPECT_TRUE(page.contains(QStringLiteral("Page: %1").arg(n))) << n;
        all += page;
    }
    // The word boundaries keep msg-1 from being counted again in msg-10 to msg-19.
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ(all.count(QRegularExpression(QStringLiteral("\\bmsg-%1\\b").arg(i))), 1) << i;
    EXPECT_EQ(all.count("tall-start"), 1);
    // This group runs over more than one page, yet its heading is printed once.
    EXPECT_EQ(all.count("Phone: 0722 (Ana)"), 1);
    EXPECT_TRUE(all.contains("Total messages 0722: 31"));
    EXPECT_TRUE(all.contains("Total messages 0733: 60"));
    EXPECT_TRUE(pdfText(pdf, pages).contains("Total messages 91"));
}

TEST_F(ReportPreview, AnEmptyReportIsOnePageWithItsTotal) {
    for (int report : {1, 2}) {
        ReportFilter f;
        f.report = report;
        // The painter is used without a preview window, so writePdf does its work within the call
        // and returns the outcome directly.
        ReportPainter pages(std::make_shared<ReportRowList>(QList<ReportRow>{}, report), f,
                            translator, QDateTime::currentDateTime());
        const QString pdf = home.dir.filePath(QStringLiteral("empty%1.pdf").arg(report));
        QString error;
        ASSERT_TRUE(report_pages::writePdf(pages, pdf, "empty", &error)) << error.toStdString();
        EXPECT_EQ(pdfPages(pdf), 1);
        const QString text = pdfText(pdf);
        EXPECT_TRUE(text.contains(report == 1 ? "Total messages: 0" : "Total messages 0"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("Page: 1"));
    }
}

TEST_F(ReportPreview, SavingCsvAndHtmlInSlicesWritesTheWholeReport) {
    QList<ReportRow> rows = manyRows(4500);
    // Whole-number division gives 070 to 074: four groups of 1000 and a last one of 500.
    for (qsizetype i = 0; i < rows.size(); ++i) rows[i].c3 = QStringLiteral("07%1").arg(i / 1000);
    ReportFilter f;
    f.report = 2;
    TRaportSMS preview(std::make_shared<ReportRowList>(rows, 2), f, translator);
    preview.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy written(&preview, &TRaportSMS::pagesWritten);

    const QString csv = home.dir.filePath("r.csv");
    // startText is told nothing but the file name, so the ending decides between CSV and HTML.
    ASSERT_TRUE(preview.startText(csv, nullptr));
    ASSERT_TRUE(written.wait(60000));
    // Taking the signal out empties the spy, so the HTML save below is judged by its own result.
    ASSERT_TRUE(written.takeFirst().first().toBool());
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    // The file written in slices must equal the text made in one piece, so a row lost or doubled
    // where two slices meet would show.
    EXPECT_EQ(QString::fromUtf8(csvFile.readAll()), report_output::csv(rows, translator));

    const QString html = home.dir.filePath("r.html");
    ASSERT_TRUE(preview.startText(html, nullptr));
    ASSERT_TRUE(written.wait(60000));
    ASSERT_TRUE(written.takeFirst().first().toBool());
    QFile htmlFile(html);
    ASSERT_TRUE(htmlFile.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(htmlFile.readAll());
    EXPECT_EQ(text.count("Message: message "), 4500);
    EXPECT_EQ(text.count("Phone: 07"), 5);
    EXPECT_TRUE(text.contains("Total messages 073: 1000"));
    EXPECT_TRUE(text.contains("Total messages 074: 500"));
    // The grand total and the closing tags stand at the very end, so the last slice was written
    // and the document closed.
    EXPECT_TRUE(text.endsWith("Total messages 4500</td></tr>\n</table></body></html>\n"));
}

TEST_F(ReportPreview, CancellingASaveLeavesTheEarlierFileAsItWas) {
    ReportFilter f;
    TRaportSMS preview(std::make_shared<ReportRowList>(manyRows(20000), 1), f, translator);
    preview.setAttribute(Qt::WA_DeleteOnClose, false);
    // Both formats are cancelled on the same preview, so the second pass also shows that a
    // cancelled save does not block the next.
    for (const char* name : {"kept.pdf", "kept.html"}) {
        const QString file = home.dir.filePath(name);
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier report");
        earlier.close();

        QSignalSpy written(&preview, &TRaportSMS::pagesWritten);
        ASSERT_TRUE(file.endsWith(".pdf") ? preview.startPdf(file, nullptr)
                                          : preview.startText(file, nullptr));
        EXPECT_TRUE(preview.writingPages());
        QTest::qWait(60);  // a few slices in
        auto* progress = preview.findChild<QProgressDialog*>("pagesProgress");
        ASSERT_TRUE(progress);
        auto* cancel = progress->findChild<QPushButton*>();
        ASSERT_TRUE(cancel);
        cancel->click();
        // The click is handled at once, with no events in between, so the save must stop and
        // report inside it.
        ASSERT_EQ(written.size(), 1) << name;
        EXPECT_FALSE(written.first().first().toBool());
        EXPECT_FALSE(preview.writingPages());
        // The old text can be there only if the save did not empty or replace the target before it
        // was complete.
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        EXPECT_EQ(earlier.readAll(), "earlier report") << name;
    }
}

}  // namespace
