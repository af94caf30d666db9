#include <csignal>
#include <cstdio>

#include <QElapsedTimer>
#include <QStyle>
#include <QTimer>

#include "app/StartupFailure.h"
#include "app/TVelmoraSMS.h"
#include "app/VelmoraApplication.h"
#include "core/AppPaths.h"
#include "store/MainDatabase.h"

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // A full disk or a file-size limit must come back as a write error that the
    // program reports, not as a signal that kills it mid-write.
    std::signal(SIGXFSZ, SIG_IGN);

    VelmoraApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(app.style()->standardIcon(QStyle::SP_ComputerIcon));
    // The window may live in the tray; the program ends only through its close.
    QApplication::setQuitOnLastWindowClosed(false);
    const bool quitAfterStart = app.arguments().contains(QStringLiteral("--quit-after-start"));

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
