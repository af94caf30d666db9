#include "store/Archive.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/Clock.h"
#include "core/EventLog.h"
#include "store/ArchiveNames.h"
#include "store/MessageStore.h"
#include "store/SqlDialect.h"

namespace {

// The copy's values in column order; the bulk moves leave C9 and C12 empty.
QVariantList copyValues(const MessageRow& r, Archive::Columns columns) {
    QVariantList v = MessageStore::values(r);
    if (columns != Archive::Columns::All) v[9] = v[12] = QVariant();
    return v;
}

QString lastError(const QSqlQuery& q) {
    return q.lastError().text();
}

// A mark's month and table are read back from a file before they go into a
// path or a statement: they must still have the form our own names have.
bool isMonthName(const QString& month) {
    static const QRegularExpression form(
        QStringLiteral("^Year_[0-9]{4}/[A-Za-z]{3,9}_[0-9]{4}\\.dbe$"));
    return form.match(month).hasMatch();
}
bool isDayTable(const QString& table) {
    static const QRegularExpression form(QStringLiteral("^SMS[0-9]{8}$"));
    return form.match(table).hasMatch();
}

}  // namespace

const QSet<int>& Archive::finishedStates() {
    static const QSet<int> states{state::SmsSent,         state::SmsReceived, state::SmsDelivered,
                                  state::SmsNotDelivered, state::MailSent,    state::MailReceived};
    return states;
}

Archive::Outcome& Archive::Outcome::operator+=(const Outcome& o) {
    moved += o.moved;
    badDates += o.badDates;
    unsettled += o.unsettled;
    failed = failed || o.failed;
    return *this;
}

Archive::Archive(QString archiveDir, MessageStore& store, EventLog& events,
                 const ReadingOrder& translator, const TextSource& texts)
    : dir_(std::move(archiveDir)),
      store_(store),
      events_(events),
      translator_(translator),
      texts_(texts) {
    if (!dir_.endsWith(QLatin1Char('/'))) dir_ += QLatin1Char('/');
}

Archive::~Archive() {
    close();
}

void Archive::close() {
    db_.close();
    month_.clear();
    tables_.clear();
}

Archive::Outcome Archive::move(const QList<MessageRow>& rows, Columns columns) {
    Outcome out;
    const QSet<QString> marked = markedKeys();
    QList<Month> months;
    QHash<QString, qsizetype> monthAt;
    for (const MessageRow& row : rows) {
        // A row with a mark left from an earlier move may have a copy already:
        // only recover() may settle it.
        if (marked.contains(row.cnp)) {
            ++out.unsettled;
            continue;
        }
        const std::optional<QString> file = archive_names::monthFile(row.c1);
        if (!file) {
            badDate(row);
            ++out.badDates;
            continue;
        }
        auto at = monthAt.constFind(*file);
        if (at == monthAt.constEnd()) {
            at = monthAt.insert(*file, months.size());
            months.append({*file, {}});
        }
        months[*at].rows.append({row, *archive_names::dayTable(row.c1)});
    }
    for (const Month& month : months) {
        if (!moveMonth(month, columns)) {
            out.failed = true;
            break;
        }
        out.moved += int(month.rows.size());
    }
    return out;
}

bool Archive::moveMonth(const Month& month, Columns columns) {
    QStringList keys;
    for (const Planned& p : month.rows) keys << p.row.cnp;
    QString error;
    if (!mark(month, columns, &error)) {
        record("ID0522", {error});
        return false;
    }
    if (reached) reached(Stage::Marked);
    if (!pointAt(month.file, true, &error) || !copy(month, columns, &error)) {
        // Nothing reached the archive: the rows simply stay.
        unmark(keys);
        record("ID0522", {dir_ + month.file, QStringLiteral(": "), error});
        return false;
    }
    if (reached) reached(Stage::Copied);
    if (!removeFromLive(keys, &error)) {
        record("ID0523", {error});
        return false;
    }
    return true;
}

QSet<QString> Archive::markedKeys() {
    QSet<QString> keys;
    QSqlQuery q(store_.db());
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT CNP FROM ArchiveMoves")))
        while (q.next()) keys.insert(q.value(0).toString());
    return keys;
}

