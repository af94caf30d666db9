#pragma once

#include <QString>
#include <QStringList>

// How the program hands a restart over to the launcher: the launcher beside
// the executable, told to restart after the given number of seconds.
struct LauncherCommand {
    QString program;
    QStringList arguments;

    static constexpr const char* kLauncherName = "velmora-start";
    static LauncherCommand restart(const QString& programFolder, int seconds);
};
