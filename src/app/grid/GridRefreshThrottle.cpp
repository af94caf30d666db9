/*
 * Limits how often refresh requests re-read the model: DBRefresh decides by row count, and
 * TMRefreshTimer does the closing refresh.
 */
#include "app/grid/GridRefreshThrottle.h"

#include <QWidget>

#include "app/grid/MessageGridModel.h"

GridRefreshThrottle::GridRefreshThrottle(MessageGridModel& model, const QWidget& grid,
                                         QTimer* timer, QObject* parent)
    : QObject(parent), model_(model), grid_(grid), timer_(timer ? timer : &ownTimer_) {
    ownTimer_.setObjectName(QStringLiteral("TMRefresh"));
    ownTimer_.setInterval(kDelayMs);
    ownTimer_.setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &GridRefreshThrottle::TMRefreshTimer);
}

void GridRefreshThrottle::DBRefresh() {
    if (!grid_.isVisible()) return;
    if (model_.isOpen() && model_.rowCount() < kSmallView) {
        model_.refresh();
        skipped_ = 0;
    } else if (++skipped_ >= model_.rowCount() / 100) {
        // With 2500 rows this is reached on every 25th request.
        model_.refresh();
        skipped_ = 0;
    }
    // Starting a running timer begins its wait anew, so the closing refresh follows the last
    // request.
    timer_->start();
}

void GridRefreshThrottle::TMRefreshTimer() {
    timer_->stop();
    if (model_.isOpen()) model_.refresh();
}
