// The options as the operator saves them, and what applying them left undone.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/SocketErrors.h"
#include "engine/Gateway.h"
#include "modem/SerialDevices.h"
#include "settings/Autostart.h"
#include "settings/SettingCheck.h"

namespace {

// A whole number typed into a text field is not taken as zero.
bool hasItsType(const settings::Key& key, const QVariant& value) {
    // Keys of other kinds pass here untested; what their values must look like is left to
    // settings::refusal.
    if (key.kind != settings::Kind::Integer) return true;
    bool ok = false;
    // Spaces around the digits are dropped first, so " 12 " passes, while "12a" and an empty text
    // leave ok false and are refused.
    value.toString().trimmed().toInt(&ok);
    return ok || value.typeId() == QMetaType::Int;
}

}  // namespace

// Each pair is stored before the next is looked at, so a refusal neither stops the loop nor undoes
// what went before: with a bad second value of three, the first and third are still stored.
QList<Gateway::SettingProblem> Gateway::saveSettings(
    const QList<std::pair<QString, QVariant>>& values, const QString& newMailPassword) {
    QList<SettingProblem> refused;
    bool automaticGiven = false;
    for (const auto& [name, given] : values) {
        const settings::Key* key = settings::find(name);
        if (!key) {
            refused.append({name, texts_.GetTranslation(QStringLiteral("ID0711"))});
            continue;
        }
        // The secret is never round-tripped through the dialog's fields.
        if (key->name == settings::kMailPassword) continue;
        // A copy, because the branches below may replace the value with the form that is stored.
        // The port branch comes first: on an Integer key an empty text would otherwise fail
        // hasItsType.
        QVariant value = given;
        // An empty port field means no port yet: kept as "0", as a fresh database has it.
        if (key->rule == settings::Rule::Port && (value.toString().trimmed().isEmpty() ||
                                                  value.toString().trimmed() == QLatin1String("0")))
            value = QStringLiteral("0");
        else if (!hasItsType(*key, value)) {
            refused.append({key->name, texts_.GetTranslation(QStringLiteral("ID0712"))});
            continue;
        } else if (const QString why = settings::refusal(*key, value); !why.isEmpty()) {
            refused.append({key->name, why});
            continue;
        } else {
            value = settings::storedForm(*key, value);
        }
        // The flag for the automatic start is raised only after a successful store, so a failed
        // write leaves the login entry alone.
        if (!CurrentSettings::store(params_, secrets_, *key, value))
            refused.append({key->name, texts_.GetTranslation(QStringLiteral("ID0713"))});
        else if (key->name == QLatin1String("Automatic"))
            automaticGiven = true;
    }
    if (!newMailPassword.isEmpty() &&
        !CurrentSettings::storeMailPassword(params_, secrets_, newMailPassword))
        refused.append({settings::kMailPassword, texts_.GetTranslation(QStringLiteral("ID0713"))});
    if (automaticGiven) {
        const QString program =
            autostartProgram.isEmpty()
                ? QCoreApplication::applicationDirPath() + QStringLiteral("/velmora-start")
                : autostartProgram;
        QString error;
        // An installation kept apart through $VELMORA_HOME starts at login with that folder too.
        const QString home =
            qEnvironmentVariableIsEmpty("VELMORA_HOME") ? QString() : paths_.appDir;
        // The switch is read back from the store, not taken from the list, so the login entry
        // follows what was really saved; a missing one counts as false. If setting the entry
        // fails, the stored value stays and the entry's path and the error are reported.
        if (!autostart::set(params_.GetParam_Boolean(QStringLiteral("Automatic"), false), program,
                            &error, home))
            refused.append(
                {QStringLiteral("Automatic"), texts_.GetTranslation(QStringLiteral("ID0705")) +
                                                  QStringLiteral(": ") + autostart::entryPath() +
                                                  QStringLiteral(" (") + error + QLatin1Char(')')});
    }
    // Only the refusals are logged here. Problems found while applying are logged by
    // noteSettingProblem, so logging the joined list would enter those twice.
    for (const SettingProblem& p : refused)
        modemEvents_.withCause(QStringLiteral("ID0714"), p.key, {}, p.reason);
    applySettings();
    // Joined after applying, because checkAppliedSettings empties the member and would drop
    // refusals put there earlier. One refused value and two problems from applying give three
    // entries, the refused one first.
    settingProblems_ = refused + settingProblems_;
    return settingProblems_;
}