bool Archive::mark(const Month& month, Columns columns, QString* error) {
    QSqlDatabase& db = store_.db();
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery q(db);
    q.prepare(
        QStringLiteral("INSERT INTO ArchiveMoves (CNP, Place, DayTable, AllColumns) "
                       "VALUES (?, ?, ?, ?)"));
    for (const Planned& p : month.rows) {
        q.bindValue(0, p.row.cnp);
        q.bindValue(1, month.file);
        q.bindValue(2, p.table);
        q.bindValue(3, columns == Columns::All ? 1 : 0);
        if (!q.exec()) {
            *error = lastError(q);
            db.rollback();
            return false;
        }
    }
    if (db.commit()) return true;
    *error = db.lastError().text();
    db.rollback();
    return false;
}

void Archive::unmark(const QStringList& keys) {
    QSqlDatabase& db = store_.db();
    const bool together = db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM ArchiveMoves WHERE CNP = ?"));
    for (const QString& key : keys) {
        q.bindValue(0, key);
        q.exec();
    }
    // A mark that stays is settled by the next recover(); it never loses a row.
    if (together && !db.commit()) db.rollback();
}

bool Archive::copy(const Month& month, Columns columns, QString* error) {
    QSqlDatabase& db = db_.db();
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QHash<QString, QSqlQuery> inserts;
    for (const Planned& p : month.rows) {
        auto insert = inserts.find(p.table);
        if (insert == inserts.end()) {
            QSqlQuery create(db);
            // The day tables carry no index, like the archives of older installations.
            if (!tables_.contains(p.table) &&
                !create.exec(schema::createStatement(db, schema::messages(), p.table))) {
                *error = lastError(create);
                db.rollback();
                return false;
            }
            tables_.insert(p.table);
            insert = inserts.insert(p.table, QSqlQuery(db));
            insert->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES "
                                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                .arg(p.table, MessageStore::columns()));
        }
        const QVariantList values = copyValues(p.row, columns);
        for (int i = 0; i < values.size(); ++i) insert->bindValue(i, values.at(i));
        if (!insert->exec()) {
            *error = lastError(*insert);
            inserts.clear();
            db.rollback();
            tables_.clear();  // a table made in this transaction is gone again
            return false;
        }
    }
    inserts.clear();
    if (db.commit()) return true;
    *error = db.lastError().text();
    db.rollback();
    tables_.clear();
    return false;
}

bool Archive::removeFromLive(const QStringList& keys, QString* error) {
    QSqlDatabase& db = store_.db();
    if (!db.transaction()) {
        *error = db.lastError().text();
        return false;
    }
    QSqlQuery unmarkQuery(db);
    unmarkQuery.prepare(QStringLiteral("DELETE FROM ArchiveMoves WHERE CNP = ?"));
    for (const QString& key : keys) {
        // Through the store, so that the remote clients hear of each row.
        bool ok = store_.remove(key) || !store_.find(key);
        unmarkQuery.bindValue(0, key);
        ok = ok && unmarkQuery.exec();
        if (!ok) {
            *error =
                unmarkQuery.lastError().isValid() ? lastError(unmarkQuery) : db.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (db.commit()) return true;
    *error = db.lastError().text();
    db.rollback();
    return false;
}

bool Archive::recover() {
    struct Mark {
        QString cnp, month, table;
        bool all;
    };
    QList<Mark> marks;
    {
        QSqlQuery q(store_.db());
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT CNP, Place, DayTable, AllColumns FROM ArchiveMoves")))
            return false;
        while (q.next())
            marks.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                          q.value(3).toInt() != 0});
    }
    bool ok = true;
    for (const Mark& m : marks) ok = settle(m.cnp, m.month, m.table, m.all) && ok;
    return ok;
}

