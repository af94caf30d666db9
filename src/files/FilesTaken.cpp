/*
 * Records names and identities of files in a database table and answers which identity a name was
 * marked with. Each operation that touches the table first makes sure it exists. No transaction is
 * opened here, so the writes belong to whatever transaction the caller has open.
 */
#include "files/FilesTaken.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

#include "store/Schema.h"

namespace {
const schema::Table& table() {
    static const schema::Table t{FilesTaken::kTable,
                                 {{"Name", schema::Type::Memo}, {"Identity", schema::Type::Memo}}};
    return t;
}
}  // namespace

bool FilesTaken::ensureTable() {
    // Only success is remembered, so a failed creation is tried again on the next call.
    if (!ready_) ready_ = schema::ensureTable(db_, table());
    return ready_;
}

QString FilesTaken::identityOf(const QString& name) {
    if (!ensureTable()) return {};
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT Identity FROM FilesTaken WHERE Name = ?"));
    q.addBindValue(name);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool FilesTaken::mark(const QString& name, const QString& identity) {
    // The old row goes first, so that marking a name again replaces its identity instead of adding
    // a second row.
    if (!ensureTable() || !unmark(name)) return false;
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("INSERT INTO FilesTaken (Name, Identity) VALUES (?, ?)"));
    q.addBindValue(name);
    q.addBindValue(identity);
    return q.exec();
}

bool FilesTaken::unmark(const QString& name) {
    if (!ensureTable()) return false;
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("DELETE FROM FilesTaken WHERE Name = ?"));
    q.addBindValue(name);
    return q.exec();
}

bool FilesTaken::unmark(const QStringList& names) {
    if (names.isEmpty()) return true;
    if (!ensureTable()) return false;
    QSqlQuery q(db_);
    if (!q.prepare(QStringLiteral("DELETE FROM FilesTaken WHERE Name = ?"))) return false;
    bool ok = true;
    for (const QString& name : names) {
        q.bindValue(0, name);
        // A failed delete does not stop the others; it only makes the result false.
        ok = q.exec() && ok;
    }
    return ok;
}

void FilesTaken::forgetAllBut(const QStringList& present) {
    if (!ensureTable()) return;
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("SELECT Name FROM FilesTaken"))) return;
    const QSet<QString> here(present.begin(), present.end());
    QStringList gone;
    while (q.next())
        if (!here.contains(q.value(0).toString())) gone << q.value(0).toString();
    // The names are collected and the read is finished before the first delete, so no row is
    // removed under an open query.
    q.finish();
    unmark(gone);
}
