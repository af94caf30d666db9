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
class SendClaims {
public:
    SendClaims(MessageStore& store, const TextSource& texts);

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

    MessageStore& store_;
    const TextSource& texts_;
};
