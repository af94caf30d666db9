// The message grid over a large "Messages" table: time to open it (build,
// reopen the view, first paint), to scroll to the end, one refresh request
// and one re-read, sorting by a column without an index, and the memory the
// process holds. Usage: grid_bench [rows]   (default 100 000; offscreen
// platform unless QT_QPA_PLATFORM is set)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "Percentile.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"
#include "core/AppPaths.h"
#include "settings/CurrentSettings.h"
#include "store/MainDatabase.h"

namespace {

// Times the grid by calling its steps directly, without ever entering the application's event
// loop; painting is forced by grabbing the viewport. The table is filled first, then one grid and
// its model go through all the steps. Each step starts from the scroll position, sort order and
// cached rows that the earlier ones left, so moving a step changes what the later figures mean.
// Memory is read before the grid exists, once it is open, after the timed steps and after the
// jumps, and the later readings are compared with the first.
void fill(QSqlDatabase db, int rows) {
    // One transaction for all the rows; otherwise SQLite would commit each insert by itself.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO Messages (C1, C2, C3, C4, C5, C6, C7, C7n, C8, C9, "
                       "C10, C11, C12, CNP) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    const int states[] = {1, 2, 3, 4, 6, 8, 12};
    for (int i = 0; i < rows; ++i) {
        // The values follow the column order of the statement, as they are bound by position.
        // Phones jump about: row 126 ends in 0997794, row 127 in 0005710. Keys have a fixed length
        // and rise with i, so key order is creation order.
        for (const QVariant& v : QVariantList{
                 QStringLiteral("2026-12-16"), QStringLiteral("10:00:00"),
                 // Phones in an order unrelated to creation, for the sort by phone.
                 QStringLiteral("0722%1").arg((i * 7919) % 1000003, 7, 10, QLatin1Char('0')),
                 QStringLiteral("Contact %1").arg(i % 500), QString(), QStringLiteral("Operator"),
                 QStringLiteral("State"), states[i % 7],
                 QStringLiteral("A message of ordinary length, number %1").arg(i), 1,
                 QString::number(i % 256), QString(), i % 3,
                 QStringLiteral("20261216100000000%1").arg(i, 8, 10, QLatin1Char('0'))})
            q.addBindValue(v);
        q.exec();
    }
    db.commit();
}

// Takes the number from the VmRSS line, which the kernel gives in kB; -1 when the file cannot be
// opened or has no such line.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Only work done before the step returns is counted, so a step that should include drawing has to
// paint by itself.
double ms(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return double(t.nsecsElapsed()) / 1e6;
}

// Median of several runs of a step that can be repeated.
double medianMs(int runs, const std::function<void()>& step) {
    // Callers pass odd counts, so the median is a real middle run: the 4th of 7 or the 11th of 21.
    QList<double> times;
    for (int i = 0; i < runs; ++i) times << ms(step);
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication is built, because its constructor chooses the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;

    // Declared before the database, so it is destroyed after it and the folder outlasts the open
    // file.
    QTemporaryDir dir;
    MainDatabase db;
    if (!db.open(AppPaths::forFolder(dir.path()).databaseFile()).ok) qFatal("cannot open database");
    std::printf("rows in \"Messages\":           %d\n", rows);
    std::printf("filling the table:            %8.1f ms\n", ms([&] { fill(db.db(), rows); }));
    const long rssBefore = residentKb();

    CurrentSettings settings;
    settings.set(QStringLiteral("Display colors"), true);
    // Kept outside the timed step so that the grid survives it.
    std::unique_ptr<MessageGrid> grid;
    const double openMs = ms([&] {
        grid = std::make_unique<MessageGrid>(db.db(), settings);
        grid->resize(1200, 800);
        grid->show();
        grid->messages().reload();
        grid->viewport()->grab();
    });
    const long rssOpen = residentKb();
    MessageGridModel& model = grid->messages();
    QScrollBar* bar = grid->verticalScrollBar();
    const auto paint = [&] { grid->viewport()->grab(); };
    const auto toTop = [&] {
        bar->setValue(0);
        paint();
    };
    const auto toEnd = [&] {
        bar->setValue(bar->maximum());
        paint();
    };

    std::printf("open (build, reopen, paint):  %8.1f ms\n", openMs);
    std::printf("scroll to the end (first):    %8.1f ms\n", ms(toEnd));
    // Each run also times the return to the top and the refresh, so this is more than the scroll
    // alone.
    std::printf("scroll to the end (median):   %8.1f ms\n", medianMs(7, [&] {
                    toTop();
                    model.refresh();
                    toEnd();
                }));
    // Page by page through 5 000 rows, as dragging the scroll bar slowly would.
    toTop();
    const int step = bar->pageStep();
    // With a page step of 30, 5000 rows give 166 pages; a table shorter than one page still gives
    // 1.
    const int pages = std::max(1, std::min(rows, 5000) / std::max(1, step));
    const double throughMs = ms([&] {
        for (int i = 0; i < pages; ++i) {
            bar->setValue(bar->value() + step);
            paint();
        }
    });
    std::printf("one screen down (mean of %d):  %8.2f ms\n", pages, throughMs / pages);
    std::printf("DBRefresh request (median):   %8.3f ms\n",
                medianMs(21, [&] { grid->DBRefresh(); }));
    std::printf("re-read of the view (median): %8.1f ms\n", medianMs(7, [&] {
                    model.refresh();
                    paint();
                }));
    // The sort stays on for the scrolling steps that follow, which therefore run in phone order.
    std::printf("sort by phone (title click):  %8.1f ms\n", ms([&] {
                    model.titleClick(MessageGridModel::kPhoneColumn);
                    paint();
                }));
    std::printf("  then scroll to the end:     %8.1f ms\n", ms(toEnd));
    std::printf("  then to the middle:         %8.1f ms\n", ms([&] {
                    bar->setValue(bar->maximum() / 2);
                    paint();
                }));
    std::printf("  then one screen down:       %8.1f ms\n", ms([&] {
                    bar->setValue(bar->value() + step);
                    paint();
                }));
    std::printf("blink step with repaint:      %8.2f ms\n", medianMs(21, [&] {
                    grid->blinkTick();
                    paint();
                }));
    // Read before the reload and the jumps, so their growth shows apart from that of the earlier
    // steps.
    const long rssAfter = residentKb();
    // Jumps over the whole table in creation order: memory must not grow with
    // the rows seen.
    model.reload();
    std::printf("200 jumps over the table:     %8.1f ms\n", ms([&] {
                    for (int i = 0; i <= 200; ++i) {
                        // Positions run from the top (i = 0) to the very end (i = 200). The
                        // product is taken in 64 bits, as 200 times a maximum above about 10.7
                        // million would overflow an int.
                        bar->setValue(int(qint64(bar->maximum()) * i / 200));
                        paint();
                    }
                }));
    const long rssJumps = residentKb();
    std::printf("rows cached by the model:     %8d (at most %d)\n", model.cachedRowCount(),
                MessageGridModel::maxCachedRows());
    std::printf("resident memory before grid:  %8ld kB\n", rssBefore);
    std::printf("resident memory, grid open:   %8ld kB (+%ld kB)\n", rssOpen, rssOpen - rssBefore);
    std::printf("  after the steps above:      %8ld kB (+%ld kB)\n", rssAfter,
                rssAfter - rssBefore);
    std::printf("  after the jumps:            %8ld kB (+%ld kB)\n", rssJumps,
                rssJumps - rssBefore);
    return 0;
}
