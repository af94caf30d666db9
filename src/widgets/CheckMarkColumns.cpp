/*
 * Turns the chosen columns of a source model into check marks by answering two roles itself, no
 * text and a check state worked out from the edit value, while requests for other roles or columns
 * go to the identity proxy.
 */
#include "widgets/CheckMarkColumns.h"

CheckMarkColumns::CheckMarkColumns(QList<int> columns, QObject* parent)
    : QIdentityProxyModel(parent), columns_(std::move(columns)) {}

QVariant CheckMarkColumns::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !columns_.contains(index.column()))
        return QIdentityProxyModel::data(index, role);
    switch (role) {
        case Qt::DisplayRole:
            return {};
        case Qt::CheckStateRole:
            // "0", "false", an empty value and NULL are off; anything else on.
            return int(QIdentityProxyModel::data(index, Qt::EditRole).toBool() ? Qt::Checked
                                                                               : Qt::Unchecked);
        default:
            return QIdentityProxyModel::data(index, role);
    }
}
