#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include "core/TextSource.h"

class MessageStore;

// What the send loops keep on disk besides the rows themselves: which loop
// has claimed a queued row (column C12), and which rows may be on their way
// out at this moment. A row is marked in flight before its text is written to
// the modem and unmarked in the same transaction that writes its outcome, so
// after a crash the marks tell exactly which rows may already have gone out.
// A row whose text may have gone out, after a crash or because the modem
// never said, is sent once more at most: its mark stays, inactive, counting
// that resend until the row is finished.
//
// On a database that several workstations share, a claim also names the
// workstation that holds it, and each workstation releases and recovers only
// its own claims and marks.
class SendClaims {
public:
    SendClaims(MessageStore& store, const TextSource& texts);

    // The name claims are held under; empty on a database of one workstation.
    void setWorkstation(const QString& name) { workstation_ = name; }

    // The rows a loop may take (a WHERE clause with its order and limit) and
    // its parameters: queued, and claimed by nobody or by this loop.
    QString selection() const;
    QVariantList selectionParams(int modem) const;
    enum class Take { Taken, TakenElsewhere, Failed };
    // Claims a row the selection gave, in one statement that holds only while
    // the row is still queued and free or this loop's: of two loops that
    // selected the same row, on this machine or another, one takes it.
    Take take(const QString& cnp, int modem);

    // Queued rows claimed by this modem (0: by any modem) are free again.
    bool release(int modem = 0);
    // Before the text goes out (the send loops mark a row in the transaction
    // that claims it, so that a message costs two commits with its outcome).
    // False when the mark cannot be written: the text must not go out then, or
    // a crash could send it again unnoticed.
    bool markInFlight(const QString& cnp, int modem);
    // Part of the transaction that writes the row's outcome.
    bool unmark(const QString& cnp);
    // The row is queued again after a try that did not send it: its mark goes,
    // unless the row has had its one resend, which the mark keeps counting.
    bool standDown(const QString& cnp);
    // The row is queued again for its one resend: its text may have gone out.
    bool awaitResend(const QString& cnp);
    // Whether the row has had its one resend (or is waiting for it).
    bool wasResent(const QString& cnp) const;
    bool isInFlight(const QString& cnp) const;

    struct Recovery {
        int resent = 0;    // queued again once, noted as possibly sent twice
        int withheld = 0;  // in flight twice: failed rather than risk a third copy
    };
    // At start-up, before any loop runs: rows left in flight by a crash are
    // sent again at most once more; every claim is released.
    Recovery recover();

private:
    // Rows changed, or -1 when the statement failed.
    int exec(const QString& sql, const QVariantList& params = {});

    bool shared() const { return !workstation_.isEmpty(); }

    MessageStore& store_;
    const TextSource& texts_;
    QString workstation_;
};
