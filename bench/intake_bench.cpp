// Intake throughput: submissions accepted into the network buffer per second,
// rows queued per second by the scanner, and the cost of appending one chunk
// to a buffer of 1, 100 and 10 000 lines (each append rewrites its table row).
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchStore.h"
#include "Percentile.h"
#include "core/AppPaths.h"
#include "core/EventLog.h"
#include "core/RemoteBroadcaster.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeChannel.h"
#include "intake/IntakeScanner.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"
#include "users/UserStore.h"

// Three measurements run in turn on one store: appends to a prefilled network buffer, submissions
// received through the channel into that same buffer, then the scanner emptying it into message
// rows. The order matters, because the last phase works on what the second one left behind.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    BenchStore rig;
    MessageStore& store = rig.store;
    MainDatabase& db = rig.db;
    UserStore users(db.connectionName(), rig.keys);
    SubmissionConverter converter(store, users, rig.texts, rig.translator, rig.events);
    IntakeBuffer network(QStringLiteral("BufferRetea"), db.db()),
        serial(QStringLiteral("BufferSerial"), db.db()),
        mail(QStringLiteral("BufferMail"), db.db()), files(QStringLiteral("BufferFisier"), db.db()),
        manual(QStringLiteral("BufferSMS"), db.db());
    IntakeScanner scanner({&network, &serial, &mail, &files, &manual}, converter);
    QTimer flush, scan;
    ShutdownFlag closing;
    IntakeChannel channel(network, flush, scan, closing);
    IntakeSettings settings;
    // The submissions below carry no user and no password.
    settings.authentication = false;

    for (int lines : {1, 100, 10000}) {
        network.clear();
        QString filler;
        // Starting at 1 leaves room for the appended text as the last line: 100 gives 99 complete
        // lines plus one unfinished line.
        for (int i = 1; i < lines; ++i)
            filler += QStringLiteral("0722000111,waiting line %1\r\n").arg(i);
        network.setText(filler);
        network.save();
        QList<double> ms;
        for (int i = 0; i < 50; ++i) {
            QElapsedTimer t;
            t.start();
            network.append(QStringLiteral("x"));
            // Each append is timed on its own, so the median keeps a single slow write from
            // distorting the figure.
            ms << double(t.nsecsElapsed()) / 1e6;
        }
        std::printf("append one chunk to a buffer of %5d lines: median %.3f ms\n", lines,
                    median(ms));
    }
    // Filler left here would be scanned along with the submissions and distort the rows counted
    // below.
    network.clear();
    network.save();

    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    QElapsedTimer t;
    t.start();
    // The counter is padded to five digits, so i = 7 gives 0722000007; the second argument cycles
    // through 0 to 49.
    for (int i = 0; i < n; ++i)
        channel.receive(QStringLiteral("<SMSBEGIN:07220%1\r\nMESSAGE:dispatch %1\r\nSMSEND>\r\n")
                            .arg(i, 5, 10, QLatin1Char('0')),
                        i % 50);
    const double acceptS = double(t.nsecsElapsed()) / 1e9;
    std::printf("%d submissions into the buffer: %.0f per second\n", n, n / acceptS);
    t.restart();
    // The call in the condition does the work, repeated until it returns false. It is made
    // directly because main never enters the event loop that would drive a timer.
    while (scanner.Timer4Timer(settings)) {
    }
    const double queueS = double(t.nsecsElapsed()) / 1e9;
    // The rate uses the rows found in the store, not n, and the time was taken before counting
    // them.
    std::printf("%d rows queued by the scanner: %.0f per second\n", store.count(),
                store.count() / queueS);
    return 0;
}
