/*
 * Reads and writes the Customers table through Qt SQL. StartApp creates the table and its indexes,
 * so it comes before the other calls. For reads, ContactQuery::sql builds the statement, and
 * select, keys and count bind the query's params in list order, so the where text needs one
 * placeholder per parameter. Changes to single contacts go through write. A failed write returns
 * false and can hand back the error text, while select, keys, categories, count and the name
 * lookups answer a failed query with an empty result or zero.
 */
#include "contacts/ContactStore.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "sms/SmsAddress.h"
#include "store/RowKey.h"
#include "store/Schema.h"

namespace {

// The order is fixed: fromQuery reads these columns by index 0 to 7, and insert binds its values
// in the same sequence, the key last.
const QString kColumns = QStringLiteral("C0, C1, C2, C3, C4, C5, C6, CNP");

Contact fromQuery(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
            q.value(3).toString(), q.value(4).toString(), q.value(5).toString(),
            q.value(6).toString(), q.value(7).toString()};
}

}  // namespace

ContactQuery ContactQuery::group(const QString& name) {
    // The database upper-cases both sides, so "Clients" and "CLIENTS" select the same group.
    return {QStringLiteral("UPPER(C6) = UPPER(?)"), {name}, QStringLiteral("C0 ASC")};
}

// The columns, where and orderBy go in as plain SQL text, so outside values belong in params. For
// a group's keys the result is SELECT CNP FROM Customers WHERE UPPER(C6) = UPPER(?) ORDER BY C0
// ASC.
QString ContactQuery::sql(const QString& columns) const {
    QString s = QStringLiteral("SELECT %1 FROM Customers").arg(columns);
    if (!where.isEmpty()) s += QStringLiteral(" WHERE ") + where;
    if (!orderBy.isEmpty()) s += QStringLiteral(" ORDER BY ") + orderBy;
    return s;
}

bool ContactStore::StartApp() {
    if (!schema::ensureTable(db_, schema::customers())) return false;
    QSqlQuery q(db_);
    // Index names are shared by the whole database file, and "CxCNP" is
    // already the index of "Messages": the key index carries the table's name.
    q.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS CxC0 ON Customers (C0)"));
    q.exec(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS CustomersCxCNP ON Customers (CNP)"));
    return true;
}

bool ContactStore::VerificClient(const QString& phone) const {
    QSqlQuery q(db_);
    // Only an exact match counts, so the plain comparison says the same as
    // an upper-cased one followed by an exact check, and it uses the phone
    // index: an import checks every line, and a scan per line would make a
    // large import slow down with every row it adds.
    q.prepare(QStringLiteral("SELECT C0 FROM Customers WHERE C0 = ?"));
    q.addBindValue(phone);
    if (!q.exec()) return false;
    // The comparison in code has the last word, so a looser match by the database does not count.
    while (q.next())
        if (q.value(0).toString() == phone) return true;
    return false;
}

ContactCheck ContactStore::check(const Contact& c) const {
    if (c.phone.trimmed().isEmpty()) return {ContactProblem::NoPhone, {}};
    if (!sms_address::TelefonValid(c.phone)) return {ContactProblem::InvalidPhone, {}};
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("SELECT C0, C1, CNP FROM Customers WHERE C0 = ?"));
    q.addBindValue(c.phone);
    // A row with the contact's own key is passed over. If K1 is edited and keeps its number, its
    // own row is no duplicate, but the same number under K2 is, and K2's name is returned. A
    // contact without a key has no row of its own, so a match under any key counts.
    if (q.exec())
        while (q.next())
            if (q.value(0).toString() == c.phone &&
                (c.cnp.isEmpty() || q.value(2).toString() != c.cnp))
                return {ContactProblem::DuplicatePhone, q.value(1).toString()};
    return {};
}

