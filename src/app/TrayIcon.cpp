/*
 * Wraps the system tray icon and keeps two things in step with the state: the picture, redrawn
 * from base_ with its dots, and the tooltip, put together from title_ and stateWords_. setHint and
 * setState may come in either order, since each stores its part and showHint joins both.
 */
#include "app/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QWidget>

TrayIcon::TrayIcon(QWidget* window, const QList<QAction*>& menuActions, QObject* parent)
    : QObject(parent), window_(window) {
    menu_ = new QMenu(window);
    // A null entry in the list stands for a separator.
    for (QAction* a : menuActions) {
        if (a)
            menu_->addAction(a);
        else
            menu_->addSeparator();
    }
    QIcon picture = QApplication::windowIcon();
    if (picture.isNull()) picture = window->style()->standardIcon(QStyle::SP_ComputerIcon);
    // Kept without dots, so each new state is drawn on the plain picture and not over earlier
    // dots.
    base_ = picture;
    icon_ = new QSystemTrayIcon(picture, this);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger)
            Q_EMIT doubleClicked();
    });
    icon_->show();
}

bool TrayIcon::available() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::setHint(const QString& text) {
    title_ = text.trimmed();
    showHint();
}

void TrayIcon::setState(const TrayState& state, const QString& inWords) {
    stateWords_ = inWords;
    // The icon is redrawn only when the state differs, but the words are refreshed regardless, as
    // they can change while the state does not.
    if (!(state == state_)) {
        state_ = state;
        icon_->setIcon(tray_state::icon(base_, state_));
    }
    showHint();
}

void TrayIcon::showHint() {
    icon_->setToolTip(stateWords_.isEmpty() ? title_ : title_ + QLatin1Char('\n') + stateWords_);
}

QString TrayIcon::hint() const {
    return icon_->toolTip();
}

QIcon TrayIcon::picture() const {
    return icon_->icon();
}

void TrayIcon::minimise() {
    if (available())
        window_->hide();
    else
        window_->showMinimized();
}

void TrayIcon::balloon(const QString& title, const QString& text) {
    if (available()) icon_->showMessage(title, text, QSystemTrayIcon::Information);
}
