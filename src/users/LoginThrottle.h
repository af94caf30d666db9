#pragma once

#include <QtGlobal>
#include <functional>

// Slows down guessing at the login dialog. The first few wrong tries cost
// nothing, so a typing slip is never punished; from then on every wrong try
// is followed by a pause that doubles each time, up to a ceiling. A right
// password ends the pauses.
class LoginThrottle {
public:
    // Milliseconds of a clock that never goes back.
    using MonotonicMs = std::function<qint64()>;

    static constexpr int kFreeFailures = 4;
    static constexpr qint64 kFirstPauseMs = 5 * 1000;
    static constexpr qint64 kLongestPauseMs = 5 * 60 * 1000;

    explicit LoginThrottle(MonotonicMs now = {});
    void setClock(MonotonicMs now);

    // The pause that follows the given number of wrong tries in a row.
    static qint64 pauseAfter(int failures);

    void failed();
    void succeeded();
    int failures() const { return failures_; }
    // Time left before the next try is taken; 0 when it may be made now.
    qint64 remainingMs() const;

private:
    MonotonicMs now_;
    int failures_ = 0;
    qint64 until_ = 0;
};
