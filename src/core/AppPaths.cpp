#include "core/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#ifndef VELMORA_INSTALLED_BINDIR
#define VELMORA_INSTALLED_BINDIR ""
#endif

namespace {

QString canonicalOrClean(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

AppPaths::Place placeFromEnvironment() {
    AppPaths::Place place;
    place.velmoraHome = qEnvironmentVariable("VELMORA_HOME");
    place.programDir = QCoreApplication::applicationDirPath();
    place.programDirWritable = QFileInfo(place.programDir).isWritable();
    place.installedBinDir = QStringLiteral(VELMORA_INSTALLED_BINDIR);
    place.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    place.home = qEnvironmentVariable("HOME");
    if (place.home.isEmpty()) place.home = QDir::homePath();
    return place;
}

}  // namespace

AppPaths::Choice AppPaths::choose(const Place& place) {
    if (!place.velmoraHome.isEmpty()) return {place.velmoraHome, Kind::Override};
    // The installed folder counts as the system's even for root, who could
    // write there: data in /usr/bin would be lost to the next upgrade.
    const bool installed =
        !place.installedBinDir.isEmpty() &&
        canonicalOrClean(place.programDir) == canonicalOrClean(place.installedBinDir);
    if (place.programDirWritable && !installed) return {place.programDir, Kind::ProgramFolder};
    // A relative $XDG_DATA_HOME is invalid and is ignored, as the base
    // directory rules ask; it would otherwise depend on the current folder.
    const QString base = QDir::isAbsolutePath(place.xdgDataHome)
                             ? place.xdgDataHome
                             : place.home + QStringLiteral("/.local/share");
    return {base + QStringLiteral("/velmora"), Kind::UserData};
}

AppPaths AppPaths::forFolder(const QString& folder) {
    AppPaths p;
    p.appDir = QDir::cleanPath(QDir(folder).absolutePath()) + QLatin1Char('/');
    p.dataDir = p.appDir + QStringLiteral("Data/");
    p.archiveDir = p.appDir + QStringLiteral("Messages/");
    return p;
}

AppPaths AppPaths::fromEnvironment() {
    AppPaths p = forFolder(choose(placeFromEnvironment()).folder);
    p.database = qEnvironmentVariable("VELMORA_DATABASE").trimmed();
    p.workstation = qEnvironmentVariable("VELMORA_WORKSTATION").trimmed();
    if (p.workstation.isEmpty()) p.workstation = QSysInfo::machineHostName();
    return p;
}

AppPaths::Kind AppPaths::kindFromEnvironment() {
    return choose(placeFromEnvironment()).kind;
}
