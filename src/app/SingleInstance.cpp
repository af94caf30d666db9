#include "app/SingleInstance.h"

#include <QDir>
#include <QFileInfo>

#include "app/StartupFailure.h"
#include "app/TAboutbox.h"
#include "app/TAsteptati.h"
#include "core/EngineLock.h"
#include "i18n/TranslationText.h"
#include "i18n/Translator.h"
#include "instance/TAppDubluClient.h"
#include "instance/TAppDubluServer.h"

namespace {

// The database is not open yet (it may be another copy's): the splash speaks
// with the texts shipped with the program.
TAsteptati::Texts splashTexts() {
    QString product, version;
    for (const translation_text::Entry& e : translation_text::parse(Translator::shippedText())) {
        if (e.texts.isEmpty()) continue;
        if (e.id == QLatin1String("ID0040")) product = e.texts.first();
        if (e.id == QLatin1String("ID0065")) version = e.texts.first();
    }
    return {product, version + QLatin1Char(' ') + QLatin1String(TAboutbox::kVersion)};
}

bool runsWithoutWindow(qint64 pid) {
    if (pid <= 0) return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return QFileInfo(exe).fileName() == QLatin1String("velmora-headless");
}

}  // namespace

FolderClaim claimFolder(const AppPaths& paths, EngineLock& lock, TAppDubluServer& server) {
    const EngineLock::Result first = lock.take(paths.dataDir);
    if (first == EngineLock::Result::Failed) {
        reportStartupFailure(lock.problem());
        return FolderClaim::Refused;
    }
    if (first == EngineLock::Result::HeldElsewhere && runsWithoutWindow(lock.holder())) {
        reportStartupFailure(
            QStringLiteral("Velmora SMS is already running on the folder %1 without a window "
                           "(velmora --headless, process %2), so there is no window to bring "
                           "to the front. Stop that program before starting the window.")
                .arg(QDir::toNativeSeparators(paths.appDir))
                .arg(lock.holder()));
        return FolderClaim::Refused;
    }

    TAppDubluClient client;
    client.IDApp = server.IDApp;
    client.NumeApp = server.NumeApp;
    TAsteptati splash(client, splashTexts());
    // A copy holds the folder: it may be starting and not listen yet, so ask
    // again on each tick. Otherwise nobody is there to answer.
    splash.keepAsking = first == EngineLock::Result::HeldElsewhere;
    // Only this folder's own socket is asked. A registration naming any other
    // (a data folder copied from another installation, a damaged file) names
    // no copy of this folder, and a stranger must not end this one.
    const QString registered = server.Verifica();
    client.Start(registered.isEmpty() ? QString() : server.serverName(), server.serverName());
    splash.runCheck();
    if (client.dublat) return FolderClaim::HandedOver;

    // Nobody answered: the copy holding the folder may have ended meanwhile.
    if (!lock.isTaken() && lock.take(paths.dataDir) != EngineLock::Result::Taken) {
        reportStartupFailure(lock.problem());
        return FolderClaim::Refused;
    }
    return FolderClaim::Ours;
}