void Gateway::noteSettingProblem(const QString& key, const QString& reason) {
    settingProblems_.append({key, reason});
    modemEvents_.withCause(QStringLiteral("ID0700"), key, {}, reason);
}

// An empty result means the device can be used; callers test for that instead of a separate flag.
QString Gateway::deviceProblem(const QString& path) {
    switch (serial_devices::access(path)) {
        case serial_devices::Access::Usable:
            return {};
        case serial_devices::Access::Missing:
            return texts_.GetTranslation(QStringLiteral("ID0701")) + QStringLiteral(": ") + path;
        case serial_devices::Access::Denied:
            return path + QStringLiteral(": ") + texts_.GetTranslation(QStringLiteral("ID0702")) +
                   serial_devices::fixCommand(path);
    }
    return {};
}

// Checked after the engines were given the settings, so that the operator
// hears at once what would otherwise only show as silence on a line.
void Gateway::checkAppliedSettings() {
    settingProblems_.clear();
    const auto listenProblem = [this](const QString& port, int error) {
        return texts_.GetTranslation(QStringLiteral("ID0703")) + QLatin1Char(' ') + port +
               QStringLiteral(": ") + socket_errors::text(error);
    };
    const QString submissionPort = settings_.string(QStringLiteral("MessageSocket1")).trimmed();
    // The submission server is expected to listen only with the switch on, a port that is neither
    // empty nor "0", and MessageSocket3 empty; otherwise a server that does not listen is no
    // problem.
    if (settings_.boolean(QStringLiteral("MessageSocket")) && !submissionPort.isEmpty() &&
        submissionPort != QLatin1String("0") &&
        settings_.string(QStringLiteral("MessageSocket3")).isEmpty() &&
        submissionServer().SocketState() != TSocketState::ssListening)
        noteSettingProblem(QStringLiteral("MessageSocket1"),
                           listenProblem(submissionPort, submissionServer().LastError()));
    const QString remotePort = settings_.string(QStringLiteral("MessageSocket2")).trimmed();
    if (settings_.boolean(QStringLiteral("MessageUsers")) && !remotePort.isEmpty() &&
        !remotes_.listening())
        noteSettingProblem(QStringLiteral("MessageSocket2"),
                           listenProblem(remotePort, remotes_.lastError()));
    if (settings_.boolean(QStringLiteral("MessageSerial")) && !serialLine().isOpen()) {
        // The device is asked about first, since a missing or denied one is the more precise
        // reason; the line's own error text serves only when the device looks usable and the line
        // is still closed.
        QString why = deviceProblem(serialLine().device());
        if (why.isEmpty())
            why = serialLine().device() + QStringLiteral(": ") +
                  texts_.GetTranslation(QStringLiteral("ID0706")) + QStringLiteral(" (") +
                  serialLine().errorString() + QLatin1Char(')');
        noteSettingProblem(QStringLiteral("Device Serial"), why);
    }
    // The modems open when they are first used; a device that cannot be opened is told now.
    for (const int n : {1, 2}) {
        if (!settings_.boolean(QStringLiteral("Modem GSM%1").arg(n))) continue;
        // A closed port is normal at this point, so the device path is examined and not isOpen().
        if (const QString why = deviceProblem(modem(n).line().device()); !why.isEmpty())
            noteSettingProblem(QStringLiteral("Device GSM%1").arg(n), why);
    }
    if (settings_.boolean(QStringLiteral("MessageFile")))
        for (const char* key : {"MessageFile1", "MessageFile2", "MessageFile3"}) {
            const QString folder = settings_.string(QLatin1String(key));
            // An unset folder is passed over. isDir() is also false for a plain file at that path,
            // so that is reported too.
            if (!folder.isEmpty() && !QFileInfo(folder).isDir())
                noteSettingProblem(QLatin1String(key),
                                   texts_.GetTranslation(QStringLiteral("ID0704")) +
                                       QStringLiteral(": ") + folder);
        }
}
