/*
 * Builds the list of serial ports offered to the user and explains why a chosen one cannot be
 * opened. Listing runs in two passes: stable links first, recording the kernel names they cover,
 * then the remaining device nodes, filtered and sorted. The access check and the group advice work
 * on a path alone and keep no state between calls.
 */
#include "modem/SerialDevices.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace serial_devices {
namespace {

// Names of serial devices: USB adapters and modems, on-board UARTs, Bluetooth.
const QRegularExpression kSerialName(QStringLiteral("^(ttyUSB|ttyACM|ttyAMA|ttyS|rfcomm)\\d+$"));

bool hasHardware(const QString& sysRoot, const QString& name) {
    // Every ttyS0..31 exists in /dev; only those with a driver behind them are ports.
    if (!name.startsWith(QLatin1String("ttyS"))) return true;
    return QFileInfo::exists(sysRoot + QStringLiteral("/class/tty/") + name +
                             QStringLiteral("/device/driver"));
}

}  // namespace

QList<Device> list(const QString& devRoot, const QString& sysRoot) {
    QList<Device> out;
    QSet<QString> named;
    const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        const QString target = QFileInfo(link.symLinkTarget()).fileName();
        // An entry that is not a symbolic link has no target, so its own file name stands in.
        const QString plain = target.isEmpty() ? link.fileName() : target;
        out.append({link.absoluteFilePath(), plain});
        named.insert(plain);
    }
    const QDir dev(devRoot);
    QStringList plainNames =
        dev.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    plainNames.removeIf([&](const QString& n) {
        // The name test comes first, so sysfs is consulted only for names that match and have no
        // stable link.
        return !kSerialName.match(n).hasMatch() || named.contains(n) || !hasHardware(sysRoot, n);
    });
    // ttyUSB10 after ttyUSB9.
    std::sort(plainNames.begin(), plainNames.end(), [](const QString& a, const QString& b) {
        // The filter above guarantees a digit, so the index is never -1: "ttyUSB10" splits into
        // "ttyUSB" and 10.
        const qsizetype da = a.indexOf(QRegularExpression(QStringLiteral("\\d")));
        const qsizetype db = b.indexOf(QRegularExpression(QStringLiteral("\\d")));
        if (a.left(da) != b.left(db)) return a.left(da) < b.left(db);
        return a.mid(da).toInt() < b.mid(db).toInt();
    });
    for (const QString& n : plainNames) out.append({dev.absoluteFilePath(n), n});
    return out;
}

Access access(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    // The leading :: reaches the POSIX call rather than this function. Missing also covers a path
    // whose directory cannot be searched.
    if (::access(p.constData(), F_OK) != 0) return Access::Missing;
    return ::access(p.constData(), R_OK | W_OK) == 0 ? Access::Usable : Access::Denied;
}

QString owningGroup(const QString& path) {
    struct stat st {};
    // stat follows links, so a stable name yields the group of the device itself.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("dialout");
    const group* g = ::getgrgid(st.st_gid);
    // A group id without an entry in the group database is returned as its number.
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
}

QString fixCommand(const QString& path) {
    return QStringLiteral(" sudo usermod -aG ") + owningGroup(path) + QStringLiteral(" $USER");
}

}  // namespace serial_devices
