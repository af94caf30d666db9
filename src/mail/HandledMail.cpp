/*
 * Remembers handled mail as pairs of account and id in one database table. Each entry point goes
 * through ensureTable first, so the table is made on first use and a failed attempt is tried again
 * at the next call. keepOnly works on sets: it takes the stored ids, removes those the server
 * listed and deletes what remains.
 */
#include "mail/HandledMail.h"

#include <QSqlQuery>

#include "store/EndTransaction.h"

bool HandledMail::ensureTable() {
    if (ready_) return true;
    QSqlQuery q(db_);
    ready_ = q.exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"MailHandled\" (Account VARCHAR(400) NOT NULL, "
                       "Id VARCHAR(200) NOT NULL, PRIMARY KEY (Account, Id))"));
    return ready_;
}

QSet<QString> HandledMail::ids(const QString& account) {
    QSet<QString> out;
    if (!ensureTable()) return out;
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT Id FROM \"MailHandled\" WHERE Account = ?"));
    q.addBindValue(account);
    if (q.exec())
        while (q.next()) out.insert(q.value(0).toString());
    return out;
}

bool HandledMail::record(const QString& account, const QString& id) {
    if (!ensureTable()) return false;
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("INSERT INTO \"MailHandled\" (Account, Id) VALUES (?, ?)"));
    q.addBindValue(account);
    q.addBindValue(id);
    // The primary key covers both columns, so a pair that is already stored makes the insert fail
    // and gives false.
    return q.exec();
}

bool HandledMail::keepOnly(const QString& account, const QSet<QString>& onServer) {
    const QSet<QString> gone = ids(account) - onServer;
    if (gone.isEmpty()) return true;
    // One commit for the lot: a poll after a large mailbox forgets hundreds.
    const bool transaction = db_.transaction();
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("DELETE FROM \"MailHandled\" WHERE Account = ? AND Id = ?"));
    bool ok = true;
    for (const QString& id : gone) {
        q.addBindValue(account);
        q.addBindValue(id);
        // The query stands before ok, so one failed delete does not skip the rest, yet still turns
        // the result false.
        ok = q.exec() && ok;
    }
    if (transaction) ok = endTransaction(db_, ok);
    return ok;
}
