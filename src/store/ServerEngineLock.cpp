#include "store/ServerEngineLock.h"

#include <QSqlError>
#include <QSqlQuery>

ServerEngineLock::Result ServerEngineLock::take(const QSqlDatabase& db, const QString& workstation,
                                                const QString& shownDatabase) {
    QSqlQuery q(db);
    // A 64-bit key from the name, with a prefix that keeps it apart from any
    // other program's advisory locks in the same database.
    q.prepare(
        QStringLiteral("SELECT pg_try_advisory_lock(hashtextextended('velmora engine ' || ?, 0))"));
    q.addBindValue(workstation);
    if (!q.exec() || !q.next()) {
        problem_ = QStringLiteral(
                       "the engine lock of workstation \"%1\" cannot be taken on the "
                       "database %2: %3")
                       .arg(workstation, shownDatabase, q.lastError().text().trimmed());
        return Result::Failed;
    }
    if (q.value(0).toBool()) return Result::Taken;
    problem_ = QStringLiteral(
                   "an engine of workstation \"%1\" is already running on the database "
                   "%2; stop it, or give this one another name with --workstation "
                   "NAME or VELMORA_WORKSTATION")
                   .arg(workstation, shownDatabase);
    return Result::HeldElsewhere;
}
