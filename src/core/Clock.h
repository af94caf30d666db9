#pragma once

#include <QDateTime>

// The one source of the current time. Tests install a fixed clock so that
// keys, schedules and archives can be checked for a chosen moment.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
    // The same moment as milliseconds since the epoch, without the cost of
    // the local time zone: for stamps taken often.
    virtual qint64 nowMsecs() const { return QDateTime::currentMSecsSinceEpoch(); }

    static QDateTime current() { return instance().now(); }
    static qint64 currentMsecs() { return instance().nowMsecs(); }
    static Clock& instance();
    // Passing nullptr restores the system clock.
    static void install(Clock* clock);
};

class FixedClock : public Clock {
public:
    explicit FixedClock(QDateTime at) : at_(std::move(at)) {}
    QDateTime now() const override { return at_; }
    qint64 nowMsecs() const override { return at_.toMSecsSinceEpoch(); }
    void set(QDateTime at) { at_ = std::move(at); }
    void advanceMs(qint64 ms) { at_ = at_.addMSecs(ms); }

private:
    QDateTime at_;
};
