/*
 * Holds the column lists of the main database and turns them into SQL for SQLite or for the
 * server. Each list is built once, on first use, and handed out by reference, except the buffers,
 * which are built anew at each call. ensureTable() passes a list through createStatement(), which
 * asks sql_dialect for the type and name forms, and adds two indexes when the table is "Messages".
 * The condition for waiting rows is written in one place and used by both the partial index and
 * the query that picks the next row.
 */
#include "store/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include "store/MessageRow.h"
#include "store/SqlDialect.h"

namespace schema {
namespace {

using T = Type;

Table buffer(const char* name) {
    return {name, {{"c0", T::Memo}}};
}

}  // namespace

// The third value of a column is its width and the fourth is sharedOnly, so "Claimant" is left out
// of the table on SQLite. Statements that name it can run only where the server form was created.
const Table& messages() {
    static const Table t{"Messages",
                         {{"C1", T::Date},
                          {"C2", T::Time},
                          {"C3", T::Text, 50},
                          {"C4", T::Text, 50},
                          {"C5", T::Text, 100},
                          {"C6", T::Text, 50},
                          {"C7", T::Text, 30},
                          {"C7n", T::Integer},
                          {"C8", T::Memo},
                          {"C9", T::Integer},
                          {"C10", T::Text, 15},
                          {"C11", T::Text, 30},
                          {"C12", T::Integer},
                          {"CNP", T::Text, 50},
                          {"Claimant", T::Text, 100, true}}};
    return t;
}

// Columns cx1 to cx8 cover each value of Type once, beside the text column cxn.
const Table& parameters() {
    static const Table t{"SMSParameters",
                         {{"cxn", T::Text, 250},
                          {"cx1", T::Text, 250},
                          {"cx2", T::Integer},
                          {"cx3", T::Float},
                          {"cx4", T::Boolean},
                          {"cx5", T::Date},
                          {"cx6", T::Time},
                          {"cx7", T::DateTime},
                          {"cx8", T::Memo}}};
    return t;
}

const Table& translate() {
    static const Table t{"Translate", {{"C0", T::Text, 10}, {"C1", T::Memo}}};
    return t;
}

const Table& users() {
    // The password column holds a salted hash, wider than the other columns.
    static const Table t{"Users",
                         {{"C0", T::Text, 50},
                          {"C1", T::Text, 128},
                          {"C2", T::Text, 20},
                          {"C3", T::Text, 50},
                          {"C4", T::Text, 50},
                          {"C5", T::Boolean},
                          {"CNP", T::Text, 50}}};
    return t;
}

const Table& customers() {
    static const Table t{"Customers",
                         {{"C0", T::Text, 50},
                          {"C1", T::Text, 50},
                          {"C2", T::Text, 50},
                          {"C3", T::Text, 50},
                          {"C4", T::Text, 50},
                          {"C5", T::Text, 50},
                          {"C6", T::Text, 50},
                          {"CNP", T::Text, 50}}};
    return t;
}

const Table& schedule() {
    static const Table t{"Schedule",
                         {{"C0", T::Text, 10},
                          {"C1", T::Text, 10},
                          {"C2", T::Text, 10},
                          {"C3", T::Text, 10},
                          {"C4", T::Text, 10},
                          {"C5", T::Boolean},
                          {"C6", T::Text, 50},
                          {"C7", T::Text, 30},
                          {"C8", T::Memo},
                          {"C9", T::Boolean},
                          {"C10", T::Text, 30},
                          {"C11", T::Boolean},
                          {"C12", T::Boolean},
                          {"CNP", T::Text, 50}}};
    return t;
}

QList<Table> buffers() {
    return {buffer("BufferMail"), buffer("BufferRetea"), buffer("BufferFisier"),
            buffer("BufferSMS"), buffer("BufferSerial")};
}

// No key or unique constraint is declared, here or in createStatement(). One mark per CNP holds
// because SendClaims updates first and inserts only when no row was changed.
const Table& sendsInFlight() {
    static const Table t{"SendsInFlight",
                         {{"CNP", T::Text, 50},
                          {"C12", T::Integer},
                          {"Active", T::Integer},
                          {"Resent", T::Integer},
                          {"Workstation", T::Text, 100, true}}};
    return t;
}

const Table& archiveMoves() {
    static const Table t{"ArchiveMoves",
                         {{"CNP", T::Text, 50},
                          {"Place", T::Text, 250},
                          {"DayTable", T::Text, 20},
                          {"AllColumns", T::Integer}}};
    return t;
}

const Table& receivedInModem() {
    static const Table t{"ReceivedInModem",
                         {{"Modem", T::Integer},
                          {"Slot", T::Integer},
                          {"Sender", T::Text, 50},
                          {"Stamp", T::Text, 30},
                          {"Body", T::Memo}}};
    return t;
}

QList<Table> mainTables() {
    QList<Table> all{messages(), parameters(),    translate(),    users(),          customers(),
                     schedule(), sendsInFlight(), archiveMoves(), receivedInModem()};
    all += buffers();
    return all;
}

// A default-constructed connection has no server driver, which selects the SQLite form.
QString createStatement(const Table& table, const QString& asName) {
    return createStatement(QSqlDatabase(), table, asName);
}

// SQLite keeps the names as written and quoted; the server gets them unquoted,
// so that it stores them in lower case as every statement reaches them.
QString createStatement(const QSqlDatabase& db, const Table& table, const QString& asName) {
    const bool server = sql_dialect::onServer(db);
    const QString quote = server ? QString() : QStringLiteral("\"");
    QStringList cols;
    // SQLite gives its tables a rowid by itself; the server does not, so there the column is
    // declared, ahead of the listed ones.
    if (const QString rowNumber = sql_dialect::rowNumberColumn(db); !rowNumber.isEmpty())
        cols << rowNumber;
    // "Claimant" thus appears in one case only: on the server, with the table under its own name.
    // Giving asName drops it there too.
    for (const Column& c : table.columns) {
        // An archive day keeps the row's own columns only.
        if (c.sharedOnly && (!server || !asName.isEmpty())) continue;
        cols << quote + QLatin1String(c.name) + quote + QLatin1Char(' ') +
                    sql_dialect::columnType(db, c);
    }
    // For translate() SQLite gets CREATE TABLE IF NOT EXISTS "Translate" ("C0" VARCHAR(10), "C1"
    // TEXT), while the server gets the name translate, the rowid column first, and both C0 and C1
    // as TEXT.
    const QString name = asName.isEmpty() ? QString::fromLatin1(table.name) : asName;
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1%2%1 (%3)")
        .arg(quote, sql_dialect::storedName(db, name), cols.join(", "));
}

// The column names can stay unquoted for both databases: SQLite ignores their case and the server
// folds them to lower case, as it did when the table was created.
QString messagesIndexStatement(const QSqlDatabase& db) {
    const QString quote = sql_dialect::onServer(db) ? QString() : QStringLiteral("\"");
    return QStringLiteral(
               "CREATE INDEX IF NOT EXISTS %1CxCNP%1 ON %1Messages%1 "
               "(CNP DESC, C12 DESC, C9 DESC, C4 DESC, C3 DESC)")
        .arg(quote);
}

// The state numbers are written into the text, not bound, because the condition of a partial index
// cannot hold parameters and the query has to repeat it.
QString waitingCondition() {
    return QStringLiteral("C7n IN (%1, %2)").arg(state::SmsQueued).arg(state::MailQueued);
}

// The index columns follow the ORDER BY of nextToSend(), so the first fitting entry is the answer
// and no sort is needed. C12 is not in the index and is checked on the row itself.
QString waitingIndexStatement(const QSqlDatabase& db) {
    const QString quote = sql_dialect::onServer(db) ? QString() : QStringLiteral("\"");
    return QStringLiteral(
               "CREATE INDEX IF NOT EXISTS %1CxWaiting%1 ON %1Messages%1 (C9, CNP) WHERE %2")
        .arg(quote, waitingCondition());
}

// Take a loop bound as 2 and three waiting rows: C9 = 0 claimed by 3, C9 = 1 with C12 = 0, and C9
// = 1 with C12 = 2. The first is passed over although it sorts lowest; of the other two the
// smaller CNP wins.
QString nextToSend() {
    return QStringLiteral("WHERE %1 AND (C12 = 0 OR C12 = ?) ORDER BY C9 ASC, CNP ASC LIMIT 1")
        .arg(waitingCondition());
}

bool tableExists(const QSqlDatabase& db, const QString& name) {
    return sql_dialect::tableExists(db, name);
}

// The server is asked first: CREATE TABLE IF NOT EXISTS still takes a lock
// there, and the parameter store ensures its table at every call.
bool ensureTable(QSqlDatabase& db, const Table& table, QString* error) {
    // A table that exists is left as it is on both databases, so a column added to the lists above
    // does not reach it through this call.
    if (sql_dialect::onServer(db) && tableExists(db, QLatin1String(table.name))) return true;
    QSqlQuery q(db);
    bool ok = q.exec(createStatement(db, table));
    // On SQLite these run at each call for "Messages" and rely on IF NOT EXISTS to do nothing the
    // second time.
    if (ok && QLatin1String(table.name) == QLatin1String("Messages"))
        ok = q.exec(messagesIndexStatement(db)) && q.exec(waitingIndexStatement(db));
    // The chain stops at the first failure, so the query still holds the error of the statement
    // that failed.
    if (!ok && error) *error = q.lastError().text();
    return ok;
}

}  // namespace schema
