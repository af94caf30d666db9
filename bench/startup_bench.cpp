// Time from process start to the main window shown with its start-up step
// run, on an empty database and on one with 100 000 rows in "Messages".
// Usage: startup_bench [runs]   (offscreen platform unless QT_QPA_PLATFORM is set)
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "Percentile.h"
#include "core/AppPaths.h"
#include "store/MainDatabase.h"

namespace {

// Creates the database in the home folder by opening it there, then adds the rows. The local
// MainDatabase goes out of scope on return, before the program under test starts on the same
// folder.
void fill(const QString& home, int rows) {
    MainDatabase db;
    if (!db.open(AppPaths::forFolder(home).databaseFile()).ok) qFatal("cannot create database");
    // One transaction holds all the inserts; otherwise each of the 100 000 would be committed on
    // its own.
    db.db().transaction();
    QSqlQuery q(db.db());
    q.prepare(
        QStringLiteral("INSERT INTO Messages (C1, C2, C3, C4, C5, C6, C7, C7n, C8, C9, "
                       "C10, C11, C12, CNP) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < rows; ++i) {
        // The fourteen values are bound by position, so their order must follow the column list
        // above. Row 42 gets C3 "0722000042" and a CNP ending in 00000042.
        for (const QVariant& v :
             QVariantList{QStringLiteral("2026-12-16"), QStringLiteral("10:00:00"),
                          QStringLiteral("07220%1").arg(i % 100000, 5, 10, QLatin1Char('0')),
                          QStringLiteral("Contact"), QString(), QStringLiteral("Operator"),
                          QStringLiteral("SMS sent"), 2,
                          QStringLiteral("A message of ordinary length, number %1").arg(i), 1,
                          QString::number(i % 256), QString(), 1,
                          QStringLiteral("20261216100000000%1").arg(i, 8, 10, QLatin1Char('0'))})
            q.addBindValue(v);
        // After exec the next addBindValue starts at the first placeholder again, so one prepared
        // statement serves all rows.
        q.exec();
    }
    db.db().commit();
}

struct Sample {
    // From just before the start of the process until its "started after" text was read here; -1
    // if that text never came.
    double wallMs;
    // The figure the program itself prints after that text, or -1 without it.
    double reportedMs;
};

Sample startOnce(const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_HOME"), home);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_NONINTERACTIVE"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--quit-after-start")});
    QByteArray err;
    double wall = -1;
    while (p.state() != QProcess::NotRunning || p.bytesAvailable()) {
        p.waitForReadyRead(100);
        // Output is accumulated, so a marker split between two reads is still found.
        err += p.readAllStandardError();
        if (wall < 0 && err.contains("started after")) wall = double(t.nsecsElapsed()) / 1e6;
        // Standard output is not read here, so bytesAvailable() could stay above zero once the
        // process has ended and keep the loop turning without this break.
        if (p.state() == QProcess::NotRunning) break;
    }
    p.waitForFinished();
    err += p.readAllStandardError();
    const qsizetype at = err.indexOf("started after ");
    // 14 is the length of "started after ", so "started after 312 ms" yields 312.
    const double reported = at < 0 ? -1 : err.mid(at + 14).split(' ').first().toDouble();
    return {wall, reported};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi turns a word into 0, which becomes one run.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("%-12s %6s %14s %18s\n", "rows", "runs", "median wall ms", "median in-app ms");
    for (int rows : {0, 100000}) {
        QTemporaryDir home;
        fill(home.path(), rows);
        startOnce(home.path());  // warm the page cache once
        QList<double> wall, reported;
        for (int i = 0; i < runs; ++i) {
            const Sample s = startOnce(home.path());
            wall << s.wallMs;
            reported << s.reportedMs;
        }
        std::printf("%-12d %6d %14.1f %18.1f\n", rows, runs, median(wall), median(reported));
    }
    return 0;
}
