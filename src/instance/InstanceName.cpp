#include "instance/InstanceName.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace instance_name {

QString socketFor(const QString& appDir) {
    const QFileInfo folder(appDir);
    const QString canonical = folder.canonicalFilePath().isEmpty()
                                  ? QDir::cleanPath(folder.absoluteFilePath())
                                  : folder.canonicalFilePath();
    const QString uid = QString::number(::getuid());
    const QByteArray key = (canonical + QLatin1Char('\n') + uid).toUtf8();
    // Short enough for the length limit of a socket path, long enough that two
    // folders never meet by chance.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(20));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return QDir(runtime).filePath(QStringLiteral("velmora-") + hash);
    return QDir(QDir::tempPath()).filePath(QStringLiteral("velmora-%1-%2").arg(uid, hash));
}

}  // namespace instance_name
