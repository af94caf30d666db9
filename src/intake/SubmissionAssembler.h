#pragma once

#include <QString>
#include <QStringList>

// Gathers one connection's text until it holds whole units — a complete
// tagged submission, or complete lines outside one — so that senders whose
// pieces arrive interleaved never mix in the shared intake buffer.
class SubmissionAssembler {
public:
    // Text held back for one connection at most; beyond it the held text is
    // dropped (a sender that never ends its line cannot grow memory).
    static constexpr qsizetype kMaxPending = 2 * 1024 * 1024;

    // Adds text and returns the units that became whole, in order.
    QStringList feed(const QString& text);
    const QString& pending() const { return pending_; }

private:
    QString pending_;
};
