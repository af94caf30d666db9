#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QVariant>
#include <memory>
#include <optional>

#include "store/MessageRow.h"

class RemoteBroadcaster;
class RowKey;
class TransactionWatch;

// The one way rows of "Messages" are created, written and deleted one at a
// time. A new row gets its key; a write and a delete are announced to the
// remote clients once they are in the database for good. Bulk state changes
// made by plain SQL statements run no hook, by design.
//
// Callers group writes in transactions (and savepoints) on the connection
// itself. While one is open, the announcements wait for its commit and go out
// then, in the order they were made, each only if the commit kept it: a write
// whose values the row still holds, a delete whose row is gone. So what a
// rollback (of the whole or to a savepoint) took back is never announced.
// There is one store per connection.
class MessageStore {
public:
    MessageStore(QSqlDatabase db, RowKey& keys, RemoteBroadcaster& remotes);
    ~MessageStore();
    MessageStore(const MessageStore&) = delete;
    MessageStore& operator=(const MessageStore&) = delete;

    // A new, unsaved row with its key set (the new-row hook).
    MessageRow append();
    // How a write is announced: every field, or the short form of a delivery
    // report, which the remote clients match by reference, date and time.
    enum class Announce { Row, DeliveryReport };
    // Writes the row. A new row is inserted; an existing one is updated by its
    // key and the write fails if the row is gone. A failed write is not announced.
    bool post(MessageRow& row, Announce how = Announce::Row);
    // Deletes the row with this key; announced only when a row was deleted.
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
    struct Notice {
        QString cnp;
        QStringList fields;  // of a write; none for a delete
        Announce how = Announce::Row;
    };
    static QStringList fieldsOf(const MessageRow& row, Announce how);
    // Sends a change at once, or keeps it for the commit of the open transaction.
    void announce(const MessageRow& row, Announce how);
    void announceDelete(const QString& cnp);
    bool holdNotices();
    // The commit's notices, checked against what the database holds now.
    void sendHeld();

    QSqlDatabase db_;
    RowKey& keys_;
    RemoteBroadcaster& remotes_;
    std::unique_ptr<TransactionWatch> transactions_;
    QList<Notice> held_;
};
