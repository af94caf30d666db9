// What keeping the modems' conversation costs the send path: the time to
// record one command and its answer in the ring, against one AT exchange
// over a pseudo-terminal with a simulated modem that answers at once.
// Usage: transcript_bench [recorded exchanges] [pty exchanges]
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <optional>

#include "ModemSimulator.h"
#include "Percentile.h"
#include "core/ShutdownFlag.h"
#include "modem/AtTranscript.h"
#include "modem/ModemPort.h"

namespace {

// Nanoseconds per exchange recorded: a command out, an empty line and "OK" in.
double recordingNs(int exchanges, bool hide, bool listened) {
    AtTranscript ring;
    ring.hideTexts = hide;
    int signals = 0;
    if (listened) QObject::connect(&ring, &AtTranscript::grew, [&] { ++signals; });
    const QByteArray command("AT+CMGS=\"0722000111\"\r");
    const QString blank, ok(QStringLiteral("OK"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < exchanges; ++i) {
        ring.sent(command);
        ring.received(blank);
        ring.received(ok);
    }
    const double ns = double(t.nsecsElapsed()) / exchanges;
    if (ring.lines().size() != AtTranscript::kCapacity) qFatal("the ring did not fill");
    return ns;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int recorded = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    const int overPty = argc > 2 ? std::max(10, atoi(argv[2])) : 1000;

    ModemSimulator sim;
    if (!sim.start()) qFatal("cannot start the simulated modem");
    QTimer sendTimer, pollTimer, idleTimer;
    ShutdownFlag closing;
    ModemPort modem(1, {sendTimer, pollTimer, idleTimer, closing});
    modem.line().setDeviceSetting(sim.devicePath());
    const auto exchange = [&](const QByteArray& command) {
        std::optional<AtReply> reply;
        modem.ask(command, 2000, ModemPort::Expect::Result,
                  [&](AtReply r) { reply = std::move(r); });
        while (!reply) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return reply->ok();
    };
    if (!modem.open() || !exchange("ATE0\r")) qFatal("the simulated modem does not answer");
    QList<double> ms;
    for (int i = 0; i < overPty; ++i) {
        QElapsedTimer t;
        t.start();
        if (!exchange("AT+CMGF=1\r")) qFatal("exchange %d failed", i);
        ms << double(t.nsecsElapsed()) / 1e6;
    }
    const double exchangeNs = percentile(ms, 0.5) * 1e6;

    std::printf("one AT exchange over the pseudo-terminal (recorded as it runs): median %.3f ms\n",
                exchangeNs / 1e6);
    for (const auto& [hide, listened, what] :
         {std::tuple{false, false, "texts shown, window closed"},
          std::tuple{true, false, "texts hidden, window closed"},
          std::tuple{false, true, "texts shown, window open"}}) {
        const double ns = recordingNs(recorded, hide, listened);
        std::printf("recording one exchange (%s): %.0f ns, %.4f %% of an exchange\n", what, ns,
                    100.0 * ns / exchangeNs);
    }
    return 0;
}
