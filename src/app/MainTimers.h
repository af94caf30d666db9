#pragma once

#include <QTimer>

// The timers of the main window itself, with their designed intervals; the
// engines' timers belong to the gateway. All start disabled.
struct MainTimers {
    MainTimers();

    QTimer TMStart;    // one-shot start-up step
    QTimer Timer3;     // one-shot: tray or login after start-up
    QTimer Timer1;     // blink of queued rows, grid repaint
    QTimer TMRefresh;  // throttled grid refresh

    // The window timers that closing stops.
    QList<QTimer*> windowTimers();
};
