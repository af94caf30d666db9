// The receive side against the simulated modem: 200 SMS (or as many as asked)
// waiting in the modem, one poll that lists, stores and deletes them all.
// Prints the time from the poll to the last one deleted, per message, and the
// longest time the event loop was kept from running meanwhile.
// Usage: receive_bench [messages]
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "GapMeter.h"
#include "ModemSimulator.h"
#include "core/EventLog.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "modem/ModemPort.h"
#include "modem/ReceiveLoop.h"
#include "settings/CurrentSettings.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/RemoteBroadcaster.h"
#include "store/RowKey.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    MainDatabase db;
    if (!db.open(dir.filePath(QStringLiteral("bench.dbe"))).ok) qFatal("no database");
    RowKey keys;
    keys.seedFromEntropy();
    RemoteBroadcaster remotes;
    MessageStore store{db.db(), keys, remotes};
    Translator translator{QString::fromLatin1(MainDatabase::kConnection)};
    translator.loadShippedIfEmpty();
    translator.open();
    MessageTexts texts;
    texts.refresh(translator);
    EventLog events{remotes};
    CurrentSettings settings;
    settings.set(QStringLiteral("Modem GSM1"), true);
    ShutdownFlag closing;
    QTimer sendTimer, pollTimer, idleTimer;
    idleTimer.setInterval(300000);

    ModemSimulator sim;
    if (!sim.start()) qFatal("cannot start the simulated modem");
    for (int i = 0; i < messages; ++i)
        sim.injectSms(
            QStringLiteral("07221%1").arg(i, 5, 10, QLatin1Char('0')),
            QStringLiteral("Report from unit %1: road clear, patient stable, ETA 12 min").arg(i),
            i % 4 == 0);
    if (sim.storedIndexes().size() != messages) qFatal("the simulated SIM holds fewer messages");

    ModemPort port{1, {sendTimer, pollTimer, idleTimer, closing}};
    port.line().setDeviceSetting(sim.devicePath());
    ReceiveLoop loop{ReceiveLoop::Twin::modem(1),
                     {port, store, settings, texts, translator, events, closing}};
    GapMeter gaps;
    QElapsedTimer t;
    t.start();
    loop.poll();
    while (loop.working()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(t.elapsed()) / 1e3;
    const qsizetype stored = store.select(QStringLiteral("WHERE C7n = 4")).size();
    std::printf(
        "%d SMS waiting in the modem: one poll stored %lld and left %lld in it in %.2f s "
        "(%.1f ms per message); longest event-loop gap %.1f ms\n",
        messages, static_cast<long long>(stored),
        static_cast<long long>(sim.storedIndexes().size()), seconds, seconds * 1e3 / messages,
        gaps.longestMs());
    return 0;
}
