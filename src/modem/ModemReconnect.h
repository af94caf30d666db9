#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "modem/SerialDevices.h"

class ModemEvents;
class ModemPort;
class ShutdownFlag;

// Brings back a modem whose device went away: a USB modem pulled out and
// plugged in again, maybe under another ttyUSB number, a modem switched off
// and on, a hub that reset. The operator hears once that it went and once that
// it is back; meanwhile the configured device name is opened again every few
// seconds, resolved anew each time, so a stable name (/dev/serial/by-id/...)
// finds the modem whatever node the kernel gives it. A change in the device's
// folder brings the next try forward; the timer alone would find it too, for
// folders that cannot be watched.
//
// Nothing here waits: a try is one non-blocking open on the event loop. The
// modem met again holds none of its set-up, so the next dialogue sends it
// whole.
class ModemReconnect : public QObject {
    Q_OBJECT
public:
    static constexpr int kRetryMs = 2000;
    // A device node may appear before its owner and mode are set: a refusal
    // is reported only once it has lasted this long.
    static constexpr int kSettleMs = 1000;

    ModemReconnect(ModemPort& port, ModemEvents& events, const ShutdownFlag& closing,
                   QObject* parent = nullptr);

    // Whether the modem is to be brought back (it is switched on in the options).
    std::function<bool()> wanted = [] { return true; };
    // Whether the port is closed after each use ("Close GSM line"): then it is
    // only tried, not kept open, when it comes back.
    std::function<bool()> closeAfterUse = [] { return false; };
    // Whether this user may open a device; replaceable, since tests run as
    // root, whom no device refuses.
    std::function<serial_devices::Access(const QString&)> access = serial_devices::access;
    int retryMs = kRetryMs;
    int settleMs = kSettleMs;
    // Whether folder changes bring a try forward.
    bool watchFolders = true;

    bool retrying() const { return retry_.isActive(); }

private:
    void wentAway();
    void cameBack(const QString& device);
    void tryNow();
    void denied(const QString& device);
    void watch();
    void stop();

    ModemPort& port_;
    ModemEvents& events_;
    const ShutdownFlag& closing_;
    QTimer retry_;
    QTimer soon_;
    QFileSystemWatcher watcher_;
    // When this outage's device first refused this user; said once per outage.
    QElapsedTimer deniedSince_;
    bool deniedSaid_ = false;
};
