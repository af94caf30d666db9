/*
 * Gives a gathered report an order and serves its rows and groups by position. build() takes over
 * "Temporar", writes the sorted row ids into the order table and, for reports 2 and 3, sums up the
 * groups; rows() and groupAt() then only read those tables. build() works through the raw SQLite
 * handle while the reading and the final clean-up use the Qt connection, so the two phases must
 * not overlap. Positions are counted from 0 outside and from 1 in the order table.
 */
#include "reports/OrderedReport.h"

#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <atomic>

#include "reports/ReportColumns.h"

namespace {

// Several previews may be open at once on the same in-memory database.
QString uniqueSuffix() {
    // Atomic, so that objects made on different threads still get different numbers; the first one
    // owns ReportData1, ReportOrder1 and ReportGroups1.
    static std::atomic<int> next{0};
    return QString::number(++next);
}

// The type name is checked before the cast because the variant holds a driver-specific pointer;
// constData() points at that stored pointer, hence the extra dereference. A null result makes
// build() fail with a reason and interrupt() do nothing.
sqlite3* handleOf(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver()) return nullptr;
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

}  // namespace

OrderedReport::OrderedReport(QSqlDatabase memory, std::shared_ptr<void> owner)
    : owner_(std::move(owner)), memory_(std::move(memory)), handle_(handleOf(memory_)) {
    const QString n = uniqueSuffix();
    dataTable_ = QStringLiteral("ReportData") + n;
    orderTable_ = QStringLiteral("ReportOrder") + n;
    groupsTable_ = QStringLiteral("ReportGroups") + n;
}

OrderedReport::~OrderedReport() {
    drop();
}

// Uses the Qt connection, so it must not run while build() is still working. IF EXISTS lets it
// serve an object whose build() never ran or stopped halfway.
void OrderedReport::drop() {
    if (!memory_.isOpen()) return;
    QSqlQuery q(memory_);
    for (const QString* table : {&dataTable_, &orderTable_, &groupsTable_})
        q.exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(*table));
}

// The one call meant for another thread during build(): the running statement ends with an error
// instead of SQLITE_DONE, run() returns false and the chain in build() stops there.
void OrderedReport::interrupt() {
    if (handle_) sqlite3_interrupt(static_cast<sqlite3*>(handle_));
}

// One statement with its values; the first column of its first row, if asked.
bool OrderedReport::run(const QString& sql, const QVariantList& values, qint64* firstColumn) {
    // handle_ must not be null here; build() checks it before the first call.
    auto* db = static_cast<sqlite3*>(handle_);
    sqlite3_stmt* statement = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) !=
        SQLITE_OK)
        return false;
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        // Integers keep their type and everything else is bound as text. SQLite counts parameters
        // from 1, the list from 0.
        if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
            sqlite3_bind_int64(statement, i + 1, v.toLongLong());
        } else {
            const QByteArray utf8 = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone at the
            // end of this turn while the statement runs later.
            sqlite3_bind_text(statement, i + 1, utf8.constData(), int(utf8.size()),
                              SQLITE_TRANSIENT);
        }
    }
    int step = sqlite3_step(statement);
    // Read before stepping on, as the next step makes the current row's values unavailable.
    if (step == SQLITE_ROW && firstColumn) *firstColumn = sqlite3_column_int64(statement, 0);
    while (step == SQLITE_ROW) step = sqlite3_step(statement);
    sqlite3_finalize(statement);
    return step == SQLITE_DONE;
}

