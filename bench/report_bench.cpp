// A report over a period whose archives hold many rows (1 000 000 by default),
// as the report filter runs it: gathering the live table and every archive day
// into the scratch table, the report query, the report's HTML, and laying out
// and painting its pages on a PDF writer (the same painting as the preview's).
// Prints the time of each phase, the time until the first page could be shown
// and the peak memory (VmHWM). Nothing is asserted.
// Usage: report_bench [rows] [rows-to-lay-out]   (the second defaults to rows)
#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "core/AppPaths.h"
#include "i18n/Translator.h"
#include "reports/ReportGatherer.h"
#include "reports/ReportOutput.h"
#include "reports/ReportQuery.h"
#include "reports/ui/ReportPages.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const int laidOut = argc > 2 ? std::atoi(argv[2]) : rows;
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
    std::printf("archives of %d rows over 61 days made in %.1f s\n", rows, t.elapsed() / 1000.0);
    std::fflush(stdout);
    const long before = peakKiB();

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
    const double gather = t.elapsed() / 1000.0;
    std::printf("gathering: %.2f s (%d steps, longest step %d ms: the window's longest pause)\n",
                gather, gatherer.stepsTotal(), longestStep);
    std::fflush(stdout);
    t.start();
    QList<ReportRow> found = report_query::rows(gatherer.memory(), filter, false);
    gatherer.finish();
    const double query = t.elapsed() / 1000.0;
    if (found.size() > laidOut) found.resize(laidOut);
    t.start();
    const QString html = report_output::html(found, filter, texts, QDateTime::currentDateTime());
    const double layoutText = t.elapsed() / 1000.0;
    std::printf("query: %.2f s, report text: %.2f s (%.1f MB of HTML) for %d rows\n", query,
                layoutText, html.size() * 2 / 1e6, int(found.size()));
    std::fflush(stdout);
    t.start();
    QFile pdfFile(dir.filePath(QStringLiteral("report.pdf")));
    pdfFile.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdfFile);
    const int pages = report_pages::paint(html, writer, QStringLiteral("Page"));
    const double paint = t.elapsed() / 1000.0;
    const double toFirstPage = total.elapsed() / 1000.0;

    std::printf("layout and painting of %d pages: %.2f s\n", pages, paint);
    std::printf("time to the first preview page: %.2f s with %d rows laid out (target under 5 s)\n",
                toFirstPage, int(found.size()));
    std::printf("peak memory: %.0f MB (%.0f MB before the report)\n", peakKiB() / 1024.0,
                before / 1024.0);
    return 0;
}
