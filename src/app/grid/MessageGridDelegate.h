#pragma once

#include <QStyledItemDelegate>

#include "widgets/GridLooks.h"

class CurrentSettings;

// Paints each cell of the message grid by the display mode in force at the
// moment of painting and the row's state, then writes its text.
class MessageGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    MessageGridDelegate(const GridLooks& looks, const CurrentSettings& settings,
                        QObject* parent = nullptr);

    void setAlignment(Qt::Alignment horizontal) { alignment_ = horizontal; }
    Qt::Alignment alignment() const { return alignment_; }

    DisplayModes displayModes() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    const GridLooks& looks_;
    const CurrentSettings& settings_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
};
