// The main window's view of the modems: their conversation window, and the
// tray icon that shows whether the engines run and the modems answer.
#include <QAction>

#include "app/ActionIcons.h"
#include "app/TConversation.h"
#include "app/TVelmoraSMS.h"
#include "app/TrayIcon.h"

// Connects the conversation window and keeps the tray icon in step with the engines. Modem health
// changes, applied settings, the end of start-up and actions 27 and 28 lead to updateTray, which
// rebuilds the whole state through trayState instead of patching it, so these signals may come in
// any order. Actions 27 and 28 must exist before this runs, because it connects to them.
void TVelmoraSMS::createConversation() {
    conversation_ = new TConversation(engine_, this);
    wire(42, &TVelmoraSMS::Action42Execute);
    action_icons::apply([this](int n) { return action(n); });
    for (int n = 1; n <= 2; ++n)
        connect(&modem(n), &ModemPort::healthChanged, this, &TVelmoraSMS::updateTray);
    connect(&engine_, &Gateway::settingsApplied, this, &TVelmoraSMS::updateTray);
    connect(this, &TVelmoraSMS::startedUp, this, &TVelmoraSMS::updateTray);
    for (int n : {27, 28}) connect(action(n), &QAction::triggered, this, &TVelmoraSMS::updateTray);
}

void TVelmoraSMS::Action42Execute() {
    conversation_->show();
    conversation_->raise();
    conversation_->activateWindow();
}

TrayState TVelmoraSMS::trayState() {
    TrayState s;
    s.running = startupRuns_ > 0 && engine_.processingRuns() && !isClosing();
    for (int n = 1; n <= 2; ++n) {
        // Each pass adds one entry, so the first entry is modem 1 and the second modem 2. The
        // setting is tested before the health, so a disabled modem shows Off whatever it last
        // answered.
        if (!settings().boolean(QStringLiteral("Modem GSM%1").arg(n))) {
            s.modems << TrayState::Modem::Off;
            continue;
        }
        switch (modem(n).health()) {
            case ModemPort::Health::Unknown:
                s.modems << TrayState::Modem::NotAsked;
                break;
            case ModemPort::Health::Answering:
                s.modems << TrayState::Modem::Answering;
                break;
            case ModemPort::Health::Silent:
                s.modems << TrayState::Modem::Silent;
                break;
        }
    }
    return s;
}

void TVelmoraSMS::updateTray() {
    const TrayState s = trayState();
    tray_->setState(s, tray_state::hint(s, texts()));
}
