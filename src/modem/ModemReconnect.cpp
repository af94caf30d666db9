#include "modem/ModemReconnect.h"

#include <QDir>
#include <QFileInfo>

#include "core/ShutdownFlag.h"
#include "modem/ModemEvents.h"
#include "modem/ModemPort.h"

namespace {

// Coalesces the bursts of changes a device's arrival makes in /dev.
constexpr int kSoonMs = 200;

// The device as configured and, when that is a stable name, the node it
// names now: the operator sees which ttyUSB the modem came back as.
QString shown(const QString& device) {
    const QString node = QFileInfo(device).canonicalFilePath();
    return node.isEmpty() || node == device
               ? device
               : device + QStringLiteral(" (") + node + QLatin1Char(')');
}

// The folder where the device will appear, or the nearest one above it that
// exists: /dev/serial/by-id itself goes when its last adapter is pulled out.
QString watchedFolder(const QString& device) {
    QDir dir = QFileInfo(device).absoluteDir();
    while (!dir.exists() && !dir.isRoot())
        if (!dir.cdUp()) break;
    return dir.absolutePath();
}

}  // namespace

ModemReconnect::ModemReconnect(ModemPort& port, ModemEvents& events, const ShutdownFlag& closing,
                               QObject* parent)
    : QObject(parent), port_(port), events_(events), closing_(closing) {
    connect(&retry_, &QTimer::timeout, this, &ModemReconnect::tryNow);
    soon_.setSingleShot(true);
    connect(&soon_, &QTimer::timeout, this, &ModemReconnect::tryNow);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (retry_.isActive() && !soon_.isActive()) soon_.start(kSoonMs);
    });
    connect(&port_, &ModemPort::wentAway, this, &ModemReconnect::wentAway);
    connect(&port_, &ModemPort::cameBack, this, &ModemReconnect::cameBack);
    connect(&closing_, &ShutdownFlag::raised, this, &ModemReconnect::stop);
}

void ModemReconnect::wentAway() {
    events_.shortForm(port_.eventLabelId(), QStringLiteral("ID0810"));
    deniedSaid_ = false;
    deniedSince_.invalidate();
    if (closing_.isSet()) return;
    retry_.start(retryMs);
    watch();
}

// Whoever opened the port (a try here, or a poll that came first), the
// outage ends here, once.
void ModemReconnect::cameBack(const QString& device) {
    stop();
    events_.withDetail(port_.eventLabelId(), QStringLiteral("ID0811"), shown(device));
}

void ModemReconnect::tryNow() {
    if (closing_.isSet() || !port_.away()) return stop();
    // A folder made meanwhile (the first adapter's by-id folder) is watched instead.
    watch();
    // Switched off meanwhile, or still held by the work the outage interrupted.
    if (!wanted() || port_.inUse) return;
    const QString device = port_.line().device();
    switch (access(device)) {
        case serial_devices::Access::Missing:
            deniedSince_.invalidate();
            return;
        case serial_devices::Access::Denied:
            return denied(device);
        case serial_devices::Access::Usable:
            break;
    }
    if (port_.open()) {
        // Used from now on like after a dialogue: closed when left idle, or at
        // once where the line is closed after every use.
        port_.restartIdleTimer();
        port_.finishUse(closeAfterUse());
        return;
    }
    if (port_.line().error() == QSerialPort::PermissionError) denied(device);
}

void ModemReconnect::denied(const QString& device) {
    if (deniedSaid_) return;
    if (!deniedSince_.isValid()) {
        deniedSince_.start();
        soon_.start(settleMs);
        return;
    }
    if (!deniedSince_.hasExpired(settleMs - 1)) return;
    deniedSaid_ = true;
    // The group is the device's own (dialout on most systems, uucp on some).
    const QString group = serial_devices::owningGroup(device);
    events_.withDetail(port_.eventLabelId(), QStringLiteral("ID0812"),
                       device + QStringLiteral(": ") + events_.text(QStringLiteral("ID0813")) +
                           QLatin1Char(' ') + group + QStringLiteral(" (sudo usermod -aG ") +
                           group + QStringLiteral(" $USER), ") +
                           events_.text(QStringLiteral("ID0814")));
}

void ModemReconnect::watch() {
    if (!watchFolders) return;
    const QString folder = watchedFolder(port_.line().device());
    const QStringList watched = watcher_.directories();
    if (watched == QStringList{folder}) return;
    if (!watched.isEmpty()) watcher_.removePaths(watched);
    watcher_.addPath(folder);
}

void ModemReconnect::stop() {
    retry_.stop();
    soon_.stop();
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
}
