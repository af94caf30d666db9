#pragma once

#include <QList>
#include <QString>

// The serial devices of this machine, for the device fields of the options:
// adapters by their stable names (they survive a replug, ttyUSB0 may not)
// with the plain name beside, then the plain devices that have no stable name.
namespace serial_devices {

struct Device {
    QString path;   // what is stored: the stable name where there is one
    QString plain;  // the kernel's name, e.g. "ttyUSB0"
};

// devRoot and sysRoot are "/dev" and "/sys" but for tests. Built-in ports
// (ttyS*) are listed only when the kernel found hardware behind them.
QList<Device> list(const QString& devRoot = QStringLiteral("/dev"),
                   const QString& sysRoot = QStringLiteral("/sys"));

// Why a device path cannot be opened by this user.
enum class Access { Usable, Missing, Denied };
Access access(const QString& path);
// The group that owns the device ("dialout" on most systems), for the advice
// given when the user may not open it.
QString owningGroup(const QString& path);
// The command that gives this user that group: " sudo usermod -aG dialout $USER".
QString fixCommand(const QString& path);

}  // namespace serial_devices
