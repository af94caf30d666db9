#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>

// What one modem is known to hold of its set-up: for each setting, the
// command line it last took with "OK". The send dialogue and the receive
// poll share it, so that a value the modem holds is not sent again and a
// message in the steady state costs only its submission and its body.
//
// Knowing is the exception, not the rule: the port forgets the record
// whenever the modem may have lost its settings or gone out of step with
// the line (the port opened or closed, a time-out, an error result, a result
// nobody asked for, the settings applied again), and a modem left idle long
// enough to have been switched off or set by hand meanwhile is not trusted.
class KnownSetup {
public:
    static constexpr int kIdleLimitMs = 60000;
    int idleLimitMs = kIdleLimitMs;

    // Whether the modem holds exactly this command's value (a line as sent).
    bool holds(const QByteArray& command) const;
    // The modem answered "OK" to command: it holds it now, in place of any
    // earlier value of the same setting.
    void took(const QByteArray& command);
    void forget() { commands_.clear(); }
    bool empty() const { return commands_.isEmpty(); }
    // The modem answered something: its idle time starts again.
    void heard() { lastHeard_.start(); }
    // At the start of a piece of work: nothing is trusted of a modem that
    // has been silent longer than the limit.
    void expireIfIdle();

private:
    // "AT+CSMP=17,167,0,0\r" and "at+csmp=49,..." set one setting, "AT E0" and "ATE1" another.
    static QByteArray settingOf(const QByteArray& command);

    QHash<QByteArray, QByteArray> commands_;  // by setting
    QElapsedTimer lastHeard_;
};
