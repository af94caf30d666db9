// A report over a period whose archives hold many rows (1 000 000 by default),
// as the report filter and its preview run it: gathering the live table and
// every archive day into the scratch table, putting the filtered rows in the
// report's order, laying out and painting the first page as the preview shows
// it, then counting the remaining pages as the preview does in the background
// and painting pages into a PDF as printing does.
// Prints the time of each phase, the time until the first page is on screen,
// the rates of the background work and the peak memory (VmHWM). Nothing is
// asserted.
// Usage: report_bench [rows] [seconds-of-counting] [pdf-pages]
//        (defaults: 1000000 rows, count until done, 200 PDF pages)
#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include "GapMeter.h"

#include "core/AppPaths.h"
#include "i18n/Translator.h"
#include "reports/OrderedReport.h"
#include "reports/ReportGatherer.h"
#include "reports/ReportOutput.h"
#include "reports/ui/ReportPages.h"
#include "reports/ui/ReportPainter.h"
#include "store/ArchiveNames.h"
#include "store/MainDatabase.h"
#include "store/Schema.h"

namespace {

long peakKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double peakMB() {
    return peakKiB() / 1024.0;
}

// Rows spread evenly over October and November 2012, one table per day.
void fillArchives(const QString& archiveDir, int rows) {
    const QDate first(2012, 10, 1);
    const int days = 61;
    for (int month = 0; month < 2; ++month) {
        const QDate inMonth = first.addMonths(month);
        const QString file =
            archiveDir + *archive_names::monthFile(inMonth.toString(QStringLiteral("yyyy-MM-dd")));
        QDir().mkpath(QFileInfo(file).path());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
            db.setDatabaseName(file);
            db.open();
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
            q.exec(QStringLiteral("PRAGMA synchronous=OFF"));
            db.transaction();
            for (int d = 0; d < days; ++d) {
                const QDate day = first.addDays(d);
                if (day.month() != inMonth.month()) continue;
                const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
                const QString table = *archive_names::dayTable(date);
                q.exec(schema::createStatement(schema::messages(), table));
                QSqlQuery ins(db);
                ins.prepare(QStringLiteral("INSERT INTO \"%1\" (C1, C2, C3, C4, C5, C6, C7, C7n, "
                                           "C8, C10, C11, C12, CNP) VALUES (?, ?, ?, ?, '', "
                                           "'Dispatcher', 'sent', 2, ?, '17', '', 0, ?)")
                                .arg(table));
                const int from = int(qint64(rows) * d / days),
                          to = int(qint64(rows) * (d + 1) / days);
                for (int i = from; i < to; ++i) {
                    ins.addBindValue(date);
                    ins.addBindValue(QTime(0, 0)
                                         .addSecs((i - from) * 86399 / std::max(1, to - from))
                                         .toString(QStringLiteral("hh:mm:ss")));
                    ins.addBindValue(
                        QStringLiteral("07220%1").arg(i % 100000, 5, 10, QLatin1Char('0')));
                    ins.addBindValue(QStringLiteral("Client %1").arg(i % 5000));
                    ins.addBindValue(
                        QStringLiteral("Dispatch %1: the order is ready for collection at gate 4")
                            .arg(i));
                    ins.addBindValue(QString::number(i));
                    ins.exec();
                }
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase("fill");
    }
}

// The first page as the preview shows it: a sheet at 100 % on a 96 dpi screen.
void paintOnScreen(ReportPainter& report, int page) {
    const qreal scale = 96.0 / ReportPainter::kDotsPerInch;
    QImage sheet((ReportPainter::sheet() * scale).toSize(), QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.scale(scale, scale);
    p.translate(ReportPainter::body().topLeft());
    report.paintPage(page, p);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const double countFor = argc > 2 ? std::atof(argv[2]) : 1e9;
    const int pdfPages = argc > 3 ? std::atoi(argv[3]) : 200;
    QTemporaryDir dir;
    const AppPaths paths = AppPaths::forFolder(dir.path());
    MainDatabase db;
    db.open(paths.databaseFile());
    Translator texts(db.connectionName());
    texts.loadShippedIfEmpty();
    texts.open();

    QElapsedTimer t;
    t.start();
    fillArchives(paths.archiveDir, rows);
    std::printf("archives of %d rows over 61 days made in %.1f s (peak so far %.0f MB)\n", rows,
                t.elapsed() / 1000.0, peakMB());
    std::fflush(stdout);

    ReportFilter filter;
    filter.startDate = QDate(2012, 10, 1);
    filter.endDate = QDate(2012, 11, 30);
    ReportGatherer gatherer(paths.databaseFile(), paths.archiveDir);
    QElapsedTimer total;
    total.start();
    t.start();
    int longestStep = 0;
    gatherer.begin({"2012-10-01", "00:00:00", "2012-11-30", "23:59:59"});
    for (bool more = true; more;) {
        QElapsedTimer s;
        s.start();
        more = gatherer.step();
        longestStep = std::max(longestStep, int(s.elapsed()));
    }
    std::printf("gathering: %.2f s (%d steps, longest step %d ms), peak %.0f MB\n",
                t.elapsed() / 1000.0, gatherer.stepsTotal(), longestStep, peakMB());
    std::fflush(stdout);

    t.start();
    auto ordered = std::make_shared<OrderedReport>(gatherer.memory());
    double orderingGap = 0;
    {
        // As the filter dialog does it: on a worker, with the event loop running.
        GapMeter gaps;
        QThread* worker = QThread::create([&] { ordered->build(filter, false); });
        QEventLoop loop;
        QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
        worker->start();
        loop.exec();
        worker->wait();
        delete worker;
        orderingGap = gaps.longestMs();
    }
    gatherer.finish();
    std::printf(
        "ordering %lld rows into the paged table: %.2f s on a worker (longest stall of "
        "the event loop meanwhile %.0f ms), peak %.0f MB\n",
        ordered->count(), t.elapsed() / 1000.0, orderingGap, peakMB());
    std::fflush(stdout);

    t.start();
    ReportPainter report(ordered, filter, texts, QDateTime::currentDateTime());
    paintOnScreen(report, 0);
    std::printf("first page laid out and painted: %.3f s\n", t.elapsed() / 1000.0);
    std::printf("time to the first preview page: %.2f s (target under 5 s)\n",
                total.elapsed() / 1000.0);
    std::fflush(stdout);

    // The preview's background count, slice by slice.
    t.start();
    int longestSlice = 0;
    while (!report.complete() && t.elapsed() < countFor * 1000) {
        QElapsedTimer s;
        s.start();
        while (s.elapsed() < 15 && report.measureNextPage()) {
        }
        longestSlice = std::max(longestSlice, int(s.elapsed()));
    }
    const double counted = t.elapsed() / 1000.0;
    std::printf("background count: %d pages%s in %.1f s, %.0f pages/s (longest slice %d ms)\n",
                report.pagesKnown(), report.complete() ? " (all)" : " so far", counted,
                report.pagesKnown() / std::max(counted, 1e-3), longestSlice);
    std::fflush(stdout);

    // A jump to the last page known, as "Last page" does once counted.
    t.start();
    paintOnScreen(report, report.pagesKnown() - 1);
    std::printf("painting page %d: %.3f s\n", report.pagesKnown(), t.elapsed() / 1000.0);

    // Printing: the first pdf-pages pages on a PDF writer.
    t.start();
    QFile pdfFile(dir.filePath(QStringLiteral("report.pdf")));
    pdfFile.open(QIODevice::WriteOnly);
    int painted = 0;
    {
        QPdfWriter writer(&pdfFile);
        writer.setResolution(int(ReportPainter::kDotsPerInch));
        writer.setPageLayout(report_pages::pageLayout());
        report_pages::PageRun run(report, writer);
        run.begin();
        while (run.pagesPainted() < pdfPages && run.step(40)) {
        }
        painted = run.pagesPainted();
        run.end();
    }
    const double pdf = t.elapsed() / 1000.0;
    std::printf("PDF: %d pages in %.2f s, %.0f pages/s, %.1f MB\n", painted, pdf,
                painted / std::max(pdf, 1e-3), pdfFile.size() / 1e6);
    // Saving the whole report as CSV and as HTML, streamed from the paged rows.
    for (const char* format : {"csv", "html"}) {
        t.start();
        const QString file = dir.filePath(QStringLiteral("report.") + QLatin1String(format));
        QString error;
        const bool csv = qstrcmp(format, "csv") == 0;
        report_pages::writeText(
            [&](const report_output::Sink& sink) {
                return csv ? report_output::writeCsv(*ordered, texts, sink)
                           : report_output::writeHtml(*ordered, filter, texts,
                                                      QDateTime::currentDateTime(), sink);
            },
            file, &error);
        std::printf("%s of all %lld rows: %.2f s, %.0f MB, peak %.0f MB\n", format,
                    ordered->count(), t.elapsed() / 1000.0, QFileInfo(file).size() / 1e6, peakMB());
        std::fflush(stdout);
    }
    std::printf("peak memory: %.0f MB\n", peakMB());
    return 0;
}
