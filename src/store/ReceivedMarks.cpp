/*
 * Keeps the table of marks beside the message rows and does all its work through plain SQL on the
 * store's connection. A mark is written with its row, looked up when a modem lists a message, and
 * dropped by slot or after a full listing. Nothing is cached between calls, so the table alone
 * decides.
 */
#include "store/ReceivedMarks.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include "store/EndTransaction.h"
#include "store/MessageStore.h"

namespace {

// Values are bound by position, so params must follow the order of the question marks.
bool run(QSqlDatabase& db, const QString& sql, const QVariantList& params) {
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant& p : params) q.addBindValue(p);
    return q.exec();
}

}  // namespace

// "ReceivedInModem" is one of the tables every opening of the main database
// makes sure of.
ReceivedMarks::ReceivedMarks(MessageStore& store) : store_(store) {}

// The delete comes first so that a slot keeps one mark, and the chain stops at the first step that
// fails.
bool ReceivedMarks::storeMarked(MessageRow& row, const Mark& m) {
    QSqlDatabase& db = store_.db();
    const bool together = db.transaction();
    bool ok = run(db, QStringLiteral("DELETE FROM ReceivedInModem WHERE Modem = ? AND Slot = ?"),
                  {m.modem, m.slot}) &&
              run(db,
                  QStringLiteral("INSERT INTO ReceivedInModem (Modem, Slot, Sender, Stamp, Body) "
                                 "VALUES (?, ?, ?, ?, ?)"),
                  {m.modem, m.slot, m.sender, m.stamp, m.body}) &&
              store_.post(row);
    return together ? endTransaction(db, ok) : ok;
}

// All five values must agree; a failed query counts as not marked.
bool ReceivedMarks::isMarked(const Mark& m) const {
    QSqlQuery q(store_.db());
    q.prepare(
        QStringLiteral("SELECT 1 FROM ReceivedInModem WHERE Modem = ? AND Slot = ? AND Sender = ? "
                       "AND Stamp = ? AND Body = ?"));
    for (const QVariant& v : QVariantList{m.modem, m.slot, m.sender, m.stamp, m.body})
        q.addBindValue(v);
    return q.exec() && q.next();
}

bool ReceivedMarks::unmark(int modem, int slot) {
    return run(store_.db(),
               QStringLiteral("DELETE FROM ReceivedInModem WHERE Modem = ? AND Slot = ?"),
               {modem, slot});
}

// Slots 1 and 4 give "NOT IN (?, ?)"; an empty list drops every mark of the modem.
bool ReceivedMarks::keepOnly(int modem, const QList<int>& listedSlots) {
    QString sql = QStringLiteral("DELETE FROM ReceivedInModem WHERE Modem = ?");
    QVariantList params{modem};
    if (!listedSlots.isEmpty()) {
        QStringList marks;
        for (int slot : listedSlots) {
            marks << QStringLiteral("?");
            params << slot;
        }
        sql += QStringLiteral(" AND Slot NOT IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    return run(store_.db(), sql, params);
}
