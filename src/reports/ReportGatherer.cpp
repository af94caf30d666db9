#include "reports/ReportGatherer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "reports/ReportColumns.h"
#include "store/ArchiveNames.h"

namespace {

constexpr const char* kDateForm = "yyyy-MM-dd";
constexpr const char* kTimeForm = "hh:mm:ss";

// The rows of the period, on a row's date C1 and time C2, all compared as
// text as everywhere else in the program. The values are bound in the order
// of periodValues().
QString periodCondition(const ReportGatherer::Period& p) {
    if (p.startDate == p.endDate) return QStringLiteral("(C1 = ? AND C2 >= ? AND C2 <= ?)");
    return QStringLiteral("((C1 = ? AND C2 >= ?) OR (C1 = ? AND C2 <= ?) OR (C1 > ? AND C1 < ?))");
}

void bindPeriod(QSqlQuery& q, const ReportGatherer::Period& p) {
    if (p.startDate == p.endDate) {
        for (const QString& v : {p.startDate, p.startTime, p.endTime}) q.addBindValue(v);
        return;
    }
    for (const QString& v :
         {p.startDate, p.startTime, p.endDate, p.endTime, p.startDate, p.endDate})
        q.addBindValue(v);
}

}  // namespace

ReportGatherer::Period ReportGatherer::periodOf(const QString& startDate, const QString& startTime,
                                                const QString& endDate, const QString& endTime,
                                                const QDateTime& now) {
    const auto date = [&](const QString& text) {
        return archive_names::parseDate(text) ? text : now.date().toString(kDateForm);
    };
    const auto time = [&](const QString& text) {
        const QTime t = QTime::fromString(text, kTimeForm);
        return t.isValid() && text.size() == 8 ? text : now.time().toString(kTimeForm);
    };
    return {date(startDate), time(startTime), date(endDate), time(endTime)};
}

ReportGatherer::ReportGatherer(QString mainDatabaseFile, QString archiveDir,
                               QString memoryConnection)
    : mainFile_(std::move(mainDatabaseFile)),
      archiveDir_(std::move(archiveDir)),
      connection_(std::move(memoryConnection)) {
    if (!archiveDir_.endsWith(QLatin1Char('/'))) archiveDir_ += QLatin1Char('/');
}

ReportGatherer::~ReportGatherer() {
    if (memory_.isValid()) {
        detach();
        memory_.close();
        memory_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection_);
    }
}

bool ReportGatherer::fail(const QString& what, const QString& why) {
    error_ = what + QStringLiteral(": ") + why;
    return false;
}

bool ReportGatherer::begin(const Period& period) {
    error_.clear();
    done_ = daysRead_ = 0;
    period_ = period;
    from_ = *archive_names::parseDate(period.startDate);
    to_ = *archive_names::parseDate(period.endDate);
    // An end before the start scans no archive day at all.
    total_ = 1 + int(std::max<qint64>(0, from_.daysTo(to_) + 1));
    if (!memory_.isValid()) {
        memory_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        memory_.setDatabaseName(QStringLiteral(":memory:"));
    }
    if (!memory_.isOpen() && !memory_.open())
        return fail(QStringLiteral("scratch database"), memory_.lastError().text());
    detach();
    QSqlQuery q(memory_);
    if (!q.exec(QStringLiteral("DROP TABLE IF EXISTS \"Temporar\"")) ||
        !q.exec(report_columns::createTemporar()))
        return fail(QStringLiteral("Temporar"), q.lastError().text());
    return true;
}

bool ReportGatherer::step() {
    if (failed() || done_ >= total_) return false;
    const bool ok = done_ == 0 ? copyLive() : copyDay(from_.addDays(done_ - 1));
    ++done_;
    if (!ok) return false;
    if (done_ >= total_) detach();
    return done_ < total_;
}

bool ReportGatherer::Culegedate(const Period& period) {
    if (!begin(period)) return false;
    while (step()) {
    }
    return !failed();
}

// Whole tables are copied inside the database engine: an attached file is
// read with one statement per day instead of row by row through the program,
// which is what keeps a month of a busy gateway within seconds.
bool ReportGatherer::attach(const QString& file) {
    if (attached_ == file) return true;
    detach();
    QSqlQuery q(memory_);
    q.prepare(QStringLiteral("ATTACH DATABASE ? AS src"));
    q.addBindValue(file);
    if (!q.exec()) return fail(file, q.lastError().text());
    attached_ = file;
    return true;
}

void ReportGatherer::detach() {
    if (attached_.isEmpty()) return;
    QSqlQuery q(memory_);
    q.exec(QStringLiteral("DETACH DATABASE src"));
    attached_.clear();
}

bool ReportGatherer::copyLive() {
    // A folder without a database yet has no live rows.
    if (!QFileInfo::exists(mainFile_)) return true;
    if (!attach(mainFile_)) return false;
    QSqlQuery q(memory_);
    q.prepare(report_columns::copyStatement(QStringLiteral("Messages"), periodCondition(period_)));
    bindPeriod(q, period_);
    if (!q.exec()) return fail(mainFile_, q.lastError().text());
    return true;
}

bool ReportGatherer::copyDay(const QDate& day) {
    const QString date = day.toString(kDateForm);
    const std::optional<QString> file = archive_names::monthFile(date);
    const std::optional<QString> table = archive_names::dayTable(date);
    if (!file || !table) return true;
    const QString path = archiveDir_ + *file;
    // Attaching would create a missing file: a month without archive is skipped.
    if (!QFileInfo(path).isFile()) return true;
    if (!attach(path)) {
        // An unreadable month is skipped like a missing one.
        error_.clear();
        return true;
    }
    QSqlQuery exists(memory_);
    exists.prepare(
        QStringLiteral("SELECT 1 FROM src.sqlite_master WHERE type = 'table' AND name = ?"));
    exists.addBindValue(*table);
    if (!exists.exec() || !exists.next()) return true;
    QSqlQuery q(memory_);
    q.prepare(report_columns::copyStatement(*table, periodCondition(period_)));
    bindPeriod(q, period_);
    if (!q.exec()) return fail(path, q.lastError().text());
    ++daysRead_;
    return true;
}

void ReportGatherer::finish() {
    if (!memory_.isOpen()) return;
    detach();
    QSqlQuery q(memory_);
    q.exec(QStringLiteral("DROP TABLE IF EXISTS \"Temporar\""));
}
