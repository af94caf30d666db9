// One AT command exchange through a real pseudo-terminal with a simulated
// modem that answers at once (median and 99th percentile), and the longest
// gap of the event loop while a modem wait runs for its whole time-out.
// Usage: modem_exchange_bench [exchanges] [wait-seconds]
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <optional>

#include "GapMeter.h"
#include "ModemSimulator.h"
#include "Percentile.h"
#include "core/ShutdownFlag.h"
#include "modem/ModemPort.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int waitSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 60;

    ModemSimulator sim;
    if (!sim.start()) qFatal("cannot start the simulated modem");
    QTimer sendTimer, pollTimer, idleTimer;
    ShutdownFlag closing;
    ModemPort modem(1, {sendTimer, pollTimer, idleTimer, closing});
    modem.line().setDeviceSetting(sim.devicePath());
    // One command and its answer, the event loop running meanwhile.
    const auto exchange = [&](const QByteArray& command, int timeoutMs) {
        std::optional<AtReply> reply;
        modem.ask(command, timeoutMs, ModemPort::Expect::Result,
                  [&](AtReply r) { reply = std::move(r); });
        while (!reply) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return reply->ok();
    };
    if (!modem.open() || !exchange("ATE0\r", 2000)) qFatal("the simulated modem does not answer");

    QList<double> ms;
    for (int i = 0; i < exchanges; ++i) {
        QElapsedTimer t;
        t.start();
        if (!exchange("AT+CMGF=1\r", 2000)) qFatal("exchange %d failed", i);
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    std::printf("AT exchange over the pseudo-terminal: %d runs, median %.3f ms, p99 %.3f ms\n",
                exchanges, percentile(ms, 0.5), percentile(ms, 0.99));

    // The modem falls silent: the wait runs to its time-out while a 1 ms timer
    // measures how long the event loop is ever kept from running.
    sim.setSilent(true);
    GapMeter gaps;
    exchange("AT\r", waitSeconds * 1000);
    std::printf("%d s wait: longest event-loop gap %.3f ms\n", waitSeconds, gaps.longestMs());
    return 0;
}
