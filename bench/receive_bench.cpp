// The receive side against the simulated modem: 200 SMS (or as many as asked)
// waiting in the modem, one poll that lists, stores and deletes them all.
// Prints the time from the poll to the last one deleted, per message, and the
// longest time the event loop was kept from running meanwhile. Then a
// delivery report matched against a day of 50 000 archived rows.
// Usage: receive_bench [messages] [archived-rows]
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>
#include <QTimer>

#include "BenchStore.h"
#include "GapMeter.h"
#include "ModemSimulator.h"
#include "core/EventLog.h"
#include "core/RemoteBroadcaster.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "modem/DeliveryReports.h"
#include "modem/ModemPort.h"
#include "modem/ReceiveLoop.h"
#include "settings/CurrentSettings.h"
#include "store/Archive.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int archived = argc > 2 ? std::max(1, atoi(argv[2])) : 50000;

    BenchStore rig;
    MessageStore& store = rig.store;
    const MessageTexts& texts = rig.texts;
    CurrentSettings settings;
    settings.set(QStringLiteral("Modem GSM1"), true);
    ShutdownFlag closing;
    QTimer sendTimer, pollTimer, idleTimer;
    idleTimer.setInterval(300000);

    ModemSimulator sim;
    if (!sim.start()) qFatal("cannot start the simulated modem");
    sim.setStorageSlots(messages);  // a modem's own memory, larger than a SIM's
    for (int i = 0; i < messages; ++i)
        sim.injectSms(
            QStringLiteral("07221%1").arg(i, 5, 10, QLatin1Char('0')),
            QStringLiteral("Report from unit %1: road clear, patient stable, ETA 12 min").arg(i),
            i % 4 == 0);
    if (sim.storedIndexes().size() != messages) qFatal("the simulated SIM holds fewer messages");

    ModemPort port{1, {sendTimer, pollTimer, idleTimer, closing}};
    port.line().setDeviceSetting(sim.devicePath());
    ReceiveLoop loop{ReceiveLoop::Twin::modem(1),
                     {port, store, settings, texts, rig.translator, rig.events, closing}};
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

    // A report whose row left for the archive: the day table has no index, so
    // the match reads it whole.
    Archive archive(rig.paths.archiveDir, store, rig.events, rig.translator, texts);
    MessageRow seed = store.append();
    seed.c1 = QStringLiteral("2026-11-30");
    seed.c2 = QStringLiteral("00:00:00");
    seed.c7n = state::SmsSent;
    store.post(seed);
    if (archive.move({seed}, Archive::Columns::All).moved != 1) qFatal("no archive");
    {
        QSqlDatabase adb = QSqlDatabase::database(QLatin1String(Archive::kConnection));
        adb.transaction();
        QSqlQuery q(adb);
        q.prepare(
            QStringLiteral("INSERT INTO SMS20261130 (C1, C2, C3, C7n, C8, C10, CNP) "
                           "VALUES (?, ?, ?, 2, ?, ?, ?)"));
        for (int i = 0; i < archived; ++i) {
            const QTime at = QTime(0, 0).addSecs(int(qint64(i) * 86399 / archived));
            for (const QVariant& v :
                 QVariantList{QStringLiteral("2026-11-30"), at.toString(QStringLiteral("hh:mm:ss")),
                              QStringLiteral("0722000000"), QStringLiteral("An archived text"),
                              QString::number(i % 256), QStringLiteral("K%1").arg(i)})
                q.addBindValue(v);
            q.exec();
        }
        adb.commit();
    }
    ModemEvents modemEvents{rig.translator, texts, rig.events};
    DeliveryMatcher matcher{1, QStringLiteral("ID0190"), store, texts, modemEvents};
    matcher.inArchive = [&](const ReportWindow& w, const QString& reference, int sentBy,
                            const std::function<void(MessageRow&)>& update) {
        return archive.updateFirstSent(w.day, w.lower, w.upper, reference, sentBy, update);
    };
    QElapsedTimer m;
    m.start();
    const bool matched =
        RowUpdate::Written ==
        matcher.ConfirmareMesaj({QStringLiteral("7"), QStringLiteral("2026-11-30 23:00:00"),
                                 QStringLiteral("2026-11-30 23:00:05"), QStringLiteral("0")});
    std::printf("a delivery report against a day table of %d archived rows: %s in %.1f ms\n",
                archived, matched ? "matched" : "NOT matched", double(m.nsecsElapsed()) / 1e6);
    return 0;
}
