#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QVariant>
#include <optional>

#include "store/MessageRow.h"

class RemoteBroadcaster;
class RowKey;

// The one way rows of "Messages" are created, written and deleted one at a
// time. Each call runs the row hooks first: a new row gets its key, a write
// and a delete are announced to the remote clients. Bulk state changes made
// by plain SQL statements run no hook, by design.
class MessageStore {
public:
    MessageStore(QSqlDatabase db, RowKey& keys, RemoteBroadcaster& remotes);

    // A new, unsaved row with its key set (the new-row hook).
    MessageRow append();
    // Writes the row (before-write hook first). A new row is inserted; an
    // existing one is updated by its key and the write fails if the row is gone.
    bool post(MessageRow& row);
    // Deletes the row with this key (before-delete hook first). The deletion is
    // announced even when the delete itself then fails.
    bool remove(const QString& cnp);

    std::optional<MessageRow> find(const QString& cnp) const;
    // Rows matched by a WHERE text with positional '?' parameters (never pasted values).
    QList<MessageRow> select(const QString& whereAndOrder = {},
                             const QVariantList& params = {}) const;
    int count() const;

    QSqlDatabase& db() { return db_; }

    static MessageRow fromRecord(const class QSqlRecord& rec);
    // The columns a whole row is written and read by, C1..C12 then CNP, and
    // a row's values in that order (the archives share the layout).
    static QLatin1String columns();
    static QVariantList values(const MessageRow& r);
    // Writes every column of the row with the key given last, in this table.
    static QString updateStatement(const QString& table);

private:
    QSqlDatabase db_;
    RowKey& keys_;
    RemoteBroadcaster& remotes_;
};
