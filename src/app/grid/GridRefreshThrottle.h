#pragma once

#include <QObject>
#include <QTimer>

class MessageGridModel;
class QWidget;

// DBRefresh: the engines ask for a grid refresh after every change they make.
// A small view is re-read at once; a large one only on every (rows / 100)-th
// request, and every view once more ten seconds after the last request
// (TMRefresh), so a burst of changes ends with the grid up to date.
class GridRefreshThrottle : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 10000;
    static constexpr int kSmallView = 1000;

    // With no timer given the throttle keeps its own; a given timer (the main
    // window's TMRefresh) keeps the interval its owner gave it.
    GridRefreshThrottle(MessageGridModel& model, const QWidget& grid, QTimer* timer = nullptr,
                        QObject* parent = nullptr);

    void DBRefresh();
    QTimer& timer() { return *timer_; }

private:
    void TMRefreshTimer();

    MessageGridModel& model_;
    const QWidget& grid_;
    QTimer ownTimer_;
    QTimer* timer_;
    int skipped_ = 0;
};
