#include <csignal>
#include <cstdio>
#include <optional>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStyle>
#include <QTextStream>
#include <QTimer>

#include "app/CommandLine.h"
#include "app/LoopReport.h"
#include "app/StartupFailure.h"
#include "app/TVelmoraSMS.h"
#include "app/VelmoraApplication.h"
#include "core/AppPaths.h"
#include "i18n/Translator.h"
#include "settings/SecretBox.h"
#include "settings/SettingsCommand.h"
#include "store/MainDatabase.h"
#include "store/ParamStore.h"
#include "store/RowKey.h"
#include "users/AddUserCommand.h"
#include "users/UserStore.h"

namespace {

// Why a command that only reads is not answered from the folder it was given.
QString noDatabaseText(const AppPaths& paths) {
    const QString whose = qEnvironmentVariableIsEmpty("VELMORA_HOME")
                              ? QStringLiteral("the program's own folder")
                              : QStringLiteral("the folder VELMORA_HOME names");
    return QStringLiteral(
               "velmora: there is no database in %1, %2 (%3 does not exist); check the "
               "folder's name, or make a new installation there by starting the program, "
               "with --set or with --add-user\n")
        .arg(paths.appDir, whose, paths.databaseFile());
}

// Work from a terminal (settings, a new administrator): no window, no display needed.
int runTerminalCommand(int argc, char** argv, const CommandLine& line, const QStringList& args) {
    QCoreApplication app(argc, argv);
    const AppPaths paths = AppPaths::fromEnvironment();
    QTextStream in(stdin), out(stdout), err(stderr);
    if (!line.writes && !QFileInfo::exists(paths.databaseFile())) {
        err << noDatabaseText(paths);
        return 2;
    }
    MainDatabase db;
    const MainDatabase::Result opened = db.open(paths.databaseFile());
    if (!opened.ok) {
        err << "velmora: " << opened.error << '\n';
        return 2;
    }
    if (line.action == CommandLine::Action::AddUser) {
        RowKey keys;
        keys.seedFromEntropy();
        UserStore users(db.connectionName(), keys);
        // Refusals in the language the program is set to, when its texts are there.
        Translator texts(db.connectionName());
        texts.open();
        ParamStore params(db.connectionName());
        texts.setLanguage(params.GetParam_Integer(QStringLiteral("Language"), 0));
        users.useTexts(&texts);
        return add_user_command::run(users, in, out, err, add_user_command::terminalEcho());
    }
    ParamStore params(db.connectionName());
    SecretBox secrets(paths.secretKeyFile());
    return settings_command::run(args, params, secrets, in, out, err);
}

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

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // A full disk or a file-size limit must come back as a write error that the
    // program reports, not as a signal that kills it mid-write.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = CommandLine::parse(args);
    switch (line.action) {
        case CommandLine::Action::Help:
            std::fputs(qUtf8Printable(usageText()), stdout);
            return 0;
        case CommandLine::Action::Version:
            std::printf("velmora %s\n", VELMORA_VERSION);
            return 0;
        case CommandLine::Action::Refused:
            std::fprintf(stderr, "velmora: %s\n\n%s", qUtf8Printable(line.problem),
                         qUtf8Printable(usageText()));
            return 2;
        case CommandLine::Action::Settings:
        case CommandLine::Action::AddUser:
            return runTerminalCommand(argc, argv, line, args);
        case CommandLine::Action::Start:
            break;
    }
    return runProgram(argc, argv, line.quitAfterStart, sinceStart);
}
