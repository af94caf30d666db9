#include "reports/OrderedReport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <atomic>

#include "reports/ReportColumns.h"

namespace {

// Several previews may be open at once on the same in-memory database.
QString uniqueSuffix() {
    static std::atomic<int> next{0};
    return QString::number(++next);
}

bool failed(QSqlQuery& q, QString* error) {
    if (error) *error = q.lastError().text();
    return false;
}

}  // namespace

OrderedReport::OrderedReport(QSqlDatabase memory) : memory_(std::move(memory)) {
    const QString n = uniqueSuffix();
    rowsTable_ = QStringLiteral("ReportRows") + n;
    groupsTable_ = QStringLiteral("ReportGroups") + n;
}

OrderedReport::~OrderedReport() {
    drop();
}

void OrderedReport::drop() {
    if (!memory_.isOpen()) return;
    QSqlQuery q(memory_);
    q.exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(rowsTable_));
    q.exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(groupsTable_));
}

bool OrderedReport::build(const ReportFilter& filter, bool hideContacts, QString* error) {
    drop();
    report_ = filter.report;
    count_ = 0;
    lastGroup_ = {};
    const QStringList& names = report_columns::names();
    const QString columns = names.join(QStringLiteral(", "));
    QStringList picked = names;
    if (hideContacts) {
        picked[names.indexOf(QStringLiteral("C3"))] = QStringLiteral("''");
        picked[names.indexOf(QStringLiteral("C4"))] = QStringLiteral("''");
    }
    QSqlQuery q(memory_);
    // The row id is the position plus one: rows are numbered in the order the
    // sorted SELECT hands them over.
    if (!q.exec(QStringLiteral("CREATE TABLE \"%1\" (pos INTEGER PRIMARY KEY, %2)")
                    .arg(rowsTable_, columns)))
        return failed(q, error);
    const report_query::Selection s = report_query::selection(filter);
    q.prepare(QStringLiteral("INSERT INTO \"%1\" (%2) SELECT %3 FROM \"Temporar\" WHERE %4 "
                             "ORDER BY %5")
                  .arg(rowsTable_, columns, picked.join(QStringLiteral(", ")), s.where,
                       report_query::order(report_)));
    for (const QVariant& v : s.values) q.addBindValue(v);
    if (!q.exec()) return failed(q, error);
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM \"%1\"").arg(rowsTable_)) || !q.next())
        return failed(q, error);
    count_ = q.value(0).toLongLong();
    if (report_ == 2 || report_ == 3) {
        // Grouped on what was stored, so a hidden phone makes one group and
        // never tells the numbers apart by the way it splits the report.
        const QString key = report_ == 2 ? QStringLiteral("C3") : QStringLiteral("C6");
        if (!q.exec(QStringLiteral("CREATE TABLE \"%1\" (start INTEGER PRIMARY KEY, size INTEGER)")
                        .arg(groupsTable_)) ||
            !q.exec(QStringLiteral("INSERT INTO \"%1\" (start, size) SELECT MIN(pos) - 1, "
                                   "COUNT(*) FROM \"%2\" GROUP BY %3")
                        .arg(groupsTable_, rowsTable_, key)))
            return failed(q, error);
    }
    return true;
}

QList<ReportRow> OrderedReport::rows(qint64 first, int n) const {
    QList<ReportRow> out;
    if (n <= 0 || first >= count_) return out;
    QSqlQuery q(memory_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM \"%2\" WHERE pos > ? AND pos <= ? ORDER BY pos")
                  .arg(report_columns::names().join(QStringLiteral(", ")), rowsTable_));
    q.addBindValue(first);
    q.addBindValue(first + n);
    if (!q.exec()) return out;
    out.reserve(int(std::min<qint64>(n, count_ - first)));
    while (q.next()) {
        ReportRow r;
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
