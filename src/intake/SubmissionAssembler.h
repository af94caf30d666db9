#pragma once

#include <QString>
#include <QStringList>

#include "intake/SubmissionText.h"

// Gathers one connection's text until it holds whole units — a complete
// tagged submission, or complete lines outside one — so that senders whose
// pieces arrive interleaved never mix in the shared intake buffer.
//
// An unfinished tagged submission never swallows what comes after it: a new
// "<SMSBEGIN" before its end marker, or a comma-form line among its header
// lines, means the sender gave it up (a device reset, a reconnect), and it is
// dropped; so is one that has not ended within its time from its first line,
// however slowly the rest trickles in.
//
// A unit that grows beyond the longest submission taken is not held whole:
// its start is kept and the rest passed over up to its end, which then makes
// the kept start a unit of its own. The converter refuses it as too large,
// and the row it leaves tells the operator; nothing that follows on the
// connection is mistaken for a part of it.
class SubmissionAssembler {
public:
    // Text held back for one connection at most (a sender that never ends its
    // line cannot grow memory).
    static constexpr qsizetype kMaxPending = submission::kMaxSubmission + 1;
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
    QStringList passOver(QString& text);

    QString pending_;
    // The unit held grew too large: the rest of it is passed over until its
    // end (its end marker, or the end of its line), kept here only as far as
    // an end marker cut between two pieces needs.
    bool overflowed_ = false;
    QString passedTail_;
    // When the unfinished submission held (if any) began.
    qint64 startedAt_ = 0;
    int dropped_ = 0;
};
