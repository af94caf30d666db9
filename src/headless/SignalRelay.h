#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals a service manager sends into Qt signals on the event
// loop. A signal handler may do almost nothing safely: it writes the signal's
// number into a socket pair, and the loop reads it when it is free.
class SignalRelay : public QObject {
    Q_OBJECT
public:
    // Handles SIGTERM, SIGINT and SIGHUP from now on; one relay per process.
    explicit SignalRelay(QObject* parent = nullptr);
    ~SignalRelay() override;

Q_SIGNALS:
    void closeAsked();     // SIGTERM, SIGINT
    void settingsAsked();  // SIGHUP

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};
