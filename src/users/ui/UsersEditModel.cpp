/*
 * Stands between the Users table and its editor as a proxy that keeps rows and columns as they
 * are. Reads of the password give an empty text and writes to it store a hash; other cells pass
 * through. It also adds rows with their key, tells pending and new rows from stored ones, and
 * deletes one user in the database while carrying the pending edits of the others over the new
 * reading.
 */
#include "users/ui/UsersEditModel.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>

#include "store/RowKey.h"
#include "users/UserStore.h"
#include "widgets/FieldInfo.h"

UsersEditModel::UsersEditModel(QSqlTableModel* users, RowKey& keys, QObject* parent)
    : QIdentityProxyModel(parent), table_(users), keys_(keys) {
    setSourceModel(users);
}

QVariant UsersEditModel::data(const QModelIndex& index, int role) const {
    // Both roles are blanked, so neither a view nor an editor gets the hash.
    if (index.column() == kPasswordColumn && (role == Qt::DisplayRole || role == Qt::EditRole))
        return QString();
    return QIdentityProxyModel::data(index, role);
}

bool UsersEditModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.column() != kPasswordColumn) return QIdentityProxyModel::setData(index, value, role);
    const QString typed = value.toString();
    if (typed.isEmpty()) return true;  // untouched: the stored password stays
    const QString hash = UserStore::hashPassword(typed);
    // Without a hash nothing is written and the old password stays.
    return !hash.isEmpty() && QIdentityProxyModel::setData(index, hash, role);
}

QVariant UsersEditModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Gives the database name of the column, which stays the same when the shown title is
    // translated.
    if (orientation == Qt::Horizontal && role == FieldInfo::NameRole)
        return table_->record().fieldName(section);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

int UsersEditModel::appendUser() {
    const int row = table_->rowCount();
    if (!table_->insertRow(row)) return -1;
    // The key is set at once, so the row can be recognised by it before it is stored.
    table_->setData(table_->index(row, table_->fieldIndex(QStringLiteral("CNP"))), keys_.CodRec());
    table_->setData(table_->index(row, table_->fieldIndex(QStringLiteral("C5"))), false);
    return row;
}

bool UsersEditModel::isPending(int row) const {
    for (int c = 0; c < table_->columnCount(); ++c)
        if (table_->isDirty(table_->index(row, c))) return true;
    return false;
}

// A row the table does not hold yet has no values in the underlying query.
bool UsersEditModel::isNew(int row) const {
    // The call names the base class to get past the cache; the table's own data() would return the
    // pending value.
    return !table_->QSqlQueryModel::data(table_->index(row, 0), Qt::EditRole).isValid();
}

QVariantList UsersEditModel::storedValues(int row) const {
    QVariantList values;
    for (int c = 0; c < table_->columnCount(); ++c)
        values << table_->QSqlQueryModel::data(table_->index(row, c), Qt::EditRole);
    return values;
}

bool UsersEditModel::deleteUser(int row, QString* error) {
    if (row < 0 || row >= table_->rowCount()) return false;
    // A row never stored is only forgotten.
    if (isNew(row)) return table_->removeRow(row);

    // The table reads itself again after the delete, which drops what is
    // pending; keep it to put it back on the same rows afterwards.
    struct Pending {
        QVariantList stored;  // empty for a new row
        QList<std::pair<int, QVariant>> values;
    };
    QList<Pending> pending;
    for (int r = 0; r < table_->rowCount(); ++r) {
        // The deleted row's own edits are not kept.
        if (r == row || !isPending(r)) continue;
        const bool fresh = isNew(r);
        const QSqlRecord rec = table_->record(r);
        Pending p{fresh ? QVariantList() : storedValues(r), {}};
        for (int c = 0; c < table_->columnCount(); ++c) {
            // In a new row isDirty() is true for every cell, so the generated flags tell which
            // values were really set.
            const bool changed = fresh ? rec.isGenerated(c) : table_->isDirty(table_->index(r, c));
            if (changed) p.values.append({c, rec.value(c)});
        }
        pending << p;
    }

    // Exactly this row, even when another row holds the same values.
    const QSqlRecord fields = table_->record();
    QStringList match;
    // IS also matches NULL with NULL; with = a user with a NULL email would not be found.
    for (int c = 0; c < fields.count(); ++c)
        match << table_->database().driver()->escapeIdentifier(fields.fieldName(c),
                                                               QSqlDriver::FieldName) +
                     QStringLiteral(" IS ?");
    QSqlQuery q(table_->database());
    // If rows 3 and 7 hold the same values, the inner query picks 3 and only that one goes.
    q.prepare(QStringLiteral("DELETE FROM Users WHERE rowid = "
                             "(SELECT rowid FROM Users WHERE %1 ORDER BY rowid LIMIT 1)")
                  .arg(match.join(QStringLiteral(" AND "))));
    // Bound in the column order of match, and with the stored values, since the database does not
    // know the pending ones.
    for (const QVariant& v : storedValues(row)) q.addBindValue(v);
    const bool deleted = q.exec();
    if (!deleted && error) *error = q.lastError().text();

    table_->select();
    // Marks rows that already got their edits back, so that of two rows with equal stored values
    // each takes one set.
    QList<bool> taken(table_->rowCount(), false);
    for (const Pending& p : pending) {
        int r = -1;
        if (p.stored.isEmpty()) {
            r = table_->rowCount();
            if (!table_->insertRow(r)) continue;
            // Keeps the list as long as the table, which the search below relies on.
            taken << true;
        } else {
            for (int i = 0; i < table_->rowCount() && r < 0; ++i)
                if (!taken[i] && storedValues(i) == p.stored) r = i;
            // Changed or removed meanwhile by someone else: its edit cannot follow it.
            if (r < 0) continue;
            taken[r] = true;
        }
        // Goes to table_ directly: a password kept here is already a hash, and this class's
        // setData() would hash it again.
        for (const auto& [c, v] : p.values) table_->setData(table_->index(r, c), v);
    }
    return deleted;
}
