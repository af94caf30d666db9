/*
 * Keeps a list's side in its delegate, which applies it to the cells, and gives the header the
 * same side.
 */
#include "widgets/ListAlignment.h"

#include <QHeaderView>
#include <QTableView>

void AlignedTextDelegate::initStyleOption(QStyleOptionViewItem* option,
                                          const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // This follows the base call, which would otherwise replace it with the model's alignment.
    option->displayAlignment = side_ | Qt::AlignVCenter;
}

void alignList(QTableView& list, bool right) {
    const Qt::Alignment side = right ? Qt::AlignRight : Qt::AlignLeft;
    auto* delegate = qobject_cast<AlignedTextDelegate*>(list.itemDelegate());
    if (!delegate) {
        // The list is the parent because setItemDelegate takes no ownership.
        delegate = new AlignedTextDelegate(&list);
        list.setItemDelegate(delegate);
    }
    delegate->setAlignment(side);
    list.horizontalHeader()->setDefaultAlignment(side | Qt::AlignVCenter);
    list.viewport()->update();
}
