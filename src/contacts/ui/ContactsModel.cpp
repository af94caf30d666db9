/*
 * Serves the contacts as an editable table that keeps changes in memory until submitRow writes
 * them or revertRow drops them. rows_ holds what is shown and stored_ the last saved state, in the
 * same order and of equal length, so a row number fits both. pending_ and fresh_ go by contact key
 * instead, as row numbers shift when a row is removed. reload replaces the rows and forgets
 * pending changes, so what must be kept has to be submitted first.
 */
#include "contacts/ui/ContactsModel.h"

#include "contacts/ContactClipboard.h"
#include "contacts/ContactStore.h"
#include "store/RowKey.h"
#include "widgets/FieldInfo.h"

namespace {

// Columns 0 to 6 come from Contact::field, and column 7 is the key.
QString* field(Contact& c, int column) {
    return column == ContactsModel::kKeyColumn ? &c.cnp : c.field(column);
}

}  // namespace

ContactsModel::ContactsModel(ContactStore& store, RowKey& keys, QObject* parent)
    : QAbstractTableModel(parent), store_(store), keys_(keys) {}

void ContactsModel::reload(const ContactQuery& query) {
    beginResetModel();
    query_ = query;
    rows_ = store_.select(query);
    stored_ = rows_;
    pending_.clear();
    fresh_.clear();
    endResetModel();
}

void ContactsModel::setLabels(const QStringList& labels) {
    labels_ = labels;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int ContactsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ContactsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 8;
}

QVariant ContactsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    // A copy, because field needs a Contact it may change and data is const.
    Contact c = rows_[index.row()];
    const QString* f = field(c, index.column());
    return f ? QVariant(*f) : QVariant();
}

bool ContactsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || index.column() == kKeyColumn) return false;
    Contact& c = rows_[index.row()];
    QString* f = field(c, index.column());
    // Every column of the table holds at most this many characters.
    const QString v = value.toString().left(contact_clipboard::kMaxField);
    // An unchanged value succeeds without marking the row pending, so leaving a box untouched
    // causes no write.
    if (!f || *f == v) return true;
    *f = v;
    pending_.insert(c.cnp);
    Q_EMIT dataChanged(index, index);
    return true;
}

Qt::ItemFlags ContactsModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant ContactsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == FieldInfo::NameRole)
        return section == kKeyColumn ? QStringLiteral("CNP") : QStringLiteral("C%1").arg(section);
    if (role == FieldInfo::TypeRole) return int(FieldDataType::String);
    if (role == FieldInfo::DisplayWidthRole) return contact_clipboard::kMaxField;
    if (role == FieldInfo::VisibleRole) return section != kKeyColumn;
    if (role == Qt::DisplayRole)
        return section < labels_.size() ? labels_[section] : QStringLiteral("C%1").arg(section);
    return {};
}

int ContactsModel::appendContact() {
    const int row = int(rows_.size());
    beginInsertRows({}, row, row);
    Contact c;
    // The key is set before the row is stored, since pending_ and fresh_ know rows by it.
    c.cnp = keys_.CodRec();
    rows_ << c;
    // Keeps stored_ as long as rows_, so that both take the same row number.
    stored_ << c;
    fresh_.insert(c.cnp);
    pending_.insert(c.cnp);
    endInsertRows();
    return row;
}

bool ContactsModel::submitRow(int row, ContactCheck* refused, QString* error) {
    // Nothing to write counts as success.
    if (row < 0 || row >= rows_.size() || !isPending(row)) return true;
    Contact& c = rows_[row];
    // Blanks around a field are not part of it, as on import: a phone with
    // a blank before it would otherwise be a second contact for the number.
    for (int column = 0; column < contact_clipboard::kFields; ++column) {
        QString* f = field(c, column);
        *f = f->trimmed();
    }
    // Sent before the check, so that views show the trimmed text of a refused row too.
    Q_EMIT dataChanged(index(row, 0), index(row, contact_clipboard::kFields - 1));
    const ContactCheck check = store_.check(c);
    if (!check.ok()) {
        if (refused) *refused = check;
        return false;
    }
    // On failure the marks and stored_ stay as they were, so the row can be submitted again or
    // reverted.
    if (!(isNew(row) ? store_.insert(c, keys_, error) : store_.update(c, error))) return false;
    pending_.remove(c.cnp);
    fresh_.remove(c.cnp);
    stored_[row] = c;
    return true;
}

void ContactsModel::revertRow(int row) {
    if (row < 0 || row >= rows_.size()) return;
    const QString key = rows_[row].cnp;
    pending_.remove(key);
    // remove tells whether the key was there: a row not saved yet has no state to go back to, so
    // it leaves both lists.
    if (fresh_.remove(key)) {
        beginRemoveRows({}, row, row);
        rows_.removeAt(row);
        stored_.removeAt(row);
        endRemoveRows();
        return;
    }
    rows_[row] = stored_[row];
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int ContactsModel::pendingRow() const {
    for (int r = 0; r < rows_.size(); ++r)
        if (pending_.contains(rows_[r].cnp)) return r;
    return -1;
}
