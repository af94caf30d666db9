// The gateway without its window: the same engines, for a machine without a
// display or a service manager. Events go to standard error, one line each.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "core/AppPaths.h"
#include "core/Clock.h"
#include "core/EngineLock.h"
#include "engine/Gateway.h"
#include "engine/ProgramStart.h"
#include "headless/SignalRelay.h"
#include "store/MainDatabase.h"
#include "store/ServerEngineLock.h"

namespace {

void printLine(const QString& line) {
    const QString stamped =
        Clock::current().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss ")) + line;
    std::fprintf(stderr, "%s\n", qUtf8Printable(stamped));
    std::fflush(stderr);
}

// A dialogue in progress is given the time the window's closing notice gives
// it; with no dialogue there is nothing to wait for.
void letDialoguesEnd(Gateway& gateway) {
    QEventLoop wait;
    QTimer limit, look;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(&look, &QTimer::timeout, &wait, [&] {
        if (!gateway.modem(1).inUse && !gateway.modem(2).inUse) wait.quit();
    });
    limit.start(Gateway::kClosingGraceMs);
    look.start(20);
    wait.exec();
}

int runGateway(int argc, char** argv, bool quitAfterStart, const QElapsedTimer& sinceStart) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    SignalRelay relay;

    const AppPaths paths = AppPaths::fromEnvironment();
    // Before the database opens, and released after it closes.
    EngineLock engineLock;
    if (engineLock.take(paths.dataDir) != EngineLock::Result::Taken) {
        std::fprintf(stderr, "velmora: %s\n", qUtf8Printable(engineLock.problem()));
        return 2;
    }
    MainDatabase db;
    const MainDatabase::Result opened = db.openMain(paths);
    if (!opened.ok) {
        std::fprintf(stderr, "velmora: %s\n", qUtf8Printable(opened.error));
        return 2;
    }
    // On a shared database the folder's lock covers this machine only.
    ServerEngineLock serverLock;
    if (db.onServer() &&
        serverLock.take(db.db(), paths.workstation, db.file()) != ServerEngineLock::Result::Taken) {
        std::fprintf(stderr, "velmora: %s\n", qUtf8Printable(serverLock.problem()));
        return 2;
    }

    Gateway gateway(paths, db);
    QObject::connect(&gateway.events(), &EventLog::lineRecorded, &gateway, printLine);
    QObject::connect(&gateway, &Gateway::missedJobs, &gateway, [&] {
        const MessageTexts& texts = gateway.messageTexts();
        printLine(texts.text(QStringLiteral("ID0379")) + QStringLiteral(": ") +
                  texts.text(QStringLiteral("ID0380")));
    });
    bool closing = false;
    const auto close = [&] {
        if (closing) return;
        closing = true;
        gateway.FormClose([&] { letDialoguesEnd(gateway); });
        QCoreApplication::quit();
    };
    QObject::connect(&relay, &SignalRelay::closeAsked, &gateway, close);
    QObject::connect(&relay, &SignalRelay::settingsAsked, &gateway, [&] {
        if (!closing) gateway.reloadSettings();
    });

    gateway.start();
    if (quitAfterStart || startupReportRequested()) reportStarted(sinceStart);
    if (quitAfterStart) QTimer::singleShot(0, &gateway, close);
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    return programMain(argc, argv, [&](const CommandLine& line, const QElapsedTimer& sinceStart) {
        return runGateway(argc, argv, line.quitAfterStart, sinceStart);
    });
}
