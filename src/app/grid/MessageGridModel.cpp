/*
 * Serves a sorted table of messages to a view from a handful of cached pages. A request for a cell
 * or a row goes through find, which loads a missing page by readPage; that in turn picks a
 * starting row and builds its SQL from after, orderBy and boundary, which must agree on the sort
 * key, its direction and the number of bound values. The count, the end key and the cache belong
 * to one order, so reopen and refresh renew them together, while close drops them.
 */
#include "app/grid/MessageGridModel.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <array>

#include "i18n/Translator.h"
#include "store/MessageStore.h"

namespace {

// The position here is the model's column number, and cellText repeats this order in its switch,
// so a change to one needs the same change in the other.
const std::array<MessageGridModel::Column, MessageGridModel::kColumnCount> kColumns{{
    {"C1", "ID0043", "Column1", false, "0000-00-00"},
    {"C2", "ID0044", "Column2", false, "00:00:00"},
    {"C3", "ID0045", "Column3", false, nullptr},
    {"C4", "ID0046", "Column4", true, nullptr},
    {"C5", "ID0047", "Column5", true, nullptr},
    {"C6", "ID0048", "Column6", true, nullptr},
    {"C7", "ID0049", "Column7", false, nullptr},
    {"C10", "ID0051", "Column8", false, nullptr},
    {"C11", "ID0052", "Column9", false, "0000-00-00 00:00:00"},
}};

// In the order MessageStore::fromRecord reads them.
const char* const kSelect =
    "SELECT C1, C2, C3, C4, C5, C6, C7, C7n, C8, C9, C10, C11, C12, CNP FROM Messages ";

const QString& cellText(const MessageRow& r, int column) {
    switch (column) {
        case 0:
            return r.c1;
        case 1:
            return r.c2;
        case 2:
            return r.c3;
        case 3:
            return r.c4;
        case 4:
            return r.c5;
        case 5:
            return r.c6;
        case 6:
            return r.c7;
        case 7:
            return r.c10;
        default:
            return r.c11;
    }
}

// The row key, also the creation order.
const QString kKey = QStringLiteral("CNP");

}  // namespace

const MessageGridModel::Column& MessageGridModel::column(int index) {
    return kColumns.at(std::size_t(index));
}

MessageGridModel::MessageGridModel(QSqlDatabase db, QObject* parent)
    : QAbstractTableModel(parent), db_(std::move(db)), sortKey_(kKey) {
    for (int i = 0; i < kColumnCount; ++i) titles_ << QString();
}

int MessageGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count_;
}

int MessageGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant MessageGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= kColumnCount) return {};
    if (role != Qt::DisplayRole && role != StateRole && role != ModemRole) return {};
    const MessageRow* row = find(index.row());
    if (!row) return {};
    if (role == StateRole) return row->c7n;
    if (role == ModemRole) return row->c12;
    return cellText(*row, index.column());
}

QVariant MessageGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The vertical header is only the row indicator: it carries no text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return titles_.value(section);
}

