#pragma once

#include <QObject>

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The tray icon and its menu. Where the desktop has no tray, the window must
// stay reachable: minimising then keeps its taskbar entry.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(QWidget* window, const QList<QAction*>& menuActions, QObject* parent = nullptr);

    static bool available();
    void setHint(const QString& text);
    // Sends the window to the tray, or only minimises it without a tray.
    void minimise();
    // A balloon beside the icon; nothing where the desktop has no tray.
    void balloon(const QString& title, const QString& text);

Q_SIGNALS:
    void doubleClicked();

private:
    QWidget* window_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;
};
