/*
 * Draws one grid cell at a time: the row's state and modem values come from the model through its
 * own roles, the settings supply the display mode, and the looks object turns these into a
 * background, a font and a text colour. Nothing about a cell is kept between calls.
 */
#include "app/grid/MessageGridDelegate.h"

#include <QPainter>

#include "app/grid/MessageGridModel.h"
#include "settings/CurrentSettings.h"

namespace {
constexpr int kTextMargin = 3;
}

// Both references are kept, so the two objects must outlive the delegate.
MessageGridDelegate::MessageGridDelegate(const GridLooks& looks, const CurrentSettings& settings,
                                         QObject* parent)
    : QStyledItemDelegate(parent), looks_(looks), settings_(settings) {}

// Read at every paint, so a change in the options shows at the next repaint.
DisplayModes MessageGridDelegate::displayModes() const {
    return {settings_.boolean(QStringLiteral("Display static")),
            settings_.boolean(QStringLiteral("Display colors"))};
}

void MessageGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const CellLook look =
        looks_.cellLook(displayModes(), index.data(MessageGridModel::StateRole).toInt(),
                        index.data(MessageGridModel::ModemRole).toInt(), index.row() + 1,
                        option.state.testFlag(QStyle::State_Selected));
    painter->save();
    painter->fillRect(option.rect, look.background);
    painter->setFont(look.font);
    painter->setPen(look.text);
    const QRect textRect = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    // The metrics must be taken after setFont, because the text is measured and shortened in the
    // font it will be drawn in.
    const QString text = painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight,
                                                           textRect.width());
    painter->drawText(textRect, int(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, text);
    painter->restore();
}
