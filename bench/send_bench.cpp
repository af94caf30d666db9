// The send loop against simulated modems.
//  1. A modem that answers at once, in a process of its own: the wall time of
//     one tick, the engine's own processor time and the database commits per
//     message; then a run of messages back to back with the loop's own timer,
//     as it runs in the program: messages per second and the longest time the
//     event loop was kept from running.
//  2. Answers that take 3 s (the network's answer to the text, then every
//     answer): the longest time the event loop is kept from running.
// Usage: send_bench [messages] [back-to-back messages]
#include <time.h>

#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "GapMeter.h"
#include "ModemSimulator.h"
#include "Percentile.h"
#include "core/EventLog.h"
#include "core/RemoteBroadcaster.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "mail/SmtpConnection.h"
#include "modem/ModemPort.h"
#include "modem/SendLoop.h"
#include "settings/CurrentSettings.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/MessageView.h"
#include "store/RowKey.h"
#include "store/SendClaims.h"
#include "store/TransactionWatch.h"

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct FreshDatabase {
    QTemporaryDir dir;
    MainDatabase db;
    FreshDatabase() {
        if (!db.open(dir.filePath(QStringLiteral("bench.dbe"))).ok) qFatal("no database");
    }
};

// One modem's send loop over a fresh database.
struct Rig {
    FreshDatabase base;
    RowKey keys;
    RemoteBroadcaster remotes;
    MessageStore store{base.db.db(), keys, remotes};
    Translator translator{QString::fromLatin1(MainDatabase::kConnection)};
    MessageTexts texts;
    EventLog events{remotes};
    CurrentSettings settings;
    SmsLimits limits;
    ShutdownFlag closing;
    QTimer sendTimer, pollTimer, idleTimer;
    ModemPort port{1, {sendTimer, pollTimer, idleTimer, closing}};
    MessageView view{QStringLiteral("TB51"), store};
    SmtpConnection mail{QStringLiteral("Mailw1")};
    SendClaims claims{store, texts};
    SendLoop loop{SendLoop::Twin::modem(1),
                  {sendTimer, view, store, claims, port, mail, settings, limits, texts, translator,
                   events, closing}};

    explicit Rig(const QString& device) {
        translator.loadShippedIfEmpty();
        translator.open();
        texts.refresh(translator);
        settings.set(QStringLiteral("Modem GSM1"), true);
        idleTimer.setInterval(300000);
        port.line().setDeviceSetting(device);
        keys.seedFromEntropy();
    }
    void queue(int n) {
        for (int i = 0; i < n; ++i) {
            MessageRow row = store.append();
            row.c3 = QStringLiteral("0722%1").arg(i, 6, 10, QLatin1Char('0'));
            row.c7n = state::SmsQueued;
            row.c8 = QStringLiteral("Ambulance %1 to sector 3, gate 4, patient conscious").arg(i);
            store.post(row);
        }
    }
    int sent() { return int(store.select(QStringLiteral("WHERE C7n = 2")).size()); }
};

// One whole tick: it runs on the event loop until it ends.
void serve(SendLoop& loop) {
    loop.tick();
    while (loop.working()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    const int backToBack = argc > 2 ? std::max(1, atoi(argv[2])) : 500;

    QProcess simProcess;
    simProcess.start(QStringLiteral(VELMORA_MODEM_SIM), {QStringLiteral("--quiet")});
    if (!simProcess.waitForReadyRead(10000)) qFatal("the simulated modem did not start");
    const QString device = QString::fromUtf8(simProcess.readLine()).trimmed();
    {
        Rig rig(device);
        rig.queue(messages + 1);
        serve(rig.loop);  // opens the port
        // Every commit of the connection, and the time spent committing.
        TransactionWatch watch(rig.base.db.db());
        int commits = 0;
        watch.committed = [&commits] { ++commits; };
        QList<double> wall, cpu;
        for (int i = 0; i < messages; ++i) {
            QElapsedTimer t;
            t.start();
            const double c0 = threadCpuMs();
            serve(rig.loop);
            cpu << threadCpuMs() - c0;
            wall << double(t.nsecsElapsed()) / 1e6;
        }
        if (rig.sent() != messages + 1) qFatal("only %d of %d sent", rig.sent(), messages + 1);
        std::printf(
            "zero-latency modem, %d messages back to back: tick %.1f ms wall (median), "
            "engine %.2f ms processor time per message, %.2f commits per message\n",
            messages, median(wall), median(cpu), double(commits) / messages);
    }
    {
        Rig rig(device);
        rig.queue(backToBack);
        QObject::connect(&rig.sendTimer, &QTimer::timeout, [&] { rig.loop.tick(); });
        QElapsedTimer t;
        t.start();
        GapMeter gaps;
        rig.sendTimer.start(0);
        // Done when the loop found the queue empty and went to sleep.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!rig.loop.working() && rig.sendTimer.interval() == SendLoop::kIdleMs) app.quit();
        });
        watch.start(50);
        QTimer::singleShot(600000, &app, &QCoreApplication::quit);
        app.exec();
        const double seconds = double(t.elapsed()) / 1e3;
        std::printf(
            "with the loop's own timer, %d messages back to back: %d sent in %.2f s, %.4f s per "
            "message, longest event-loop gap %.2f ms\n",
            backToBack, rig.sent(), seconds, seconds / std::max(1, rig.sent()), gaps.longestMs());
    }
    simProcess.terminate();
    simProcess.waitForFinished();

    ModemSimulator sim;
    if (!sim.start()) qFatal("cannot start the simulated modem");
    for (const bool everyAnswer : {false, true}) {
        Rig rig(sim.devicePath());
        rig.queue(1);
        sim.setAnswerDelayMs(everyAnswer ? 3000 : 0);
        // The network takes 3 s to answer the text.
        const auto slowAnswer =
            QObject::connect(&sim, &ModemSimulator::replied, [&](const QByteArray& b) {
                if (!everyAnswer && b.contains('>')) sim.setAnswerDelayMs(3000);
            });
        GapMeter gaps;
        QElapsedTimer t;
        t.start();
        serve(rig.loop);
        QObject::disconnect(slowAnswer);
        std::printf(
            "%s: tick %.1f s, %s, longest event-loop gap %.2f ms\n",
            everyAnswer ? "every answer after 3 s" : "the network answers the text after 3 s",
            double(t.elapsed()) / 1e3, rig.sent() == 1 ? "sent" : "try failed", gaps.longestMs());
        sim.setAnswerDelayMs(0);
    }
    return 0;
}
