#pragma once

#include <QSqlDatabase>

// Ends a transaction begun on db: commits it when its work went well (ok),
// and otherwise, or when the commit itself fails, rolls it back. A failed
// commit may leave its transaction open, and every later write on the shared
// connection would then land in it. True when the work is on disk.
inline bool endTransaction(QSqlDatabase& db, bool ok) {
    if (ok && db.commit()) return true;
    db.rollback();
    return false;
}
