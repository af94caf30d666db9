#pragma once

#include <QIdentityProxyModel>

class QSqlTableModel;
class RowKey;

// "Users" as the users window shows and edits it. The password column never
// gives its stored hash away: it reads as empty, and what is typed into it is
// hashed before it reaches the row. Left empty, the stored value stays.
class UsersEditModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    static constexpr int kPasswordColumn = 1;

    UsersEditModel(QSqlTableModel* users, RowKey& keys, QObject* parent = nullptr);
    QSqlTableModel* table() const { return table_; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Column titles are interface texts; the field editor still finds the column names.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A new row with its key already set.
    int appendUser();

    // Whether a row holds changes not stored yet, and whether it is not stored at all.
    bool isPending(int row) const;
    bool isNew(int row) const;
    // The values of a stored row as they are in the table, whatever is pending.
    QVariantList storedValues(int row) const;

    // Deletes one user from the table at once. Changes pending in other rows
    // are neither stored nor lost: they are still pending afterwards. False
    // with the database's error when the row could not be deleted.
    bool deleteUser(int row, QString* error = nullptr);

private:
    QSqlTableModel* table_;
    RowKey& keys_;
};
