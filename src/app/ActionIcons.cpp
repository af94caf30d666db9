#include "app/ActionIcons.h"

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QStandardPaths>
#include <algorithm>

namespace action_icons {

QString themeName(int action) {
    // Names from the freedesktop icon naming list, which every common theme
    // carries; "modem" is its device icon. Where a theme may lack the first
    // name, a second one follows it.
    static const QHash<int, QString> names{
        {1, QStringLiteral("dialog-password")},
        {2, QStringLiteral("system-log-out")},
        {3, QStringLiteral("application-exit")},
        {4, QStringLiteral("x-office-address-book")},
        {5, QStringLiteral("contact-new")},
        {6, QStringLiteral("document-open")},
        {7, QStringLiteral("mail-message-new")},
        {8, QStringLiteral("x-office-document")},
        {9, QStringLiteral("mail-reply-sender")},
        {10, QStringLiteral("x-office-document")},
        {11, QStringLiteral("x-office-document")},
        {12, QStringLiteral("system-users")},
        {13, QStringLiteral("preferences-system")},
        {14, QStringLiteral("help-about")},
        {18, QStringLiteral("process-stop")},
        {19, QStringLiteral("process-stop")},
        {20, QStringLiteral("document-save")},
        {21, QStringLiteral("document-save")},
        {22, QStringLiteral("view-refresh")},
        {23, QStringLiteral("view-refresh")},
        {24, QStringLiteral("edit-delete")},
        {25, QStringLiteral("edit-delete")},
        {26, QStringLiteral("document-properties")},
        {27, QStringLiteral("media-playback-start")},
        {28, QStringLiteral("media-playback-stop")},
        {29, QStringLiteral("media-playback-start")},
        {30, QStringLiteral("media-playback-stop")},
        {31, QStringLiteral("document-save")},
        {32, QStringLiteral("document-save")},
        {33, QStringLiteral("document-save")},
        {34, QStringLiteral("edit-clear")},
        {35, QStringLiteral("view-refresh")},
        {36, QStringLiteral("preferences-desktop-locale")},
        {37, QStringLiteral("utilities-system-monitor dialog-information")},
        {38, QStringLiteral("edit-paste")},
        {39, QStringLiteral("edit-copy")},
        {40, QStringLiteral("document-save")},
        {41, QStringLiteral("edit-clear")},
        {42, QStringLiteral("modem")},
    };
    return names.value(action);
}

void apply(const std::function<QAction*(int)>& action) {
    // A session that names no theme (no desktop running, or a bare window
    // manager) still finds the theme GTK desktops install.
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        // Such a session may not say where themes live either: the places
        // the freedesktop rules name.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& data :
             QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
            const QString icons = data + QLatin1String("/icons");
            if (!paths.contains(icons)) paths << icons;
        }
        QIcon::setThemeSearchPaths(paths);
    }
    for (int n = 1; n <= 42; ++n) {
        QAction* a = action(n);
        if (!a) continue;
        const QStringList names = themeName(n).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const auto found = std::find_if(names.cbegin(), names.cend(), &QIcon::hasThemeIcon);
        // Without any, the command keeps no picture: fromTheme would give an empty one.
        if (found != names.cend()) a->setIcon(QIcon::fromTheme(*found));
    }
}

}  // namespace action_icons
