#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <QElapsedTimer>
#include <QIcon>
#include <QStyle>
#include <QTimer>

#include "app/LoopReport.h"
#include "app/SingleInstance.h"
#include "app/StartupFailure.h"
#include "app/TVelmoraSMS.h"
#include "app/VelmoraApplication.h"
#include "core/AppPaths.h"
#include "core/EngineLock.h"
#include "engine/CommandLine.h"
#include "engine/ProgramStart.h"
#include "engine/TerminalCommand.h"
#include "instance/TAppDubluServer.h"
#include "reports/ui/ReportCommand.h"
#include "store/MainDatabase.h"
#include "store/ServerEngineLock.h"

namespace {

// Whether a window can be shown at all. Without one, creating the window
// application would end the process with nothing useful said.
bool displayAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// Without a display the database is still checked, so that an unusable one
// is reported as such; otherwise the lack of a display is.
int refuseWithoutDisplay(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    MainDatabase db;
    const MainDatabase::Result opened = db.openMain(AppPaths::fromEnvironment());
    if (!opened.ok) {
        reportStartupFailure(opened.error);
        return 2;
    }
    std::fputs(
        "velmora: there is no display to show the window on (DISPLAY, WAYLAND_DISPLAY and "
        "QT_QPA_PLATFORM are unset); velmora --headless runs the gateway without a window, "
        "and the terminal commands need none, see velmora --help\n",
        stderr);
    return 2;
}

int runProgram(int argc, char** argv, bool quitAfterStart, const QElapsedTimer& sinceStart) {
    if (!displayAvailable()) return refuseWithoutDisplay(argc, argv);
    VelmoraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    // Desktops match the window to its menu entry, and so to its icon, by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    // The shipped SVG; where Qt cannot read SVG, a plain picture still marks the window.
    QIcon icon(QStringLiteral(":/data/velmora.svg"));
    if (icon.pixmap(32, 32).isNull()) icon = app.style()->standardIcon(QStyle::SP_ComputerIcon);
    QApplication::setWindowIcon(icon);
    // The window may live in the tray; the program ends only through its close.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppPaths paths = AppPaths::fromEnvironment();
    // Before the database opens, and released after it closes.
    EngineLock engineLock;
    // Declared after the lock, so that it leaves the registration while the
    // folder is still this copy's.
    TAppDubluServer instanceServer(paths.dataDir, paths.appDir);
    switch (claimFolder(paths, engineLock, instanceServer)) {
        case FolderClaim::HandedOver:
            return 0;
        case FolderClaim::Refused:
            return 2;
        case FolderClaim::Ours:
            break;
    }
    MainDatabase db;
    const MainDatabase::Result opened = db.openMain(paths);
    if (!opened.ok) {
        reportStartupFailure(opened.error);
        return 2;
    }
    // On a shared database the folder's lock covers this machine only.
    ServerEngineLock serverLock;
    if (db.onServer() &&
        serverLock.take(db.db(), paths.workstation, db.file()) != ServerEngineLock::Result::Taken) {
        reportStartupFailure(serverLock.problem());
        return 2;
    }

    const bool reportStartup = quitAfterStart || startupReportRequested();
    // How long the window thread was kept from its events, for the benchmarks
    // that drive the program from outside; printed on the way out.
    std::optional<LoopReport> loopReport;
    if (LoopReport::requested()) {
        loopReport.emplace();
        loopReport->printOnSignals();
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&] { loopReport->print(); });
    }
    TVelmoraSMS window(paths, db);
    QObject::connect(&window, &TVelmoraSMS::startedUp, &window, [&] {
        // Start-up has a report of its own; stalls count from here on.
        if (loopReport) loopReport->start();
        if (reportStartup) reportStarted(sinceStart);
        if (quitAfterStart) QTimer::singleShot(0, &window, &QWidget::close);
    });
    QObject::connect(&instanceServer, &TAppDubluServer::frontRequested, &window,
                     &TVelmoraSMS::bringForward);
    instanceServer.answering = [&window] { return !window.isClosing(); };
    // Unregistered, the copy still runs; a later copy is then turned away by
    // the engine lock instead of bringing this one forward.
    instanceServer.Start();
    window.show();
    return app.exec();
}

// The gateway without a window is its own program, which links no widgets:
// it takes this process over with the same arguments.
int runHeadless(char** argv) {
    std::error_code failed;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
    const std::string headless = (self.parent_path() / "velmora-headless").string();
    if (!failed) ::execv(headless.c_str(), argv);
    std::fprintf(stderr, "velmora: cannot start %s: %s\n", headless.c_str(),
                 failed ? failed.message().c_str() : std::strerror(errno));
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    setReportCommand(&report_command::main);
    return programMain(argc, argv, [&](const CommandLine& line, const QElapsedTimer& sinceStart) {
        if (line.headless) return runHeadless(argv);
        return runProgram(argc, argv, line.quitAfterStart, sinceStart);
    });
}
