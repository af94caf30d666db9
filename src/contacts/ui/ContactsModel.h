#pragma once

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>

#include "contacts/Contact.h"
#include "contacts/ContactStore.h"

class RowKey;

// The contacts of the contacts window: the rows a query lists, in its order,
// with columns C0..C6 and the hidden key. Edits stay pending in the row until
// the window saves or cancels it; a saved row is written at once.
class ContactsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kKeyColumn = 7;

    ContactsModel(ContactStore& store, RowKey& keys, QObject* parent = nullptr);

    void reload(const ContactQuery& query);
    void reload() { reload(query_); }
    const ContactQuery& query() const { return query_; }
    void setLabels(const QStringList& labels);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Titles are the current labels; the field editor finds the column names.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const Contact& contact(int row) const { return rows_[row]; }
    // A new empty row at the end, with its key already set.
    int appendContact();
    bool isPending(int row) const { return pending_.contains(rows_[row].cnp); }
    bool isNew(int row) const { return fresh_.contains(rows_[row].cnp); }
    // Writes a pending row, its fields trimmed, if it passes the contact
    // check. A row refused, by the check (`refused`) or by the database
    // (`error`), stays pending with what was typed, so that the operator can
    // put it right or cancel it.
    bool submitRow(int row, ContactCheck* refused = nullptr, QString* error = nullptr);
    // Forgets the pending changes of a row; a new row goes away.
    void revertRow(int row);
    // The first pending row, or -1.
    int pendingRow() const;

private:
    ContactStore& store_;
    RowKey& keys_;
    ContactQuery query_;
    QList<Contact> rows_;
    QList<Contact> stored_;  // the rows as read, for cancelling an edit
    QSet<QString> pending_;  // keys of rows with changes
    QSet<QString> fresh_;    // keys of rows not stored yet
    QStringList labels_;
};
