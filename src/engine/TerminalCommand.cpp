/*
 * Answers the command-line actions that need no gateway and gives back an exit status, or no value
 * for a plain start, so that the caller goes on to run the gateway. Help, version and refused
 * lines only print; settings and a new user first open the main database. Reports go to a command
 * handed in through setReportCommand, which has to be called before runTerminalCommand, or a
 * report request ends with status 2.
 */
#include "engine/TerminalCommand.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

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
    QString whose;
    switch (AppPaths::kindFromEnvironment()) {
        case AppPaths::Kind::Override:
            whose = QStringLiteral("the folder VELMORA_HOME names");
            break;
        case AppPaths::Kind::ProgramFolder:
            whose = QStringLiteral("the program's own folder");
            break;
        case AppPaths::Kind::UserData:
            whose = QStringLiteral("the user's data folder of an installed program");
            break;
    }
    // The three texts go into one arg() call, which fills all the places in a single pass; a
    // folder name that itself contains "%2" is therefore left as it is.
    return QStringLiteral(
               "velmora: there is no database in %1, %2 (%3 does not exist); check the "
               "folder's name, or make a new installation there by starting the program, "
               "with --set or with --add-user\n")
        .arg(paths.appDir, whose, paths.databaseFile());
}

// Work from a terminal (settings, a new administrator): no window, no display needed.
int runDatabaseCommand(int argc, char** argv, const CommandLine& line, const QStringList& args) {
    QCoreApplication app(argc, argv);
    const AppPaths paths = AppPaths::fromEnvironment();
    QTextStream in(stdin), out(stdout), err(stderr);
    // Tested before openMain, so a reading command given a mistyped folder ends with status 2 and
    // opens nothing there. Commands that write pass, since they may make a new installation, and
    // with a database address set the file does not matter.
    if (!line.writes && paths.database.isEmpty() && !QFileInfo::exists(paths.databaseFile())) {
        err << noDatabaseText(paths);
        return 2;
    }
    // Declared before the stores that use its connection name, so it is destroyed after them on
    // return.
    MainDatabase db;
    const MainDatabase::Result opened = db.openMain(paths);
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
        return add_user_command::run(users, in, out, err, add_user_command::terminalEcho(),
                                     line.remoteUser);
    }
    ParamStore params(db.connectionName());
    SecretBox secrets(paths.secretKeyFile());
    return settings_command::run(args, params, secrets, in, out, err);
}

// The static inside the function is made on first use, so a command can be registered at any point
// of start-up; until then it is empty and tests as false.
ReportCommand& reportCommand() {
    static ReportCommand command;
    return command;
}

}  // namespace

void setReportCommand(ReportCommand command) {
    reportCommand() = std::move(command);
}

std::optional<int> runTerminalCommand(int argc, char** argv, const CommandLine& line,
                                      const QStringList& args) {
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
            return runDatabaseCommand(argc, argv, line, args);
        case CommandLine::Action::Report:
            if (reportCommand()) return reportCommand()(argc, argv, line);
            std::fputs(
                "velmora-headless: reports are written by velmora --report (it needs no "
                "display), not by the headless program\n",
                stderr);
            return 2;
        case CommandLine::Action::Start:
            break;
    }
    // Only Start gets here; the empty result tells programMain to run the gateway.
    return std::nullopt;
}
