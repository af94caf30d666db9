#include "users/ui/UsersEditModel.h"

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
    if (index.column() == kPasswordColumn && (role == Qt::DisplayRole || role == Qt::EditRole))
        return QString();
    return QIdentityProxyModel::data(index, role);
}

bool UsersEditModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.column() != kPasswordColumn) return QIdentityProxyModel::setData(index, value, role);
    const QString typed = value.toString();
    if (typed.isEmpty()) return true;  // untouched: the stored password stays
    const QString hash = UserStore::hashPassword(typed);
    return !hash.isEmpty() && QIdentityProxyModel::setData(index, hash, role);
}

QVariant UsersEditModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == FieldInfo::NameRole)
        return table_->record().fieldName(section);
    return QIdentityProxyModel::headerData(section, orientation, role);
}

int UsersEditModel::appendUser() {
    const int row = table_->rowCount();
    if (!table_->insertRow(row)) return -1;
    table_->setData(table_->index(row, table_->fieldIndex(QStringLiteral("CNP"))), keys_.CodRec());
    table_->setData(table_->index(row, table_->fieldIndex(QStringLiteral("C5"))), false);
    return row;
}
