// Import of clipboard text (100 000 lines unless asked) into the queue: rows
// queued per second and the longest time the event loop was kept from running
// meanwhile (the window's goal: under 50 ms); then the export of what was
// queued, the same way. The text mixes what a spreadsheet pastes: plain
// lines, texts quoted over two lines, lines that keep the previous phone and
// name, and texts long enough for two parts.
// Usage: exchange_bench [lines]
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "BenchStore.h"
#include "GapMeter.h"
#include "Percentile.h"
#include "exchange/MessageExchange.h"

namespace {

QString clipboardText(int lines) {
    QStringList out;
    out << QStringLiteral("Telefon\tNume\tMesaj");
    int n = 1;
    while (n < lines) {
        const QString phone = QStringLiteral("07%1").arg(n, 8, 10, QLatin1Char('0'));
        switch (n % 10) {
            case 0:  // a text over two lines
                out << phone + QStringLiteral("\tName %1\t\"Shift at 6,\nplease confirm\"").arg(n);
                n += 2;
                break;
            case 5:  // a text that needs two parts
                out << phone + QStringLiteral("\tName %1\t").arg(n) +
                           QString(200, QLatin1Char('x'));
                ++n;
                break;
            case 2:  // the previous phone and name
                out << QStringLiteral("Reminder %1").arg(n);
                ++n;
                break;
            default:
                out << phone + QStringLiteral("\tName %1\t\"Your order %1 is ready\"").arg(n);
                ++n;
        }
    }
    return out.join(QStringLiteral("\r\n"));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(2, atoi(argv[1])) : 100000;
    BenchStore rig;
    SmsLimits limits;
    bool active = false;
    MessageExchange exchange{{rig.store, rig.texts, rig.translator, rig.events, limits, active}};
    SenderIdentity who;
    who.displayName = [] { return QStringLiteral("Dispatch"); };

    const QString text = clipboardText(lines);
    MessageExchange::Result result;
    int steps = 0;
    QElapsedTimer stepClock;
    stepClock.start();
    qint64 lastStep = 0, longestStep = 0;
    int longestAt = 0;
    QList<double> stepGaps;
    QObject::connect(&exchange, &MessageExchange::progressed, [&](int row, int) {
        ++steps;
        const qint64 now = stepClock.nsecsElapsed();
        if (now - lastStep > longestStep) {
            longestStep = now - lastStep;
            longestAt = row;
        }
        stepGaps << double(now - lastStep) / 1e6;
        lastStep = now;
    });
    QObject::connect(&exchange, &MessageExchange::finished, [&](const MessageExchange::Result& r) {
        result = r;
        app.quit();
    });

    QElapsedTimer took;
    took.start();
    double importStall = 0;
    {
        GapMeter gaps;
        exchange.startImport(text, QStringLiteral("Telefon\tNume"), who);
        app.exec();
        importStall = gaps.longestMs();
    }
    const double importSeconds = double(took.nsecsElapsed()) / 1e9;
    const MessageExchange::Result imported = result;
    const int importSteps = steps;
    std::printf("import: %d lines, %d messages, %d rows in %.2f s; %d steps\n", imported.lines,
                imported.messages, imported.rows, importSeconds, importSteps);
    std::printf("rows queued per second: %.0f; lines read per second: %.0f\n",
                imported.rows / importSeconds, imported.lines / importSeconds);
    std::printf("longest event-loop stall during the import: %.1f ms (goal: under 50 ms)\n",
                importStall);
    std::printf("time between two steps: median %.1f ms, 99th percentile %.1f ms\n",
                median(stepGaps), percentile(stepGaps, 0.99));
    std::printf("longest time between two steps' progress: %.1f ms (at line %d)\n",
                longestStep / 1e6, longestAt);

    steps = 0;
    took.restart();
    double exportStall = 0;
    {
        GapMeter gaps;
        exchange.startExport();
        app.exec();
        exportStall = gaps.longestMs();
    }
    const double exportSeconds = double(took.nsecsElapsed()) / 1e9;
    std::printf("export: %d rows in %.2f s (%.0f rows per second); %d steps\n", result.written,
                exportSeconds, result.written / exportSeconds, steps);
    std::printf("longest event-loop stall during the export: %.1f ms (goal: under 50 ms)\n",
                exportStall);
    const bool ok = !imported.failed && imported.skipped == 0 &&
                    rig.store.count() == imported.rows && result.written == imported.rows;
    return ok ? 0 : 1;
}
