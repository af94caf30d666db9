#pragma once

#include <QObject>

// The closing flag of the program. Set once when the main window closes; every
// wait listens for it so that closing never waits for a modem or a server.
class ShutdownFlag : public QObject {
    Q_OBJECT
public:
    bool isSet() const { return set_; }
    void raise() {
        if (set_) return;
        set_ = true;
        Q_EMIT raised();
    }

Q_SIGNALS:
    void raised();

private:
    bool set_ = false;
};
