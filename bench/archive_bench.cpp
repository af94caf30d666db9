// Archiving finished rows into the month files.
//  1. The bulk move of N finished rows (100 000 by default) dated over two
//     months, as "save all" runs it in the window: rows per second, and the
//     longest time the event loop is kept from running while it goes on.
//  2. What a plain "already copied?" check by key costs on an index-free day
//     table, for the day tables that move made and for one day of N rows: the
//     reason the move checks only the rows that a stopped move left marked.
// Usage: archive_bench [rows] [folder]   (the folder defaults to a temporary one)
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchStore.h"
#include "GapMeter.h"
#include "Percentile.h"
#include "core/AppPaths.h"
#include "core/EventLog.h"
#include "core/RemoteBroadcaster.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "store/Archive.h"
#include "store/ArchiveMover.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"

namespace {

void fill(MessageStore& store, int rows) {
    const int finished[] = {2, 4, 6, 7, 8, 9};
    store.db().transaction();
    for (int i = 0; i < rows; ++i) {
        MessageRow r = store.append();
        // Thirty days of October and of November 2012, in creation order.
        const int day = i * 60 / rows;
        r.c1 = day < 30 ? QStringLiteral("2012-10-%1").arg(day + 1, 2, 10, QLatin1Char('0'))
                        : QStringLiteral("2012-11-%1").arg(day - 29, 2, 10, QLatin1Char('0'));
        r.c2 = QStringLiteral("10:20:30");
        r.c3 = QStringLiteral("07220%1").arg(i % 100000, 5, 10, QLatin1Char('0'));
        r.c6 = QStringLiteral("Dispatcher");
        r.c7 = QStringLiteral("sent");
        r.c7n = finished[i % 6];
        r.c8 = QStringLiteral("Dispatch %1: the order is ready for collection at gate 4").arg(i);
        r.c10 = QString::number(i % 256);
        store.post(r);
    }
    store.db().commit();
}

// Mean time of a plain look-up by key in a day table. A row not copied yet (the
// usual case) is looked for in vain, which reads the whole table.
double checkMs(QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM \"%1\" WHERE CNP = ? LIMIT 1").arg(table));
    QList<double> ms;
    for (int i = 0; i < 20; ++i) {
        q.bindValue(0, QStringLiteral("2099%1").arg(i, 21, 10, QLatin1Char('0')));
        QElapsedTimer t;
        t.start();
        q.exec();
        q.next();
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    double sum = 0;
    for (double v : ms) sum += v;
    return sum / double(ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(60, atoi(argv[1])) : 100000;
    BenchStore rig(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString());
    MessageStore& store = rig.store;
    const AppPaths& paths = rig.paths;
    ShutdownFlag closing;
    Archive archive(paths.archiveDir, store, rig.events, rig.translator, rig.texts);
    ArchiveMover mover(archive, store, closing);

    fill(store, rows);
    std::printf("%d finished rows over 60 days of two months in %s\n", store.count(),
                qPrintable(rig.dir.path()));

    double longestMs = 0;
    QElapsedTimer wall;
    // Every turn of the event loop, to tell a rare stall from a steady one.
    QList<double> turns;
    QElapsedTimer turn;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        turns << double(turn.nsecsElapsed()) / 1e6;
        turn.restart();
    });
    {
        GapMeter gaps;
        turn.start();
        beat.start(1);
        // The meter's first beat comes after its first millisecond.
        QTimer::singleShot(5, [&] {
            wall.start();
            if (!mover.start(ArchiveMover::Selection::Finished, 0)) qFatal("nothing to move");
        });
        QObject::connect(&mover, &ArchiveMover::finished, [&] {
            longestMs = gaps.longestMs();
            app.quit();
        });
        app.exec();
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const Archive::Outcome& done = mover.outcome();
    std::printf("moved %d rows in %.1f s: %.0f rows per second; %d left, failed: %s\n", done.moved,
                seconds, done.moved / seconds, store.count(), done.failed ? "yes" : "no");
    std::printf("longest stall of the event loop while moving: %.1f ms (budget per batch %d ms)\n",
                longestMs, mover.budgetMs);
    const auto over =
        std::count_if(turns.cbegin(), turns.cend(), [](double ms) { return ms > 50; });
    std::printf(
        "turns of the event loop: median %.1f ms, 99th percentile %.1f ms, %lld of %lld "
        "over 50 ms\n",
        median(turns), percentile(turns, 0.99), qlonglong(over), qlonglong(turns.size()));

    // The cost of checking by key without an index.
    MainDatabase month;
    if (!month
             .open(paths.archiveDir + QStringLiteral("Year_2012/Octomber_2012.dbe"),
                   QStringLiteral("bench-month"), {})
             .ok)
        qFatal("no archive month");
    QSqlQuery q(month.db());
    q.exec(QStringLiteral("SELECT count(*) FROM SMS20121001"));
    q.next();
    const int dayRows = q.value(0).toInt();
    const double dayMs = checkMs(month.db(), QStringLiteral("SMS20121001"));
    std::printf("plain check by key (row not there) in a day table of %d rows: %.3f ms\n", dayRows,
                dayMs);
    q.exec(QStringLiteral("CREATE TABLE Oneday AS SELECT * FROM SMS20121001 WHERE 0"));
    month.db().transaction();
    for (int d = 1; d <= 30; ++d)
        q.exec(QStringLiteral("INSERT INTO Oneday SELECT * FROM SMS201210%1")
                   .arg(d, 2, 10, QLatin1Char('0')));
    q.exec(QStringLiteral("INSERT INTO Oneday SELECT * FROM Oneday"));
    month.db().commit();
    q.exec(QStringLiteral("SELECT count(*) FROM Oneday"));
    q.next();
    const int bigRows = q.value(0).toInt();
    const double bigMs = checkMs(month.db(), QStringLiteral("Oneday"));
    std::printf("plain check by key (row not there) in a day table of %d rows: %.3f ms\n", bigRows,
                bigMs);
    std::printf(
        "checking every row while such a day fills from empty: about %.0f s; "
        "for the move above (%d-row days): about %.1f s\n",
        double(bigRows) * bigMs / 2 / 1000, dayRows, double(done.moved) * dayMs / 2 / 1000);
    return 0;
}
