// The single-instance check as the user meets it, on the real program:
//  - hand-over: a second copy started beside a running one, from its start to
//    its exit (the running copy has been asked to come to the front);
//  - after a kill: start-up of a copy whose predecessor was killed outright
//    and left its registration, against start-up on a folder left cleanly.
// Usage: handover_bench [runs]   (offscreen platform unless QT_QPA_PLATFORM is set)
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include "Percentile.h"

namespace {

QProcessEnvironment environmentFor(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_NONINTERACTIVE"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));
    return env;
}

// Starts the program and returns the milliseconds until it reports its
// start-up, or -1 when it ends first.
double startRunning(QProcess& p, const QString& home) {
    p.setProcessEnvironment(environmentFor(home));
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(VELMORA_BINARY), {});
    QByteArray err;
    while (p.state() != QProcess::NotRunning && t.elapsed() < 60000) {
        p.waitForReadyRead(50);
        err += p.readAllStandardError();
        if (err.contains("started after")) return double(t.nsecsElapsed()) / 1e6;
    }
    return -1;
}

void stop(QProcess& p) {
    p.kill();
    p.waitForFinished();
}

// A second copy beside a running one: milliseconds from start to exit, or -1
// when it did not end with status 0.
double handOver(const QString& home) {
    QProcess p;
    p.setProcessEnvironment(environmentFor(home));
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral(VELMORA_BINARY), {});
    if (!p.waitForFinished(60000)) {
        stop(p);
        return -1;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

void row(const char* what, int runs, const QList<double>& ms) {
    const bool failed = std::any_of(ms.begin(), ms.end(), [](double v) { return v < 0; });
    std::printf("%-34s %5d %10.1f %10.1f%s\n", what, runs, median(ms), percentile(ms, 1.0),
                failed ? "   (some runs failed)" : "");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    std::printf("%-34s %5s %10s %10s\n", "", "runs", "median ms", "max ms");

    QTemporaryDir home;
    QList<double> handOvers;
    {
        QProcess first;
        if (startRunning(first, home.path()) < 0) qFatal("the first copy did not start");
        handOver(home.path());  // warm the page cache once
        for (int i = 0; i < runs; ++i) handOvers << handOver(home.path());
        stop(first);
    }
    row("second copy: start to exit", runs, handOvers);

    QList<double> afterKill, afterClose;
    for (int i = 0; i < runs; ++i) {
        // The copy before was killed: its registration and socket stay behind.
        QProcess next;
        afterKill << startRunning(next, home.path());
        // This one leaves cleanly (a quit after start), for the comparison.
        next.kill();
        next.waitForFinished();
        QProcess quitting;
        quitting.setProcessEnvironment(environmentFor(home.path()));
        quitting.start(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--quit-after-start")});
        quitting.waitForFinished(60000);
        QProcess clean;
        afterClose << startRunning(clean, home.path());
        stop(clean);
    }
    row("start-up after a killed copy", runs, afterKill);
    row("start-up after a clean close", runs, afterClose);
    return 0;
}
