#pragma once

#include <QIcon>
#include <QObject>

#include "app/TrayState.h"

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
    // The tooltip's first line; the state's lines follow it.
    void setHint(const QString& text);
    // Whether the engines run and each modem answers: the dots over the
    // icon and the tooltip's further lines, in words.
    void setState(const TrayState& state, const QString& inWords);
    const TrayState& state() const { return state_; }
    QString hint() const;
    QIcon picture() const;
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
    void showHint();
    QIcon base_;
    QString title_;
    QString stateWords_;
    TrayState state_;
};