bool Archive::settle(const QString& cnp, const QString& month, const QString& table,
                     bool allColumns) {
    const std::optional<MessageRow> live = store_.find(cnp);
    QString error;
    if (!live || !isMonthName(month) || !isDayTable(table) || !pointAt(month, false, &error)) {
        if (!error.isEmpty()) {
            record("ID0522", {dir_ + month, QStringLiteral(": "), error});
            return false;
        }
        // Gone from "Messages", or its copy never got a file: nothing is left twice.
        unmark({cnp});
        return true;
    }
    if (!hasTable(table)) {
        unmark({cnp});
        return true;
    }
    // The day table has no index, but marks are left only by a stop.
    QSqlQuery copied(db_.db());
    copied.prepare(QStringLiteral("SELECT C7n FROM %1 WHERE CNP = ?").arg(table));
    copied.addBindValue(cnp);
    if (!copied.exec()) {
        record("ID0522", {dir_ + month, QStringLiteral(": "), lastError(copied)});
        return false;
    }
    if (!copied.next()) {
        unmark({cnp});
        return true;
    }
    const int copiedState = copied.value(0).toInt();
    copied.finish();
    // Since the stop, a delivery report may have reached a sent row: it is still
    // the row that was being moved. A row that an operator queued again, edited
    // or cancelled is not, nor one whose date now names another day: the
    // operator's row stays, and its copy goes.
    const bool finished =
        finishedStates().contains(copiedState) && finishedStates().contains(live->c7n);
    if ((live->c7n != copiedState && !finished) || archive_names::dayTable(live->c1) != table)
        return withdraw(cnp, month, table);
    // The copy takes what the row holds now.
    QSqlQuery update(db_.db());
    update.prepare(MessageStore::updateStatement(table));
    for (const QVariant& v :
         copyValues(*live, allColumns ? Columns::All : Columns::WithoutTriesAndModem))
        update.addBindValue(v);
    if (!update.exec()) {
        record("ID0522", {dir_ + month, QStringLiteral(": "), lastError(update)});
        return false;
    }
    if (!removeFromLive({cnp}, &error)) {
        record("ID0523", {error});
        return false;
    }
    return true;
}

bool Archive::withdraw(const QString& cnp, const QString& month, const QString& table) {
    QSqlQuery remove(db_.db());
    remove.prepare(QStringLiteral("DELETE FROM %1 WHERE CNP = ?").arg(table));
    remove.addBindValue(cnp);
    // A copy that cannot be taken back keeps its mark, and the row stays.
    if (!remove.exec()) {
        record("ID0522", {dir_ + month, QStringLiteral(": "), lastError(remove)});
        return false;
    }
    unmark({cnp});
    return true;
}

// Built from a checked date only: nothing received chooses the file or the table.
std::optional<QString> Archive::existingDayTable(const QString& date) {
    const std::optional<QString> month = archive_names::monthFile(date);
    QString error;
    if (!month || !pointAt(*month, false, &error)) return std::nullopt;
    const QString table = *archive_names::dayTable(date);
    if (!hasTable(table)) return std::nullopt;
    return table;
}

QList<MessageRow> Archive::findByReference(const QString& date, const QString& reference) {
    QList<MessageRow> rows;
    const std::optional<QString> found = existingDayTable(date);
    if (!found) return rows;
    const QString& table = *found;
    QSqlQuery q(db_.db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE C10 = ? ORDER BY rowid")
                  .arg(MessageStore::columns(), table));
    q.addBindValue(reference);
    if (!q.exec()) return rows;
    while (q.next()) rows.append(MessageStore::fromRecord(q.record()));
    return rows;
}

