/*
 * Writes, deletes and reads single rows of Messages and passes successful changes on to the remote
 * clients. post and remove run their SQL first and then hand over a notice, which is sent at once
 * or kept in held_ while a transaction is open. The transaction watch's callbacks empty that list
 * later: a commit goes through sendHeld, a rollback discards it. Reading and writing depend on one
 * column order, so columns, values, updateStatement and fromRecord must change together.
 */
#include "store/MessageStore.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <utility>

#include "core/RemoteBroadcaster.h"
#include "store/RowKey.h"
#include "store/TransactionWatch.h"

namespace {

void bindColumns(QSqlQuery& q, const MessageRow& r) {
    for (const QVariant& v : MessageStore::values(r)) q.addBindValue(v);
}

}  // namespace

QLatin1String MessageStore::columns() {
    return QLatin1String("C1, C2, C3, C4, C5, C6, C7, C7n, C8, C9, C10, C11, C12, CNP");
}

// updateStatement relies on CNP being last: its thirteen SET marks take C1 to C12 with C7n, and
// the final mark, in the WHERE, takes the key.
QVariantList MessageStore::values(const MessageRow& r) {
    return {r.c1,  r.c2, r.c3, r.c4,  r.c5,  r.c6,  r.c7,
            r.c7n, r.c8, r.c9, r.c10, r.c11, r.c12, r.cnp};
}

QString MessageStore::updateStatement(const QString& table) {
    return QStringLiteral(
               "UPDATE %1 SET C1=?, C2=?, C3=?, C4=?, C5=?, C6=?, C7=?, C7n=?, C8=?, C9=?, "
               "C10=?, C11=?, C12=? WHERE CNP = ?")
        .arg(table);
}

MessageStore::MessageStore(QSqlDatabase db, RowKey& keys, RemoteBroadcaster& remotes)
    : db_(std::move(db)),
      keys_(keys),
      remotes_(remotes),
      transactions_(std::make_unique<TransactionWatch>(db_)) {
    transactions_->committed = [this] { sendHeld(); };
    transactions_->rolledBack = [this] { held_.clear(); };
}

// Defined here, where TransactionWatch is a complete type, because the unique_ptr must be able to
// delete it; the header only declares that class.
MessageStore::~MessageStore() = default;

MessageRow MessageStore::append() {
    MessageRow row;
    row.cnp = keys_.CodRec();
    row.isNew = true;
    return row;
}

