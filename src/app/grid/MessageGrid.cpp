#include "app/grid/MessageGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

#include "app/grid/GridRefreshThrottle.h"
#include "app/grid/MessageGridDelegate.h"
#include "app/grid/MessageGridModel.h"
#include "settings/CurrentSettings.h"

MessageGrid::MessageGrid(QSqlDatabase db, const CurrentSettings& settings, QTimer* refreshTimer,
                         QWidget* parent)
    : QTableView(parent),
      settings_(settings),
      model_(new MessageGridModel(std::move(db), this)),
      delegate_(new MessageGridDelegate(looks_, settings, this)),
      throttle_(new GridRefreshThrottle(*model_, *this, refreshTimer, this)) {
    setObjectName(QStringLiteral("DBGrid1"));
    setModel(model_);
    setItemDelegate(delegate_);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setSelectionBehavior(SelectItems);
    setSortingEnabled(false);
    setWordWrap(false);
    // Scrolling a column at a time leaves the bar only as many steps as there
    // are columns, and cannot show the end of a column wider than the grid.
    setHorizontalScrollMode(ScrollPerPixel);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    // A narrow row indicator instead of row numbers; fixed heights keep a
    // hundred thousand rows cheap to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(12);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, model_,
            &MessageGridModel::titleClick);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!fitting_) widthsChosen_ = true;
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex&) {
        if (phoneColumnVisible()) Q_EMIT viewRequested();
    });
    connect(model_, &MessageGridModel::refreshed, this, &MessageGrid::restoreCurrent);
    connect(model_, &QAbstractItemModel::modelReset, this, &MessageGrid::toFirstRow);
    applySettings();
}

MessageGrid::~MessageGrid() = default;

void MessageGrid::applySettings() {
    looks_.load(settings_, palette());
    const QFont& font = looks_.gridLook().font;
    setFont(font);
    horizontalHeader()->setFont(font);
    const QFontMetrics metrics(font);
    verticalHeader()->setDefaultSectionSize(metrics.height() + 4);
    const Qt::Alignment side =
        settings_.boolean(QStringLiteral("Right alignment")) ? Qt::AlignRight : Qt::AlignLeft;
    delegate_->setAlignment(side);
    horizontalHeader()->setDefaultAlignment(side | Qt::AlignVCenter);
    widthsChosen_ = false;
    fitColumns();
    viewport()->update();
}

void MessageGrid::fitColumns() {
    QHeaderView* header = horizontalHeader();
    const QFontMetrics metrics(font());
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    // The room beside the row indicator, less a vertical scroll bar, which
    // comes and goes with the number of rows.
    const int room = width() - 2 * frameWidth() - verticalHeader()->width() -
                     verticalScrollBar()->sizeHint().width();
    struct Width {
        int wanted, least;
    };
    QList<Width> widths;
    int wanted = 0, spare = 0;
    for (int i = 0; i < MessageGridModel::kColumnCount; ++i) {
        const int chars = settings_.integer(QLatin1String(MessageGridModel::column(i).widthKey));
        const MessageGridModel::Column& column = MessageGridModel::column(i);
        const int title = header->sectionSizeHint(i);
        const int sample =
            column.sample ? metrics.horizontalAdvance(QLatin1String(column.sample)) + 8 : 0;
        const int full = std::max({std::max(chars, 1) * digit + 4, title, sample});
        const Width w{full, column.shrinks ? title : full};
        widths << w;
        if (isColumnHidden(i)) continue;
        wanted += w.wanted;
        spare += w.wanted - w.least;
    }
    // What the row must give up, shared among the free-text columns in
    // proportion to what each has beyond its title; what still does not fit
    // is reached with the scroll bar.
    const int over = std::clamp(wanted - room, 0, spare);
    fitting_ = true;
    int given = 0, spareSeen = 0;
    for (int i = 0; i < widths.size(); ++i) {
        const Width& w = widths.at(i);
        if (isColumnHidden(i) || spare == 0) {
            setColumnWidth(i, w.wanted);
            continue;
        }
        // Cumulative rounding, so that exactly `over` pixels are given up.
        spareSeen += w.wanted - w.least;
        const int upTo = int(qint64(over) * spareSeen / spare);
        setColumnWidth(i, w.wanted - (upTo - given));
        given = upTo;
    }
    fitting_ = false;
}

void MessageGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    if (!widthsChosen_) fitColumns();
}

void MessageGrid::applyLanguage(const Translator& texts) {
    model_->applyLanguage(texts);
    if (!widthsChosen_) fitColumns();
}

void MessageGrid::setPhoneColumnVisible(bool visible) {
    fitting_ = true;  // hiding a column is no width the operator chose
    setColumnHidden(MessageGridModel::kPhoneColumn, !visible);
    fitting_ = false;
    if (!widthsChosen_) fitColumns();
}

bool MessageGrid::phoneColumnVisible() const {
    return !isColumnHidden(MessageGridModel::kPhoneColumn);
}

void MessageGrid::blinkTick() {
    looks_.blinkTick(delegate_->displayModes().colors);
    viewport()->update();
}

void MessageGrid::DBRefresh() {
    throttle_->DBRefresh();
}

QTimer& MessageGrid::refreshTimer() {
    return throttle_->timer();
}

std::optional<MessageRow> MessageGrid::currentMessage() const {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return std::nullopt;
    MessageRow row = model_->rowAt(current.row());
    if (row.cnp.isEmpty()) return std::nullopt;
    return row;
}

void MessageGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        model_->reload();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void MessageGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    if (current.row() != previous.row() || currentKey_.isEmpty())
        currentKey_ = current.isValid() ? model_->keyAt(current.row()) : QString();
}

// The cursor stays on the same message when rows before it came or went.
void MessageGrid::restoreCurrent() {
    const QModelIndex current = currentIndex();
    if (currentKey_.isEmpty() || !current.isValid()) return;
    if (model_->keyAt(current.row()) == currentKey_) return;
    const int row = model_->rowOfKey(currentKey_);
    if (row >= 0)
        setCurrentIndex(model_->index(row, current.column()));
    else  // the message is gone: the cursor stays where it is
        currentKey_ = model_->keyAt(current.row());
}

// A reopened view starts on its first row, as a reopened data set does.
void MessageGrid::toFirstRow() {
    scrollToTop();
    if (model_->rowCount() > 0) setCurrentIndex(model_->index(0, 0));
}
