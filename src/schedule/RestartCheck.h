#pragma once

#include <QDateTime>

struct RestartTimetable;

// The minute check of the restart plan. It remembers the latest moment the
// program is known to have been (re)started: the stored last restart or the
// start of this run, whichever is later. A chosen hour restarts the program
// only when that hour began after the remembered moment, so an hour is
// served at most once: not again after the restart itself, not when the
// program was started inside it, and not when the clock was put back into an
// hour that was already lived through.
class RestartCheck {
public:
    // A stored last restart further ahead than this is taken for the mark of
    // a clock that was wrong, not for hours already lived through: only its
    // own hour still counts as served, so the plan does not stall for months.
    static constexpr int kCredibleFutureDays = 7;

    RestartCheck() = default;
    // lastRestart: as stored, or invalid when it never was; startedAt: the
    // moment it was read, which is the start of this run.
    RestartCheck(const QDateTime& lastRestart, const QDateTime& startedAt);

    // Whether the plan asks for a restart at this moment.
    bool due(const RestartTimetable& plan, const QDateTime& now) const;
    // A restart was asked for at this moment.
    void restarted(const QDateTime& at) { served_ = at; }

    const QDateTime& served() const { return served_; }

private:
    QDateTime served_;
};
