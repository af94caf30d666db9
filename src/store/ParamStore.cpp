/*
 * Keeps named settings in SMSParameters, with a separate column for each type of value. Every
 * getter goes through read and every setter through write; both find the connection by name, make
 * sure the table exists and take the matching row with the lowest rowid. A setter fills only its
 * own column, so one name can hold an integer and a text side by side, and each getter sees just
 * its own.
 */
#include "store/ParamStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include "store/Schema.h"

namespace {
// Dates and times are stored as text in these forms, shared by getters and setters. After a change
// here, values already stored would no longer parse and would read as the zero date or time.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
const QString kTimeFormat = QStringLiteral("hh:mm:ss.zzz");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
}  // namespace

ParamStore::ParamStore(QString connectionName) : connection_(std::move(connectionName)) {}

// SQLite's upper() folds ASCII only; names of settings are ASCII phrases.
ParamStore::Read ParamStore::read(const QString& name, const char* column) const {
    // The false keeps Qt from opening a closed connection here; a connection that is not open
    // counts as a failed read.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen() || !schema::ensureTable(db, schema::parameters())) return {};
    QSqlQuery q(db);
    // A column name cannot be a bound parameter, so it is put into the text; the callers in this
    // class pass fixed literals.
    q.prepare(QStringLiteral("SELECT %1 FROM SMSParameters WHERE upper(cxn) = upper(?) "
                             "ORDER BY rowid LIMIT 1")
                  .arg(QLatin1String(column)));
    q.addBindValue(name);
    if (!q.exec() || !q.next()) return {};
    return {true, q.value(0)};
}

bool ParamStore::write(const QString& name, const char* column, const QVariant& value) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen() || !schema::ensureTable(db, schema::parameters())) return false;
    QSqlQuery q(db);
    // Same match and order as in read, so when a name occurs more than once both settle on the
    // same row.
    q.prepare(QStringLiteral(
        "SELECT rowid FROM SMSParameters WHERE upper(cxn) = upper(?) ORDER BY rowid LIMIT 1"));
    q.addBindValue(name);
    if (!q.exec()) return false;
    if (q.next()) {
        const qint64 rowid = q.value(0).toLongLong();
        q.finish();
        q.prepare(QStringLiteral("UPDATE SMSParameters SET %1 = ? WHERE rowid = ?")
                      .arg(QLatin1String(column)));
        q.addBindValue(value);
        q.addBindValue(rowid);
    } else {
        q.finish();
        q.prepare(QStringLiteral("INSERT INTO SMSParameters (cxn, %1) VALUES (?, ?)")
                      .arg(QLatin1String(column)));
        q.addBindValue(name);
        q.addBindValue(value);
    }
    return q.exec();
}

bool ParamStore::Param_Exists(const QString& name) const {
    // Asks for the name column itself, so a row that holds no value yet still counts as existing.
    return read(name, "cxn").found;
}

QString ParamStore::GetParam_String(const QString& name, const QString& def) const {
    const Read r = read(name, "cx1");
    return r.found ? r.value.toString() : def;
}

int ParamStore::GetParam_Integer(const QString& name, int def) const {
    const Read r = read(name, "cx2");
    return r.found ? r.value.toInt() : def;
}

double ParamStore::GetParam_Float(const QString& name, double def) const {
    const Read r = read(name, "cx3");
    return r.found ? r.value.toDouble() : def;
}

bool ParamStore::GetParam_Boolean(const QString& name, bool def) const {
    const Read r = read(name, "cx4");
    // Any nonzero number is true; a null cell converts to 0 and so reads as false, not as def.
    return r.found ? r.value.toInt() != 0 : def;
}

QDate ParamStore::GetParam_Date(const QString& name, const QDate& def) const {
    const Read r = read(name, "cx5");
    if (!r.found) return def;
    // A null or malformed text gives an invalid date, and the row then reads as zeroDate, not as
    // def.
    const QDate d = QDate::fromString(r.value.toString(), kDateFormat);
    return d.isValid() ? d : zeroDate();
}

QTime ParamStore::GetParam_Time(const QString& name, const QTime& def) const {
    const Read r = read(name, "cx6");
    if (!r.found) return def;
    const QTime t = QTime::fromString(r.value.toString(), kTimeFormat);
    return t.isValid() ? t : QTime(0, 0);
}

QDateTime ParamStore::GetParam_DateTime(const QString& name, const QDateTime& def) const {
    const Read r = read(name, "cx7");
    if (!r.found) return def;
    const QDateTime dt = QDateTime::fromString(r.value.toString(), kDateTimeFormat);
    return dt.isValid() ? dt : zeroDateTime();
}

QString ParamStore::GetParam_Memo(const QString& name, const QString& def) const {
    const Read r = read(name, "cx8");
    return r.found ? r.value.toString() : def;
}

// A text of 250 UTF-16 units is written; one of 251 returns false and leaves the stored value as
// it was.
bool ParamStore::SetParam_String(const QString& name, const QString& value) {
    // The text column holds at most 250 characters; longer text belongs in a memo.
    if (value.size() > 250) return false;
    return write(name, "cx1", value);
}

bool ParamStore::SetParam_Integer(const QString& name, int value) {
    return write(name, "cx2", value);
}

bool ParamStore::SetParam_Float(const QString& name, double value) {
    return write(name, "cx3", value);
}

bool ParamStore::SetParam_Boolean(const QString& name, bool value) {
    return write(name, "cx4", value ? 1 : 0);
}

bool ParamStore::SetParam_Date(const QString& name, const QDate& value) {
    // An invalid date formats as an empty text, which GetParam_Date reads back as zeroDate.
    return write(name, "cx5", value.toString(kDateFormat));
}

bool ParamStore::SetParam_Time(const QString& name, const QTime& value) {
    return write(name, "cx6", value.toString(kTimeFormat));
}

bool ParamStore::SetParam_DateTime(const QString& name, const QDateTime& value) {
    // The text carries no time zone and is read back as local time, so only a local time returns
    // as the same moment.
    return write(name, "cx7", value.toString(kDateTimeFormat));
}

bool ParamStore::SetParam_Memo(const QString& name, const QString& value) {
    return write(name, "cx8", value);
}
