#pragma once

#include <QSet>
#include <QSqlDatabase>
#include <QString>

// The ids of mails that were handled (queued, stored or dropped) but may
// still be on the server. A mail is recorded in the same transaction that
// puts its text in the intake buffer or stores its row, and forgotten only
// once the server no longer lists it, so a deletion that failed, or a stop
// between handling and deleting, never queues a mail twice.
class HandledMail {
public:
    explicit HandledMail(QSqlDatabase db) : db_(std::move(db)) {}

    QSet<QString> ids(const QString& account);
    bool record(const QString& account, const QString& id);
    // Forgets the ids of this account that the server no longer holds.
    bool keepOnly(const QString& account, const QSet<QString>& onServer);

private:
    bool ensureTable();

    QSqlDatabase db_;
    bool ready_ = false;
};
