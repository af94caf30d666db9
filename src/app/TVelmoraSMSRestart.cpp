#include <QApplication>
#include <QProcess>
#include <cstdio>

#include "app/TVelmoraSMS.h"
#include "instance/LauncherCommand.h"

void TVelmoraSMS::RestartAplicatie(int seconds) {
    restarting = true;
    const QString folder =
        launcherFolder.isEmpty() ? QCoreApplication::applicationDirPath() : launcherFolder;
    const LauncherCommand launcher = LauncherCommand::restart(folder, seconds);
    // The program ends either way: it was asked to go. Without the launcher
    // nobody starts it again, and the operator must be able to read why.
    if (!QProcess::startDetached(launcher.program, launcher.arguments, folder))
        Evenimente(texts().GetWriting({texts().GetTranslation(QStringLiteral("ID0751")),
                                       QStringLiteral(" "), launcher.program}));
    close();
    // A window that is hidden in the tray closes too.
    if (!closed_) FormClose();
    QApplication::quit();
}

void TVelmoraSMS::bringForward() {
    const QString line = texts().GetTranslation(QStringLiteral("ID0750"));
    Evenimente(line);
    // Also for whoever watches the program from outside (a log, a test).
    std::fprintf(stderr, "velmora: %s\n", qUtf8Printable(line));
    std::fflush(stderr);
    Action16Execute();
}