void MessageGridModel::applyLanguage(const Translator& texts) {
    for (int i = 0; i < kColumnCount; ++i)
        titles_[i] = texts.GetTranslation(QLatin1String(kColumns[std::size_t(i)].titleId));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

QString MessageGridModel::queryText() const {
    return QStringLiteral("Select * from \"Messages\" order by %1 %2")
        .arg(sortKey_, ascending_ ? QStringLiteral("ASC") : QStringLiteral("DESC"));
}

void MessageGridModel::reload() {
    reopen(kKey, true);
}

void MessageGridModel::titleClick(int column) {
    if (column < 0 || column >= kColumnCount) return;
    // The key is always one of the model's own column names, never typed text.
    const QString key =
        column <= 1 ? kKey : QString::fromLatin1(kColumns[std::size_t(column)].field).toUpper();
    // With C3 ascending, a second click finds "C3 ASC" in the query text and passes false, giving
    // descending; a third finds no match and gives ascending again.
    reopen(key, !queryText().contains(key + QStringLiteral(" ASC")));
}

void MessageGridModel::reopen(const QString& key, bool ascending) {
    beginResetModel();
    // The new order must be in place before readExtent, which builds its query for the last row
    // from it.
    sortKey_ = key;
    ascending_ = ascending;
    open_ = true;
    cache_.clear();
    count_ = readExtent();
    endResetModel();
}

void MessageGridModel::close() {
    beginResetModel();
    open_ = false;
    count_ = 0;
    end_.clear();
    cache_.clear();
    endResetModel();
}

// Rows keep their positions: new rows are announced at the end and missing
// ones removed from the end, so the grid's cursor and scroll stay where they
// were instead of jumping back to the top as a reset would make them.
void MessageGridModel::refresh() {
    if (!open_) return;
    cache_.clear();
    const int now = readExtent();
    if (now > count_) {
        beginInsertRows({}, count_, now - 1);
        count_ = now;
        endInsertRows();
    } else if (now < count_) {
        beginRemoveRows({}, now, count_ - 1);
        count_ = now;
        endRemoveRows();
    }
    // A row may have changed or moved to another position in the order, so the whole range is
    // announced as changed.
    if (count_ > 0) Q_EMIT dataChanged(index(0, 0), index(count_ - 1, kColumnCount - 1));
    Q_EMIT refreshed();
}

QString MessageGridModel::keyAt(int row) const {
    const MessageRow* r = find(row);
    return r ? r->cnp : QString();
}

MessageRow MessageGridModel::rowAt(int row) const {
    const MessageRow* r = find(row);
    return r ? *r : MessageRow{};
}

int MessageGridModel::rowOfKey(const QString& cnp) const {
    if (!open_ || cnp.isEmpty()) return -1;
    for (const Page& page : cache_)
        for (qsizetype i = 0; i < page.rows.size(); ++i)
            if (page.rows[i].cnp == cnp) return page.number * kPageRows + int(i);
    const QList<MessageRow> found = readRows(QStringLiteral("WHERE CNP = ? LIMIT 1"), {cnp}, false);
    if (found.isEmpty()) return -1;
    QSqlQuery q(db_);
    // The number of rows strictly before this one is its zero-based position: with four rows ahead
    // of it the answer is 4. A position at or past the last count gives -1, because the view does
    // not know that row yet.
    q.prepare(QStringLiteral("SELECT count(*) FROM Messages ") + after(true, false));
    for (const QVariant& v : boundary(found.first())) q.addBindValue(v);
    if (!q.exec() || !q.next()) return -1;
    const int position = q.value(0).toInt();
    return position < count_ ? position : -1;
}

int MessageGridModel::cachedRowCount() const {
    int n = 0;
    for (const Page& page : cache_) n += int(page.rows.size());
    return n;
}

int MessageGridModel::readExtent() {
    QSqlQuery q(db_);
    const int count = q.exec(QStringLiteral("SELECT count(*) FROM Messages")) && q.next()
                          ? q.value(0).toInt()
                          : 0;
    const QList<MessageRow> last = readRows(orderBy(true) + QStringLiteral(" LIMIT 1"), {}, false);
    end_ = last.isEmpty() ? QVariantList() : boundary(last.first());
    return count;
}

// The returned pointer refers into the front page of the cache and holds until the cache next
// changes, so callers copy what they need at once.
const MessageRow* MessageGridModel::find(int row) const {
    if (!open_ || row < 0 || row >= count_) return nullptr;
    const int number = row / kPageRows;
    auto it = std::find_if(cache_.begin(), cache_.end(),
                           [&](const Page& p) { return p.number == number; });
    if (it != cache_.end()) {
        cache_.move(it - cache_.begin(), 0);
    } else {
        // The page is read before the cache is trimmed, because the neighbour from which the read
        // may start could be the one dropped.
        QList<MessageRow> rows = readPage(number);
        cache_.prepend(Page{number, std::move(rows)});
        while (cache_.size() > kCachedPages) cache_.removeLast();
    }
    const QList<MessageRow>& rows = cache_.first().rows;
    const int offset = row % kPageRows;
    // A page can be shorter than the count promised, after a failed read or when rows were deleted
    // meanwhile, hence the check on the offset.
    return offset < rows.size() ? &rows[offset] : nullptr;
}

const MessageGridModel::Page* MessageGridModel::cachedPage(int number) const {
    for (const Page& p : cache_)
        if (p.number == number) return &p;
    return nullptr;
}

QList<MessageRow> MessageGridModel::readPage(int number) const {
    const int start = number * kPageRows;
    // The last page may be short: with 300 rows, page 2 starts at 256 and holds 44.
    const int n = std::min(kPageRows, count_ - start);
    if (n <= 0) return {};
    const QString limit = QStringLiteral(" LIMIT ?");
    const auto from = [&](QVariantList params, bool inclusive, bool reversed) {
        // The limit is bound last, since its placeholder follows those of the boundary condition.
        params << n;
        return readRows(after(reversed, inclusive) + QLatin1Char(' ') + orderBy(reversed) + limit,
                        params, reversed);
    };
    // The neighbour must be full, because only then is its last row the one directly before this
    // page's start.
    if (const Page* before = cachedPage(number - 1); before && before->rows.size() == kPageRows)
        return from(boundary(before->rows.last()), false, false);
    // Reads backwards from the next page's first row; readRows then restores the reading order.
    if (const Page* next = cachedPage(number + 1); next && !next->rows.isEmpty())
        return from(boundary(next->rows.first()), false, true);
    // Counting to a distant page goes over the sort key alone (for the
    // creation order that is the key index, without touching the rows); the
    // page is then read from the row found.
    const int fromEnd = count_ - start - n;
    // With 300 rows, page 2 has start 256 and fromEnd 0, so it counts from the end with offset 0 +
    // 44 - 1 = 43, which lands on row 256. Page 0 has fromEnd 172 and counts from the start.
    const QVariantList first = start <= fromEnd
                                   ? sortKeyAt(QString(), {}, false, start)
                                   : sortKeyAt(after(true, true), end_, true, fromEnd + n - 1);
    if (first.isEmpty()) return {};
    return from(first, true, false);
}

// The sort key of the row at this offset, counted in reading order or
// (reversed) from the other end.
QVariantList MessageGridModel::sortKeyAt(const QString& where, QVariantList params, bool reversed,
                                         int offset) const {
    // The result has the same form as that of boundary, one value for the row key alone and two
    // otherwise, so that it can be bound to the same condition.
    const QString columns = sortKey_ == kKey ? kKey : sortExpression() + QStringLiteral(", CNP");
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM Messages %2 %3 LIMIT 1 OFFSET ?")
                  .arg(columns, where, orderBy(reversed)));
    params << offset;
    for (const QVariant& v : params) q.addBindValue(v);
    if (!q.exec() || !q.next()) return {};
    if (sortKey_ == kKey) return {q.value(0)};
    return {q.value(0), q.value(1)};
}

