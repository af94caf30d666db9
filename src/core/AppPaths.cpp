#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>

AppPaths AppPaths::forFolder(const QString& folder) {
    AppPaths p;
    p.appDir = QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/');
    p.dataDir = p.appDir + QStringLiteral("Data/");
    p.archiveDir = p.appDir + QStringLiteral("Messages/");
    return p;
}

AppPaths AppPaths::fromEnvironment() {
    const QString home = qEnvironmentVariable("VELMORA_HOME");
    return forFolder(home.isEmpty() ? QCoreApplication::applicationDirPath() : home);
}
