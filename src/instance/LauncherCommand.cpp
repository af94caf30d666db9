/*
 * Puts the launcher's path in the program folder together with its arguments, RESTART and the
 * seconds as decimal text.
 */
#include "instance/LauncherCommand.h"

#include <QDir>

LauncherCommand LauncherCommand::restart(const QString& programFolder, int seconds) {
    return {QDir(programFolder).filePath(QLatin1String(kLauncherName)),
            {QStringLiteral("RESTART"), QString::number(seconds)}};
}
