#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The tables of the main database, written once as column lists so that
// creating a missing table and the archives share one definition.
namespace schema {

enum class Type { Text, Memo, Integer, Float, Boolean, Date, Time, DateTime };

struct Column {
    const char* name;
    Type type;
    int width = 0;  // characters, for Text
    // Only in a database that several workstations share: who holds a claim.
    bool sharedOnly = false;
};

struct Table {
    const char* name;
    QList<Column> columns;
};

const Table& messages();
const Table& parameters();
const Table& translate();
const Table& users();
const Table& customers();
const Table& schedule();
// The rows whose text may be on its way to a modem or a mail server, so that a
// restart can tell which may go out twice.
const Table& sendsInFlight();
// Rows on their way into an archive month: marked before the copy is written
// and unmarked together with the delete from "Messages", so that a stop in
// between is finished, not repeated, by the next archiving.
const Table& archiveMoves();
// Received messages stored but not yet deleted from their modem: marked with
// the row and unmarked once the modem has deleted them, so that a stop in
// between does not store them twice.
const Table& receivedInModem();
// "BufferMail", "BufferRetea", "BufferFisier", "BufferSMS", "BufferSerial".
QList<Table> buffers();
// Every table of the main database, "Messages" first.
QList<Table> mainTables();

// The statement as SQLite takes it, and as the database db takes it.
QString createStatement(const Table& table, const QString& asName = {});
QString createStatement(const QSqlDatabase& db, const Table& table, const QString& asName = {});
// The descending index "CxCNP" that goes with "Messages".
QString messagesIndexStatement(const QSqlDatabase& db = QSqlDatabase());
// The rows a send loop may take (queued as SMS or as mail), as the condition
// of the partial index "CxWaiting" over them in the send order. A loop looking
// for its next row then reads the waiting rows only, not every row the day
// has sent so far. The condition must be written the same way in the query
// for the index to be used, so both come from here.
QString waitingCondition();
QString waitingIndexStatement(const QSqlDatabase& db = QSqlDatabase());
// What a send loop of the only workstation takes next, for MessageView:
// least-tried first, among rows tried as often the oldest; only waiting rows
// claimed by nobody or by the loop whose number is bound to the one parameter.
QString nextToSend();

bool tableExists(const QSqlDatabase& db, const QString& name);
// Creates the table (and, for "Messages", its index) unless it exists.
bool ensureTable(QSqlDatabase& db, const Table& table, QString* error = nullptr);

}  // namespace schema
