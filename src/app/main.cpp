#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <QElapsedTimer>
#include <QStyle>
#include <QTimer>

#include "app/LoopReport.h"
#include "app/StartupFailure.h"
#include "app/TVelmoraSMS.h"
#include "app/VelmoraApplication.h"
#include "core/AppPaths.h"
#include "engine/CommandLine.h"
#include "engine/TerminalCommand.h"
#include "store/MainDatabase.h"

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
    const MainDatabase::Result opened = db.open(AppPaths::fromEnvironment().databaseFile());
    if (!opened.ok) {
        reportStartupFailure(opened.error);
        return 2;
    }
    std::fputs(
        "velmora: there is no display to show the window on (DISPLAY, WAYLAND_DISPLAY and "
        "QT_QPA_PLATFORM are unset); the terminal commands need none, see velmora --help\n",
        stderr);
    return 2;
}

int runProgram(int argc, char** argv, bool quitAfterStart, const QElapsedTimer& sinceStart) {
    if (!displayAvailable()) return refuseWithoutDisplay(argc, argv);
    VelmoraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    // The window may live in the tray; the program ends only through its close.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppPaths paths = AppPaths::fromEnvironment();
    MainDatabase db;
    const MainDatabase::Result opened = db.open(paths.databaseFile());
    if (!opened.ok) {
        reportStartupFailure(opened.error);
        return 2;
    }

    // The start-up time is for checks and the benchmark; a supervisor that
    // starts the program can ask for it as its sign that the program is up.
    const bool reportStartup =
        quitAfterStart || qEnvironmentVariableIntValue("VELMORA_REPORT_STARTUP") == 1;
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
        if (reportStartup) {
            std::fprintf(stderr, "velmora: started after %lld ms\n",
                         static_cast<long long>(sinceStart.elapsed()));
            std::fflush(stderr);
        }
        if (quitAfterStart) QTimer::singleShot(0, &window, &QWidget::close);
    });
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
    QElapsedTimer sinceStart;
    sinceStart.start();
    // A full disk or a file-size limit must come back as a write error that the
    // program reports, not as a signal that kills it mid-write.
    std::signal(SIGXFSZ, SIG_IGN);

    const QStringList args = programArguments(argc, argv);
    const CommandLine line = CommandLine::parse(args);
    if (const std::optional<int> status = runTerminalCommand(argc, argv, line, args))
        return *status;
    if (line.headless) return runHeadless(argv);
    return runProgram(argc, argv, line.quitAfterStart, sinceStart);
}
