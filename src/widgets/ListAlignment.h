#pragma once

#include <QStyledItemDelegate>

class QTableView;

// Lists follow the "Right alignment" option: their cell texts and column
// titles go to the chosen side, so a right-to-left language reads naturally.
class AlignedTextDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    Qt::Alignment alignment() const { return side_; }
    void setAlignment(Qt::Alignment side) { side_ = side; }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    Qt::Alignment side_ = Qt::AlignLeft;
};

// Aligns a list's cells and titles to the right or the left.
void alignList(QTableView& list, bool right);
