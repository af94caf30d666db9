/*
 * Arranges items in bands, with one routine for both measuring and placing. arrange walks the
 * items in order, gathers a band until the next item would pass the width, then closes it.
 * heightForWidth calls it to measure and setGeometry calls it to place, so for the same width both
 * break at the same items. The list items_ owns its entries until takeAt hands one out. Items that
 * report themselves empty take no room in a band.
 */
#include "app/FlowLayout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent) : QLayout(parent) {}

// takeAt returns null on an empty list, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const {
    return items_.value(index);
}

QLayoutItem* FlowLayout::takeAt(int index) {
    // QList::takeAt requires a valid index, while callers of a layout take items until they get
    // null. The caller owns what it receives.
    if (index < 0 || index >= items_.size()) return nullptr;
    return items_.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const {
    // The height is that of the tallest single item; what several bands need depends on the width
    // and comes from heightForWidth.
    QSize size;
    for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Everything on one band.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The gap goes before each shown item but the first: three items 50 wide with a gap of 6
        // give 162.
        width += hint.width() + (shown++ > 0 ? horizontalGap() : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool place) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const QMargins m = contentsMargins();
    int y = area.y();
    int total = 0;
    QList<QLayoutItem*> band;
    int bandWidth = 0;
    int bandHeight = 0;
    // A band is placed only when complete, because centring needs the height of its tallest item.
    const auto closeBand = [&] {
        if (band.isEmpty()) return;
        if (place) {
            int x = area.x();
            for (QLayoutItem* item : band) {
                QSize size = item->sizeHint();
                // An item wider than the whole area gets what there is.
                if (size.width() > area.width())
                    size.setWidth(std::max(area.width(), item->minimumSize().width()));
                // In a band 30 high, an item 20 high sits 5 lower than the band's top.
                item->setGeometry(QRect(QPoint(x, y + (bandHeight - size.height()) / 2), size));
                x += size.width() + horizontalGap();
            }
        }
        // The total counts gaps between bands only, while y always moves past one: bands of 30 and
        // 20 with a gap of 6 total 56, the second starting at 36.
        total += bandHeight + (total > 0 ? verticalGap() : 0);
        y += bandHeight + verticalGap();
        band.clear();
        bandWidth = 0;
        bandHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        const int needed = bandWidth + (band.isEmpty() ? 0 : horizontalGap()) + hint.width();
        // With a width of 100, items of 40 and a gap of 6, two items need 86 and the third would
        // need 132, so it opens a new band. An item wider than the area gets a band to itself.
        if (!band.isEmpty() && needed > area.width()) closeBand();
        bandWidth += (band.isEmpty() ? 0 : horizontalGap()) + hint.width();
        bandHeight = std::max(bandHeight, hint.height());
        band.append(item);
    }
    // The last band is still open when the items run out.
    closeBand();
    return total + m.top() + m.bottom();
}

namespace {
// The style's gap between items, or a usual one when the style leaves it open.
int styleGap(const QWidget* owner, QStyle::PixelMetric metric) {
    const int gap = owner ? owner->style()->pixelMetric(metric, nullptr, owner) : -1;
    return gap >= 0 ? gap : 6;
}
}  // namespace

int FlowLayout::horizontalGap() const {
    return styleGap(parentWidget(), QStyle::PM_LayoutHorizontalSpacing);
}

int FlowLayout::verticalGap() const {
    return styleGap(parentWidget(), QStyle::PM_LayoutVerticalSpacing);
}