QList<MessageRow> MessageGridModel::readRows(const QString& tail, const QVariantList& params,
                                             bool reversed) const {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QLatin1String(kSelect) + tail);
    for (const QVariant& v : params) q.addBindValue(v);
    QList<MessageRow> rows;
    if (!q.exec()) return rows;
    while (q.next()) rows.append(MessageStore::fromRecord(q.record()));
    if (reversed) std::reverse(rows.begin(), rows.end());
    return rows;
}

// Empty and missing values sort together, and the row key breaks ties, so
// every row has one place in the order and a page can start after any row.
QString MessageGridModel::sortExpression() const {
    return sortKey_ == kKey ? kKey : QStringLiteral("COALESCE(%1, '')").arg(sortKey_);
}

QString MessageGridModel::orderBy(bool reversed) const {
    // Both columns take the same direction, so the reversed order is an exact mirror and the pair
    // comparison in after matches it.
    const QString dir = ascending_ != reversed ? QStringLiteral("ASC") : QStringLiteral("DESC");
    if (sortKey_ == kKey) return QStringLiteral("ORDER BY CNP ") + dir;
    return QStringLiteral("ORDER BY %1 %2, CNP %2").arg(sortExpression(), dir);
}

// The rows after a boundary row in reading order (before it when reversed),
// and with inclusive the boundary row too.
QString MessageGridModel::after(bool reversed, bool inclusive) const {
    // An ascending order read forwards wants greater keys, as does a descending one read
    // backwards; the other two cases want smaller ones.
    QString op = ascending_ != reversed ? QStringLiteral(">") : QStringLiteral("<");
    if (inclusive) op += QLatin1Char('=');
    if (sortKey_ == kKey) return QStringLiteral("WHERE CNP %1 ?").arg(op);
    // The pair is compared from left to right: ascending after ('b', 7) come the rows with text
    // 'b' and a CNP above 7, then those with a greater text.
    return QStringLiteral("WHERE (%1, CNP) %2 (COALESCE(?, ''), ?)").arg(sortExpression(), op);
}

// The number of values must match the placeholders in after: one when sorting by the row key,
// otherwise the column's text and the key that breaks ties.
QVariantList MessageGridModel::boundary(const MessageRow& row) const {
    if (sortKey_ == kKey) return {row.cnp};
    for (int i = 0; i < kColumnCount; ++i)
        if (sortKey_ == QLatin1String(kColumns[std::size_t(i)].field))
            return {cellText(row, i), row.cnp};
    return {QString(), row.cnp};
}