bool MessageStore::post(MessageRow& row, Announce how) {
    QSqlQuery q(db_);
    if (row.isNew) {
        q.prepare(QStringLiteral("INSERT INTO Messages (%1) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                      .arg(columns()));
        bindColumns(q, row);
        if (!q.exec()) return false;
        // From here on the same object updates its row, so posting it again does not insert a
        // second one.
        row.isNew = false;
    } else {
        q.prepare(updateStatement(QStringLiteral("Messages")));
        bindColumns(q, row);
        // An UPDATE that matches nothing still succeeds as a statement; only the affected row
        // count shows that the row is gone.
        if (!q.exec() || q.numRowsAffected() == 0) return false;
    }
    announce(row, how);
    return true;
}

bool MessageStore::remove(const QString& cnp) {
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("DELETE FROM Messages WHERE CNP = ?"));
    q.addBindValue(cnp);
    if (!q.exec() || q.numRowsAffected() == 0) return false;
    announceDelete(cnp);
    return true;
}

// Outside a transaction each statement commits on its own, so what it did is
// there for good once it has run.
bool MessageStore::holdNotices() {
    if (transactions_->inTransaction()) return true;
    // Kept by a commit that was not seen (a database not in write-ahead mode).
    if (!held_.isEmpty()) sendHeld();
    return false;
}

QStringList MessageStore::fieldsOf(const MessageRow& row, Announce how) {
    return how == Announce::DeliveryReport ? row.reportFields() : row.remoteFields();
}

void MessageStore::announce(const MessageRow& row, Announce how) {
    if (holdNotices())
        held_.append({row.cnp, fieldsOf(row, how), how});
    else
        remotes_.refreshRow(fieldsOf(row, how));
}

void MessageStore::announceDelete(const QString& cnp) {
    if (holdNotices())
        held_.append({cnp, {}});
    else
        remotes_.deleteRow(cnp);
}

void MessageStore::sendHeld() {
    // The list is emptied before anything is sent, so a notice cannot go out twice and one added
    // meanwhile starts a new list.
    const QList<Notice> notices = std::exchange(held_, {});
    if (notices.isEmpty()) return;
    if (!transactions_->partlyUndone()) {
        // Everything done in the transaction is there, but a row that it made
        // and deleted again never existed outside it.
        QSet<QString> deleted;
        // An empty field list marks a delete, since a write carries fourteen fields. Writing K,
        // writing L and deleting K sends row L and the deletion of K, but not the write of K.
        for (const Notice& n : notices)
            if (n.fields.isEmpty()) deleted.insert(n.cnp);
        for (const Notice& n : notices) {
            if (n.fields.isEmpty())
                remotes_.deleteRow(n.cnp);
            else if (!deleted.contains(n.cnp))
                remotes_.refreshRow(n.fields);
        }
        return;
    }
    // A rollback to a savepoint leaves no trace but the rows themselves: a row
    // written after the savepoint is gone again or holds other values, and a
    // row deleted after it is back. Of a row written twice, the write whose
    // values it kept is announced.
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM Messages WHERE CNP = ?").arg(columns()));
    for (const Notice& n : notices) {
        q.bindValue(0, n.cnp);
        if (!q.exec()) continue;
        // The stored row is put into the same form as the notice before comparing, so a delivery
        // report is judged by its kept fields alone. If K was written with state 1 and then 2, and
        // the rollback to a savepoint restored 1, only the first notice goes out.
        const bool deleted = n.fields.isEmpty();
        const bool there = q.next();
        if (deleted && !there)
            remotes_.deleteRow(n.cnp);
        else if (!deleted && there && fieldsOf(fromRecord(q.record()), n.how) == n.fields)
            remotes_.refreshRow(n.fields);
        q.finish();
    }
}

MessageRow MessageStore::fromRecord(const QSqlRecord& rec) {
    MessageRow r;
    // Values are taken by position, so the record must come from a SELECT of columns() in that
    // order.
    r.c1 = rec.value(0).toString();
    r.c2 = rec.value(1).toString();
    r.c3 = rec.value(2).toString();
    r.c4 = rec.value(3).toString();
    r.c5 = rec.value(4).toString();
    r.c6 = rec.value(5).toString();
    r.c7 = rec.value(6).toString();
    r.c7n = rec.value(7).toInt();
    r.c8 = rec.value(8).toString();
    r.c9 = rec.value(9).toInt();
    r.c10 = rec.value(10).toString();
    r.c11 = rec.value(11).toString();
    r.c12 = rec.value(12).toInt();
    r.cnp = rec.value(13).toString();
    return r;
}

std::optional<MessageRow> MessageStore::find(const QString& cnp) const {
    const QList<MessageRow> rows = select(QStringLiteral("WHERE CNP = ? LIMIT 1"), {cnp});
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

QList<MessageRow> MessageStore::select(const QString& whereAndOrder,
                                       const QVariantList& params) const {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM Messages %2").arg(columns(), whereAndOrder));
    for (const QVariant& p : params) q.addBindValue(p);
    QList<MessageRow> rows;
    // A failed query gives an empty list, which the caller cannot tell from no match; find then
    // returns nullopt.
    if (!q.exec()) return rows;
    while (q.next()) rows.append(fromRecord(q.record()));
    return rows;
}

int MessageStore::count() const {
    QSqlQuery q(db_);
    if (q.exec(QStringLiteral("SELECT count(*) FROM Messages")) && q.next())
        return q.value(0).toInt();
    return 0;
}
