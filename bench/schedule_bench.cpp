// The schedule check over many jobs (1 000 unless asked): the clock timer
// runs every 500 ms, and at every fifth minute it examines the whole table.
// Prints the time of one full check (median and longest of many, at moments
// when nothing is due and when every tenth job is due) and of a tick that
// does not examine the table.
// Usage: schedule_bench [jobs]
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "BenchStore.h"
#include "Percentile.h"
#include "schedule/Scheduler.h"
#include "store/MainDatabase.h"

namespace {

double checkMs(Scheduler& s, const QDateTime& at) {
    QElapsedTimer t;
    t.start();
    const QDate d = at.date();
    const QTime h = at.time();
    s.verifica_programare(quint16(d.year()), quint16(d.month()), quint16(d.day()),
                          quint16(h.hour()), quint16(h.minute()));
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int jobs = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    BenchDatabase rig;
    MainDatabase& db = rig.db;
    QSqlQuery q(db.db());
    db.db().transaction();
    q.prepare(
        QStringLiteral("INSERT INTO Schedule (C0, C1, C2, C3, C4, C5, C6, C8, C9, C11, C12, CNP) "
                       "VALUES (?, ?, ?, ?, ?, 0, 'Drivers', 'Shift at six', 0, 1, 0, ?)"));
    // Every tenth job runs every five minutes; the others daily at a fixed
    // time that the measured moments never reach.
    for (int i = 0; i < jobs; ++i) {
        const bool often = i % 10 == 0;
        q.addBindValue(QStringLiteral("####"));
        q.addBindValue(QStringLiteral("##"));
        q.addBindValue(QStringLiteral("##"));
        q.addBindValue(often ? QStringLiteral("##") : QStringLiteral("23"));
        q.addBindValue(often ? QStringLiteral("##") : QStringLiteral("55"));
        q.addBindValue(QStringLiteral("%1").arg(i, 25, 10, QLatin1Char('0')));
        q.exec();
    }
    db.db().commit();

    // Due jobs wait in the queue behind the one on offer, as they do while a
    // notice is shown; each moment starts from a fresh queue.
    QList<double> due, none, runs;
    int sent = 0;
    QDateTime at(QDate(2026, 12, 16), QTime(8, 0));
    for (int i = 0; i < 30; ++i, at = at.addSecs(300)) {
        Scheduler s(db.db());
        s.send = [&](const ScheduledSend&) { return ++sent; };
        due << checkMs(s, at);
        // One job run as its notice's timer runs it: its last run is written.
        QElapsedTimer t;
        t.start();
        s.runPending(s.pendingJob());
        runs << double(t.nsecsElapsed()) / 1e6;
    }
    // Every job's last run set past the measured moments: nothing is due.
    q.exec(QStringLiteral("UPDATE Schedule SET C10 = '209912312355'"));
    Scheduler quiet(db.db());
    at = QDateTime(QDate(2026, 12, 16), QTime(8, 0));
    for (int i = 0; i < 30; ++i, at = at.addSecs(300)) none << checkMs(quiet, at);
    QElapsedTimer t;
    t.start();
    const int ticks = 10000;
    const QDateTime offMinute(QDate(2026, 12, 16), QTime(9, 3, 10));
    quiet.tick(offMinute);  // the first tick examines; the rest of the minute skip
    t.restart();
    for (int i = 0; i < ticks; ++i) quiet.tick(offMinute);
    const double tickUs = double(t.nsecsElapsed()) / 1e3 / ticks;

    std::printf("schedule check over %d jobs (median / longest of 30):\n", jobs);
    std::printf("  every tenth job due (queued, the first offered): %.2f / %.2f ms\n", median(due),
                *std::max_element(due.begin(), due.end()));
    std::printf("  running the offered job: %.2f / %.2f ms (%d runs)\n", median(runs),
                *std::max_element(runs.begin(), runs.end()), sent);
    std::printf("  nothing due:                 %.2f / %.2f ms\n", median(none),
                *std::max_element(none.begin(), none.end()));
    std::printf("  a tick that does not examine the table: %.2f us\n", tickUs);
    return 0;
}
