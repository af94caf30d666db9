#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>

// Gathers the messages of a period into the scratch table "Temporar" of an
// in-memory database: first from the live table, then from the archive day
// tables of every day of the period. The work is cut into steps (the live
// table, then one day each), so that a window can run one step per turn of
// its event loop, show the progress and stop between steps.
//
// A missing archive month file or day table is skipped; a file is never
// created by reading it. Dates and times reach the queries as parameters, and
// the only names put into SQL text are day tables built from real dates.
class ReportGatherer {
public:
    struct Period {
        QString startDate, startTime, endDate, endTime;  // "yyyy-MM-dd", "hh:mm:ss"
    };
    // A date that cannot be read becomes today's, a time that cannot be read
    // the time now.
    static Period periodOf(const QString& startDate, const QString& startTime,
                           const QString& endDate, const QString& endTime, const QDateTime& now);

    ReportGatherer(QString mainDatabaseFile, QString archiveDir,
                   QString memoryConnection = QStringLiteral("MEMORY"));
    ~ReportGatherer();
    ReportGatherer(const ReportGatherer&) = delete;
    ReportGatherer& operator=(const ReportGatherer&) = delete;

    // Re-creates "Temporar" empty and plans the steps. False (with error())
    // when the scratch database cannot be made.
    bool begin(const Period& period);
    // Runs the next step; false once every step has run or a step failed.
    bool step();
    int stepsDone() const { return done_; }
    int stepsTotal() const { return total_; }
    bool failed() const { return !error_.isEmpty(); }
    const QString& error() const { return error_; }
    // begin() and every step at once, for the terminal; false on a failure.
    bool Culegedate(const Period& period);

    // Archive days actually read (their month file and day table existed).
    int daysRead() const { return daysRead_; }
    QSqlDatabase& memory() { return memory_; }
    // Drops "Temporar" once its report is done.
    void finish();

private:
    bool copyLive();
    bool copyDay(const QDate& day);
    bool attach(const QString& file);
    void detach();
    bool fail(const QString& what, const QString& why);

    QString mainFile_;
    QString archiveDir_;  // ends with '/'
    QString connection_;
    QSqlDatabase memory_;
    Period period_;
    QDate from_, to_;
    int done_ = 0, total_ = 0, daysRead_ = 0;
    QString attached_;  // the file attached as "src", if any
    QString error_;
};
