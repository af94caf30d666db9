#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

#include "reports/ReportFilter.h"
#include "reports/ReportRowSource.h"

// The rows of a report in the report's order, read by position: the gathered
// rows stay where they are, and an index table whose row id is the position
// names each one's row. Any page of the report is then one range read,
// however long the report, and ordering sorts only the keys, not whole rows.
// The groups of reports 2 and 3 are counted once, by one GROUP BY, into a
// third table keyed by each group's first position.
//
// Built from "Temporar" right after the gathering, which it takes over under
// a name of its own, so the next gathering starts afresh while this report is
// still on screen. A "Restricted" user's rows are read without phone and name,
// so no output made from them can show them. The tables are dropped with the
// object.
//
// Ordering a million rows takes a couple of seconds, so build() may run on a
// worker thread: it goes to SQLite directly, never through the Qt connection,
// and the connection must not be used by anything else until it returns.
class OrderedReport : public ReportRowSource {
public:
    // owner, when given, is kept alive as long as the rows are read: whatever
    // holds the in-memory database open.
    explicit OrderedReport(QSqlDatabase memory, std::shared_ptr<void> owner = {});
    ~OrderedReport() override;
    OrderedReport(const OrderedReport&) = delete;
    OrderedReport& operator=(const OrderedReport&) = delete;

    // Selects the filter's rows of "Temporar" in the report's order. False with
    // a reason when the database refuses.
    bool build(const ReportFilter& filter, bool hideContacts, QString* error = nullptr);
    // Makes a build() running on another thread stop soon and fail.
    void interrupt();

    int report() const override { return report_; }
    qint64 count() const override { return count_; }
    QList<ReportRow> rows(qint64 first, int n) const override;
    Group groupAt(qint64 pos) const override;

private:
    void drop();
    bool run(const QString& sql, const QVariantList& values, qint64* firstColumn = nullptr);

    std::shared_ptr<void> owner_;  // outlives memory_, which is destroyed first
    QSqlDatabase memory_;
    void* handle_ = nullptr;  // the connection's sqlite3, for build()
    // Names the program makes, never outside text.
    QString dataTable_, orderTable_, groupsTable_;
    bool hideContacts_ = false;
    int report_ = 1;
    qint64 count_ = 0;
    mutable Group lastGroup_;  // pages ask about neighbouring rows one after another
};