QString ContactStore::nameWhere(const char* column, const QString& value) const {
    QSqlQuery q(db_);
    // A column name cannot be bound as a parameter, so it is inserted as text and must be a
    // constant like those of the two callers. There is no ordering: if several contacts share an
    // address, whichever the database finds first gives the name.
    q.prepare(
        QStringLiteral("SELECT C1 FROM Customers WHERE %1 = ? LIMIT 1").arg(QLatin1String(column)));
    q.addBindValue(value);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

QString ContactStore::nameByPhone(const QString& phone) const {
    return nameWhere("C0", phone);
}

QString ContactStore::nameByAddress(const QString& address) const {
    return nameWhere("C2", address);
}

QStringList ContactStore::categories() const {
    QStringList out;
    QSqlQuery q(db_);
    // NULL is left out here, but an empty category still comes through; categorySuggestions drops
    // it.
    if (!q.exec(QStringLiteral("SELECT DISTINCT C6 FROM Customers WHERE C6 IS NOT NULL")))
        return out;
    while (q.next()) out << q.value(0).toString();
    out.sort();
    out.removeDuplicates();
    return out;
}

QList<Contact> ContactStore::select(const ContactQuery& query) const {
    QList<Contact> out;
    QSqlQuery q(db_);
    // Has to be set before exec. The rows are read once from first to last, so the driver need not
    // keep them for going back.
    q.setForwardOnly(true);
    q.prepare(query.sql(kColumns));
    for (const QVariant& p : query.params) q.addBindValue(p);
    if (!q.exec()) return out;
    while (q.next()) out << fromQuery(q);
    return out;
}

QStringList ContactStore::keys(const ContactQuery& query) const {
    QStringList out;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(query.sql(QStringLiteral("CNP")));
    for (const QVariant& p : query.params) q.addBindValue(p);
    if (!q.exec()) return out;
    while (q.next()) out << q.value(0).toString();
    return out;
}

QList<Contact> ContactStore::byKeys(const QStringList& keys) const {
    if (keys.isEmpty()) return {};
    QStringList marks;
    // One placeholder per key. Databases limit how many a statement may hold, so a very long list
    // has to be passed in slices.
    marks.fill(QStringLiteral("?"), keys.size());
    ContactQuery query;
    query.where = QStringLiteral("CNP IN (%1)").arg(marks.join(QLatin1Char(',')));
    for (const QString& k : keys) query.params << k;
    // The hash below loses the row order anyway, so sorting would be wasted work.
    query.orderBy.clear();
    QHash<QString, Contact> found;
    for (Contact& c : select(query)) found.insert(c.cnp, std::move(c));
    QList<Contact> out;
    // Walking the keys restores their order: for B, A, X with X deleted the result is B, A.
    for (const QString& k : keys)
        if (auto it = found.constFind(k); it != found.constEnd()) out << *it;
    return out;
}

int ContactStore::count(const ContactQuery& query) const {
    QSqlQuery q(db_);
    // A count gives a single row, so only the ordering is dropped; the where text and its
    // parameters stay matched.
    ContactQuery unordered = query;
    unordered.orderBy.clear();
    q.prepare(unordered.sql(QStringLiteral("COUNT(*)")));
    for (const QVariant& p : query.params) q.addBindValue(p);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// Runs a statement with the given values, in order, as its parameters.
bool ContactStore::write(const QString& statement, const QStringList& values, QString* error) {
    QSqlQuery q(db_);
    q.prepare(statement);
    for (const QString& v : values) q.addBindValue(v);
    const bool ok = q.exec();
    // The error text is set only on failure; after a success it keeps its former content.
    if (!ok && error) *error = q.lastError().text();
    return ok;
}

bool ContactStore::insert(Contact& c, RowKey& keys, QString* error) {
    // The new key stays in the caller's contact even when the database then refuses the row.
    if (c.cnp.isEmpty()) c.cnp = keys.CodRec();
    return write(
        QStringLiteral("INSERT INTO Customers (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?)").arg(kColumns),
        c.fields() << c.cnp, error);
}

// True means that the statement ran: a key that no row has changes nothing and still gives true.
// The same holds for remove.
bool ContactStore::update(const Contact& c, QString* error) {
    return write(
        QStringLiteral("UPDATE Customers SET C0 = ?, C1 = ?, C2 = ?, C3 = ?, C4 = ?, C5 = ?, C6 = "
                       "? WHERE CNP = ?"),
        c.fields() << c.cnp, error);
}

bool ContactStore::remove(const QString& cnp, QString* error) {
    return write(QStringLiteral("DELETE FROM Customers WHERE CNP = ?"), {cnp}, error);
}

bool ContactStore::removeAll(QString* error) {
    QSqlQuery q(db_);
    const bool ok = q.exec(QStringLiteral("DELETE FROM Customers"));
    if (!ok && error) *error = q.lastError().text();
    return ok;
}
