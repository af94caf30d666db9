#include "settings/Autostart.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace autostart {
namespace {

// An Exec argument quoted as desktop entries require: in double quotes, with
// backslash, quote, backtick and dollar escaped by a backslash, "%" doubled so
// that it is not taken for a field code, and then every backslash doubled
// again, because the file's string escapes are undone before the quoting is.
QString quotedArgument(const QString& arg) {
    QString out;
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        if (c == QLatin1Char('%')) out += QLatin1Char('%');
        out += c == QLatin1Char('\\') ? QStringLiteral("\\\\") : QString(c);
    }
    return QLatin1Char('"') + out + QLatin1Char('"');
}

}  // namespace

QString entryPath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG base directories ignore a relative value.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/velmora.desktop");
}

bool isSet() {
    return QFileInfo::exists(entryPath());
}

bool set(bool on, const QString& program, QString* error, const QString& home) {
    const QString path = entryPath();
    if (!on) {
        if (!QFileInfo::exists(path) || QFile::remove(path)) return true;
        if (error) *error = QFile(path).errorString();
        return false;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error) *error = QFileInfo(path).absolutePath();
        return false;
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = f.errorString();
        return false;
    }
    QString command = quotedArgument(program);
    if (!home.isEmpty())
        command = QStringLiteral("env ") + quotedArgument(QStringLiteral("VELMORA_HOME=") + home) +
                  QLatin1Char(' ') + command;
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Velmora SMS\n"
                              "Exec=%1\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(command);
    f.write(entry.toUtf8());
    if (!f.commit()) {
        if (error) *error = f.errorString();
        return false;
    }
    return true;
}

}  // namespace autostart
