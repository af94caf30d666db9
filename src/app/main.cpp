#include <csignal>
#include <cstdio>

#include <QElapsedTimer>
#include <QStyle>
#include <QTextStream>
#include <QTimer>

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

// Work from a terminal (settings, a new administrator): no window, no display needed.
int runTerminalCommand(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const AppPaths paths = AppPaths::fromEnvironment();
    MainDatabase db;
    const MainDatabase::Result opened = db.open(paths.databaseFile());
    QTextStream in(stdin), out(stdout), err(stderr);
    if (!opened.ok) {
        err << "velmora: " << opened.error << '\n';
        return 2;
    }
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--add-user"))) {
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

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // A full disk or a file-size limit must come back as a write error that the
    // program reports, not as a signal that kills it mid-write.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList rawArgs;
    for (int i = 1; i < argc; ++i) rawArgs << QString::fromLocal8Bit(argv[i]);
    if (settings_command::isSettingsCommand(rawArgs) ||
        rawArgs.contains(QStringLiteral("--add-user")))
        return runTerminalCommand(argc, argv);

    VelmoraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    // The window may live in the tray; the program ends only through its close.
    QApplication::setQuitOnLastWindowClosed(false);
    const bool quitAfterStart = rawArgs.contains(QStringLiteral("--quit-after-start"));

    const AppPaths paths = AppPaths::fromEnvironment();
    MainDatabase db;
    const MainDatabase::Result opened = db.open(paths.databaseFile());
    if (!opened.ok) {
        reportStartupFailure(opened.error);
        return 2;
    }

    TVelmoraSMS window(paths, db);
    QObject::connect(&window, &TVelmoraSMS::startedUp, &window, [&] {
        std::fprintf(stderr, "velmora: started after %lld ms\n",
                     static_cast<long long>(sinceStart.elapsed()));
        if (quitAfterStart) QTimer::singleShot(0, &window, &QWidget::close);
    });
    window.show();
    return app.exec();
}