// Each call needs a freshly gathered "Temporar": the tables of an earlier build are dropped first,
// and without a new one to rename the build fails.
bool OrderedReport::build(const ReportFilter& filter, bool hideContacts, QString* error) {
    report_ = filter.report;
    hideContacts_ = hideContacts;
    count_ = 0;
    lastGroup_ = {};
    if (!handle_) {
        if (error) *error = QStringLiteral("the scratch database is not open");
        return false;
    }
    const report_query::Selection s = report_query::selection(filter);
    const bool grouped = report_ == 2 || report_ == 3;
    // For report 1 this key is not used; its order table gets NULL in grp.
    const QString key = report_ == 2 ? QStringLiteral("C3") : QStringLiteral("C6");
    // Goes through run() rather than the member drop(), which would touch the Qt connection from
    // the thread build() runs on.
    const auto drop = [this](const QString& table) {
        return run(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(table), {});
    };
    // The && chain stops at the first failure, so the error text read further down still belongs
    // to the statement that failed.
    bool ok =
        drop(dataTable_) && drop(orderTable_) && drop(groupsTable_) &&
        run(QStringLiteral("ALTER TABLE \"Temporar\" RENAME TO \"%1\"").arg(dataTable_), {}) &&
        // The row id is the position plus one: rows are numbered in the
        // order the sorted SELECT hands them over.
        run(QStringLiteral("CREATE TABLE \"%1\" (pos INTEGER PRIMARY KEY, src INTEGER, "
                           "grp)")
                .arg(orderTable_),
            {}) &&
        run(QStringLiteral("INSERT INTO \"%1\" (src, grp) SELECT rowid, %2 FROM \"%3\" "
                           "WHERE %4 ORDER BY %5")
                .arg(orderTable_, grouped ? key : QStringLiteral("NULL"), dataTable_, s.where,
                     report_query::order(report_)),
            s.values) &&
        run(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(orderTable_), {}, &count_);
    // A group whose rows have pos 4, 5 and 6 is stored as start 3, size 3. This describes one
    // unbroken run only if the report's order keeps equal keys together.
    if (ok && grouped) {
        // Without the phones the report by contact is one group, so the way it
        // splits never tells the numbers apart.
        const QString by =
            hideContacts && report_ == 2 ? QStringLiteral("NULL") : QStringLiteral("grp");
        ok = run(QStringLiteral("CREATE TABLE \"%1\" (start INTEGER PRIMARY KEY, size INTEGER)")
                     .arg(groupsTable_),
                 {}) &&
             run(QStringLiteral("INSERT INTO \"%1\" (start, size) SELECT MIN(pos) - 1, "
                                "COUNT(*) FROM \"%2\" GROUP BY %3")
                     .arg(groupsTable_, orderTable_, by),
                 {});
    }
    if (!ok) {
        if (error) *error = QString::fromUtf8(sqlite3_errmsg(static_cast<sqlite3*>(handle_)));
        // With a count of 0, rows() returns before it queries tables that may be half made.
        count_ = 0;
    }
    return ok;
}

// Takes a start counted from 0: first 50 and n 25 read pos 51 to 75. A range past the end is cut
// short, and a failed query gives an empty list.
QList<ReportRow> OrderedReport::rows(qint64 first, int n) const {
    QList<ReportRow> out;
    if (n <= 0 || first >= count_) return out;
    QSqlQuery q(memory_);
    q.setForwardOnly(true);
    QStringList columns;
    // Hidden columns are replaced by an empty text and not left out, so the others keep their
    // place in the result.
    for (const QString& c : report_columns::names())
        columns << (hideContacts_ && (c == QLatin1String("C3") || c == QLatin1String("C4"))
                        ? QStringLiteral("''")
                        : QStringLiteral("d.") + c);
    q.prepare(QStringLiteral("SELECT %1 FROM \"%2\" o JOIN \"%3\" d ON d.rowid = o.src "
                             "WHERE o.pos > ? AND o.pos <= ? ORDER BY o.pos")
                  .arg(columns.join(QStringLiteral(", ")), orderTable_, dataTable_));
    q.addBindValue(first);
    q.addBindValue(first + n);
    if (!q.exec()) return out;
    out.reserve(int(std::min<qint64>(n, count_ - first)));
    while (q.next()) {
        ReportRow r;
        // The indexes follow the order of report_columns::names(), so a change there must be made
        // here too: 7 is C7n and, with no C9 in the list, 9 is C10.
        r.c1 = q.value(0).toString();
        r.c2 = q.value(1).toString();
        r.c3 = q.value(2).toString();
        r.c4 = q.value(3).toString();
        r.c5 = q.value(4).toString();
        r.c6 = q.value(5).toString();
        r.c7 = q.value(6).toString();
        r.c7n = q.value(7).toInt();
        r.c8 = q.value(8).toString();
        r.c10 = q.value(9).toString();
        r.c11 = q.value(10).toString();
        r.c12 = q.value(11).toInt();
        out << r;
    }
    return out;
}

// Groups follow each other without gaps, so the nearest start at or below pos names the right one:
// with starts 0, 3 and 7, position 5 belongs to 3. Report 1 has no groups table, so the query
// fails and the row counts as a group of its own.
ReportRowSource::Group OrderedReport::groupAt(qint64 pos) const {
    if (lastGroup_.contains(pos)) return lastGroup_;
    QSqlQuery q(memory_);
    q.prepare(QStringLiteral("SELECT start, size FROM \"%1\" WHERE start <= ? ORDER BY start "
                             "DESC LIMIT 1")
                  .arg(groupsTable_));
    q.addBindValue(pos);
    if (!q.exec() || !q.next()) return {pos, 1};
    lastGroup_ = {q.value(0).toLongLong(), q.value(1).toLongLong()};
    return lastGroup_;
}
