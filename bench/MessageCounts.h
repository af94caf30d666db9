#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <optional>

// How far the rows of "Messages" have come, read from outside the program
// through a read-only connection of the bench's own.
struct MessageCounts {
    int rows = 0, sent = 0, failed = 0, failedTries = 0, queued = 0;
    // Every row stored and final: failed rows are final too, so no use waiting.
    bool settled(int expected) const { return rows >= expected && sent + failed >= rows; }
};

class MessageCountReader {
public:
    MessageCountReader(const QString& home, const QString& connection) : name_(connection) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(home + QStringLiteral("/Data/MainDatabase.dbe"));
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        db_.open();
    }
    ~MessageCountReader() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    MessageCountReader(const MessageCountReader&) = delete;
    MessageCountReader& operator=(const MessageCountReader&) = delete;

    // Nothing while the program holds the table for writing; look again.
    std::optional<MessageCounts> counts() {
        QSqlQuery q(db_);
        // C7n 2 is sent, 3 failed; C9 counts a row's failed tries.
        if (!q.exec(QStringLiteral("SELECT COUNT(*), COALESCE(SUM(C7n = 2), 0), "
                                   "COALESCE(SUM(C7n = 3), 0), COALESCE(SUM(C9), 0), "
                                   "COALESCE(SUM(C7n = 1), 0) FROM Messages")) ||
            !q.next())
            return std::nullopt;
        return MessageCounts{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                             q.value(3).toInt(), q.value(4).toInt()};
    }

private:
    QString name_;
    QSqlDatabase db_;
};