RowUpdate Archive::updateFirstSent(const QString& date, const QString& from, const QString& to,
                                   const QString& reference, int sentBy,
                                   const std::function<void(MessageRow&)>& update) {
    const std::optional<QString> found = existingDayTable(date);
    if (!found) return RowUpdate::NotFound;
    const QString& table = *found;
    QSqlQuery q(db_.db());
    // One pass over the day table, which has no index: the preferred row
    // sorts first.
    // The row number comes last: the row's own columns are read by position.
    q.prepare(QStringLiteral("SELECT %1, rowid FROM %2 WHERE C1 = ? AND C2 >= ? AND C2 <= ? "
                             "AND C10 = ? ORDER BY CASE WHEN C12 = ? AND C7n = ? THEN 0 ELSE 1 "
                             "END, rowid LIMIT 1")
                  .arg(MessageStore::columns(), table));
    for (const QVariant& v : QVariantList{date, from, to, reference, sentBy, state::SmsSent})
        q.addBindValue(v);
    if (!q.exec() || !q.next()) return RowUpdate::NotFound;
    const qint64 rowid = q.value(14).toLongLong();
    MessageRow row = MessageStore::fromRecord(q.record());
    q.finish();
    update(row);
    QSqlQuery w(db_.db());
    w.prepare(QStringLiteral("UPDATE %1 SET C5 = ?, C7 = ?, C7n = ?, C11 = ? WHERE rowid = ?")
                  .arg(table));
    for (const QVariant& v : QVariantList{row.c5, row.c7, row.c7n, row.c11, rowid})
        w.addBindValue(v);
    return w.exec() && w.numRowsAffected() == 1 ? RowUpdate::Written : RowUpdate::Failed;
}

bool Archive::pointAt(const QString& month, bool create, QString* error) {
    if (month_ == month && db_.isOpen()) return true;
    close();
    if (sql_dialect::onServer(store_.db())) return pointAtSchema(month, create, error);
    const QString file = dir_ + month;
    if (!create && !QFileInfo(file).isFile()) return false;
    const QString folder = QFileInfo(file).absolutePath();
    if (create && !MainDatabase::makePrivateFolder(folder)) {
        *error = QStringLiteral("The folder %1 does not exist and cannot be created.").arg(folder);
        return false;
    }
    const MainDatabase::Result opened = db_.open(file, QLatin1String(kConnection), {});
    if (!opened.ok) {
        *error = opened.error;
        return false;
    }
    month_ = month;
    return true;
}

// On a database server a month is a schema of the shared database, named as
// the month's file ("octomber_2012"): the month stays one unit, to dump or drop
// as the file was, and the day tables keep their names inside it.
bool Archive::pointAtSchema(const QString& month, bool create, QString* error) {
    const QString schema = QFileInfo(month).completeBaseName().toLower();
    if (!create) {
        QSqlQuery q(store_.db());
        q.prepare(
            QStringLiteral("SELECT 1 FROM information_schema.schemata WHERE schema_name = ?"));
        q.addBindValue(schema);
        if (!q.exec() || !q.next()) return false;
    }
    const MainDatabase::Result opened =
        db_.openSchema(store_.db(), schema, QLatin1String(kConnection));
    if (!opened.ok) {
        *error = opened.error;
        return false;
    }
    month_ = month;
    return true;
}

bool Archive::hasTable(const QString& table) {
    if (tables_.contains(table)) return true;
    if (!schema::tableExists(db_.db(), table)) return false;
    tables_.insert(table);
    return true;
}

// Each such row is reported once per run of the program, not at every archiving.
void Archive::badDate(const MessageRow& row) {
    if (reportedBadDates_.contains(row.cnp)) return;
    reportedBadDates_.insert(row.cnp);
    record("ID0521", {QStringLiteral("\""), row.c1.left(30), QStringLiteral("\"  "),
                      texts_.text(QStringLiteral("ID0210")), row.c3, QStringLiteral(" "),
                      texts_.text(QStringLiteral("ID0211")), row.c6});
}

void Archive::record(const char* textId, const QStringList& detail) {
    const QDateTime now = Clock::current();
    QStringList pieces{texts_.text(QStringLiteral("ID0520")), QStringLiteral(" "),
                       texts_.text(QLatin1String(textId)), QStringLiteral("  ")};
    pieces += detail;
    pieces += {QStringLiteral("  "),
               texts_.text(QStringLiteral("ID0062")),
               now.toString(QStringLiteral("yyyy-MM-dd")),
               QStringLiteral(" "),
               texts_.text(QStringLiteral("ID0063")),
               now.toString(QStringLiteral("hh:mm:ss"))};
    events_.Evenimente(translator_.GetWriting(pieces));
}
