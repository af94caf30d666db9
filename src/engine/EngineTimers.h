#pragma once

#include <QTimer>

// Every timer of the gateway's engines, with its designed interval. All start
// disabled; the start-up step and the engines arm them.
struct EngineTimers {
    EngineTimers();

    QTimer Timer2;      // clock: the schedule check (and the window's status bar)
    QTimer Timer4;      // intake scanner
    QTimer Timer51;     // send loop of modem 1 (and e-mail)
    QTimer Timer52;     // send loop of modem 2
    QTimer Timer6;      // mail and file intake
    QTimer Timer7;      // receive poller (each modem reads what it lists in the same turn)
    QTimer Timer8;      // automatic archiving
    QTimer Timer11;     // unconditional network text
    QTimer Timer12;     // unconditional serial text
    QTimer TMCheck;     // keep-alive of the serial line and network client
    QTimer TMClienti;   // lines from remote clients
    QTimer TMRestCom1;  // idle close of modem 1's port
    QTimer TMRestCom2;  // idle close of modem 2's port

    // The restart plan's check, each minute.
    QTimer TMRestartTimer;

    // The timers that closing stops.
    QList<QTimer*> engineTimers();
    QList<QTimer*> all();
};
