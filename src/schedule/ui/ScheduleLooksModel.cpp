/*
 * A proxy that changes only background, text colour and font, and passes other roles through;
 * cancelled rows take the error look once setLooks() has supplied one.
 */
#include "schedule/ui/ScheduleLooksModel.h"

#include <QBrush>

ScheduleLooksModel::ScheduleLooksModel(int cancelledColumn, QObject* parent)
    : QIdentityProxyModel(parent), cancelledColumn_(cancelledColumn) {}

// The reset makes views ask for all cells again, but also clears their selection, which the caller
// has to restore.
void ScheduleLooksModel::setLooks(const GridLooks& looks) {
    beginResetModel();
    looks_ = looks;
    loaded_ = true;
    endResetModel();
}

// Asks with EditRole, which data() passes on before it looks at the cancelled state, so the two do
// not call each other endlessly.
bool ScheduleLooksModel::isCancelled(int row) const {
    return index(row, cancelledColumn_).data(Qt::EditRole).toBool();
}

QVariant ScheduleLooksModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role != Qt::BackgroundRole && role != Qt::ForegroundRole && role != Qt::FontRole)
        return QIdentityProxyModel::data(index, role);
    if (isCancelled(index.row()) && loaded_) {
        const CellLook& error = looks_.group(3);
        if (role == Qt::FontRole) return error.font;
        if (role == Qt::ForegroundRole) return QBrush(error.text);
        return QBrush(error.background);
    }
    if (role != Qt::BackgroundRole) return QIdentityProxyModel::data(index, role);
    // Rows count from one, as the message grid's do.
    return QBrush(GridLooks::fromWindowsColor(index.row() % 2 == 0 ? GridLooks::kOddBackground
                                                                   : GridLooks::kEvenBackground));
}
