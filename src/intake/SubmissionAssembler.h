#pragma once

#include <QString>
#include <QStringList>

// Gathers one connection's text until it holds whole units — a complete
// tagged submission, or complete lines outside one — so that senders whose
// pieces arrive interleaved never mix in the shared intake buffer.
//
// An unfinished tagged submission never swallows what comes after it: a new
// "<SMSBEGIN" before its end marker, or a comma-form line among its header
// lines, means the sender gave it up (a device reset, a reconnect), and it is
// dropped; so is one that has not ended within its time from its first line,
// however slowly the rest trickles in.
class SubmissionAssembler {
public:
    // Text held back for one connection at most; beyond it the held text is
    // dropped (a sender that never ends its line cannot grow memory).
    static constexpr qsizetype kMaxPending = 2 * 1024 * 1024;
    static constexpr qint64 kDeadlineMs = 60000;

    // Adds text arriving at nowMs and returns the units that became whole, in order.
    QStringList feed(const QString& text, qint64 nowMs = 0);
    // Drops an unfinished submission that began deadlineMs or more before
    // nowMs; true when one was dropped.
    bool expire(qint64 nowMs, qint64 deadlineMs = kDeadlineMs);
    // Unfinished submissions dropped since the last call.
    int takeDropped();
    bool holdsUnfinished() const;
    const QString& pending() const { return pending_; }

private:
    qsizetype strayCommaLine() const;

    QString pending_;
    // When the unfinished submission held (if any) began.
    qint64 startedAt_ = 0;
    int dropped_ = 0;
};
