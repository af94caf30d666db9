// File intake throughput: a folder of 1 000 submission files taken by the
// file gateway (read, buffered with its mark, archived in the day folder,
// deleted), with the intake scanner turning the buffer into rows on its
// usual 100 ms beat meanwhile. Prints files per second, rows queued per
// second, and the longest time the event loop was kept from running.
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchStore.h"
#include "GapMeter.h"
#include "core/ShutdownFlag.h"
#include "files/FileGateway.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeScanner.h"
#include "users/UserStore.h"

namespace {
// Measures two stages that share one thread and one event loop. The gateway's pass puts the
// submissions into the files buffer, and a repeating timer has the scanner turn that buffer into
// stored rows. The main function therefore waits twice: until the gateway reports its pass
// finished, then until the store holds kFiles rows, one for each file written. Both times count
// from the same start. The folder must be filled and the gateway's callbacks set before the pass
// starts.
constexpr int kFiles = 1000;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchStore rig;
    UserStore users(rig.db.connectionName(), rig.keys);
    SubmissionConverter converter(rig.store, users, rig.texts, rig.translator, rig.events);
    IntakeBuffer network(QStringLiteral("BufferRetea"), rig.db.db()),
        serial(QStringLiteral("BufferSerial"), rig.db.db()),
        mail(QStringLiteral("BufferMail"), rig.db.db()),
        files(QStringLiteral("BufferFisier"), rig.db.db()),
        manual(QStringLiteral("BufferSMS"), rig.db.db());
    IntakeScanner scanner({&network, &serial, &mail, &files, &manual}, converter);
    IntakeSettings settings;
    // The lines written below carry only a phone and a text, with no user or password to check.
    settings.authentication = false;
    settings.countryPrefix = QStringLiteral("0040");

    QTemporaryDir folders;
    const QString incoming = folders.filePath(QStringLiteral("in"));
    const QString archive = folders.filePath(QStringLiteral("sent"));
    QDir().mkpath(incoming);
    QDir().mkpath(archive);
    for (int i = 0; i < kFiles; ++i) {
        QFile f(
            QDir(incoming).filePath(QStringLiteral("job%1.sms").arg(i, 4, 10, QLatin1Char('0'))));
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write the folder");
        // One line per file, so files and expected rows match: file 0 holds phone 0722010000 and
        // sector 1, file 999 phone 0722010999 and sector 4.
        f.write(QStringLiteral("07220%1,Ambulance to sector %2\r\n")
                    .arg(10000 + i)
                    .arg(i % 6 + 1)
                    .toLatin1());
    }

    QTimer scannerTimer;
    scannerTimer.setInterval(100);
    double longestScanMs = 0;
    QObject::connect(&scannerTimer, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        scanner.Timer4Timer(settings);
        longestScanMs = std::max(longestScanMs, double(t.nsecsElapsed()) / 1e6);
    });
    scannerTimer.start();
    ShutdownFlag closing;
    FileGateway gateway(files, scannerTimer, closing);
    int failures = 0;
    gateway.failed = [&] { ++failures; };
    bool over = false;
    gateway.finished = [&] { over = true; };

    // Made after the test files are written, so that work stays out of the stall. Its first gap
    // includes the listing, since startPass runs before the timer can beat.
    GapMeter gaps;
    QElapsedTimer clock;
    clock.start();
    if (!gateway.startPass({true, incoming, archive, true, false, {}})) qFatal("no pass");
    const double listingMs = double(clock.nsecsElapsed()) / 1e6;
    while (!over) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double passS = double(clock.nsecsElapsed()) / 1e9;
    // Reads the rows back on the measured thread, so these look-ups count towards the stall and
    // the total time.
    auto queued = [&] { return rig.store.select(QStringLiteral("ORDER BY CNP")).size(); };
    // The limit of ten minutes, counted from the start of the pass, ends the wait if some rows
    // never arrive.
    while (queued() < kFiles && clock.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const double allS = double(clock.nsecsElapsed()) / 1e9;

    std::printf("files taken: %d in %.2f s = %.0f files/s (failed passes: %d, left: %lld)\n",
                gateway.taken(), passS, gateway.taken() / passS, failures,
                qlonglong(QDir(incoming).entryList(QDir::Files).size()));
    std::printf("rows queued: %lld in %.2f s from the start = %.0f rows/s\n", qlonglong(queued()),
                allS, queued() / allS);
    std::printf(
        "longest event-loop stall: %.1f ms (of which: listing the folder %.1f ms, "
        "longest scanner run %.1f ms)\n",
        gaps.longestMs(), listingMs, longestScanMs);
    return 0;
}
