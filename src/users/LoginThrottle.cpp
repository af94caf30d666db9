/*
 * Turns the number of wrong tries in a row into a moment on the clock before which no new try is
 * due; nothing here blocks, so the caller has to ask remainingMs() and report each outcome.
 */
#include "users/LoginThrottle.h"

#include <QElapsedTimer>
#include <algorithm>

namespace {

qint64 steadyMs() {
    static QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

}  // namespace

LoginThrottle::LoginThrottle(MonotonicMs now) {
    setClock(std::move(now));
}

void LoginThrottle::setClock(MonotonicMs now) {
    now_ = now ? std::move(now) : MonotonicMs(steadyMs);
}

qint64 LoginThrottle::pauseAfter(int failures) {
    if (failures <= kFreeFailures) return 0;
    qint64 pause = kFirstPauseMs;
    // Five failures give 5 s, six 10 s, ten 160 s; eleven reach 320 s, cut to 300 s. Stopping at
    // the ceiling keeps a large count from overflowing.
    for (int n = kFreeFailures + 1; n < failures && pause < kLongestPauseMs; ++n) pause *= 2;
    return std::min(pause, kLongestPauseMs);
}

void LoginThrottle::failed() {
    ++failures_;
    until_ = now_() + pauseAfter(failures_);
}

void LoginThrottle::succeeded() {
    failures_ = 0;
    until_ = 0;
}

qint64 LoginThrottle::remainingMs() const {
    return std::max<qint64>(0, until_ - now_());
}
