#include <cstdio>

#include <QApplication>
#include <QScreen>

#include "core/AppPaths.h"
#include "launcher/LauncherDatabase.h"
#include "launcher/LauncherTexts.h"
#include "launcher/MainProgram.h"
#include "launcher/StartPlan.h"
#include "launcher/StartSettings.h"
#include "launcher/ui/TStartApp.h"
#include "store/ParamStore.h"

namespace {

bool displayAvailable() {
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void say(const QString& line) {
    std::fputs(qPrintable(QStringLiteral("velmora-start: ") + line + QLatin1Char('\n')), stderr);
}

}  // namespace

int main(int argc, char** argv) {
    if (!displayAvailable()) {
        say(QStringLiteral("there is no display to show the countdown on"));
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-start"));
    // Hiding the window must not end the countdown; the launcher ends when it closes.
    QApplication::setQuitOnLastWindowClosed(false);

    const AppPaths paths = AppPaths::fromEnvironment();
    // Without the database the defaults hold: a full countdown, and no texts.
    LauncherDatabase db;
    if (paths.database.isEmpty())
        db.open(paths.databaseFile());
    else
        db.openServer(paths.database);
    const start_plan::Settings settings = start_plan::readSettings(ParamStore(db.connectionName()));
    const start_plan::Countdown countdown =
        start_plan::countdownFor(app.arguments().mid(1), settings);
    if (countdown.endAtOnce) return 0;
    const StartTexts texts = LauncherTexts(db.connectionName()).startTexts();
    // Everything is read: the main program's file is left alone while counting.
    db.close();

    // The main program is the one beside the launcher, whatever folder holds the data.
    const QString folder = QCoreApplication::applicationDirPath();
    TStartApp window(countdown.seconds, [folder] {
        QString error;
        if (!main_program::start(folder, &error)) say(QStringLiteral("could not start ") + error);
    });
    window.setWindowOpacity(start_plan::opacityFor(settings.transparent) / 255.0);
    window.applyTexts(texts);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.placeOn(screen->geometry(), screen->availableGeometry());
    QObject::connect(&window, &TStartApp::closed, &app, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
