/*
 * Test fixture that puts messages into the live table and into archive files, then runs a report
 * over both. live() and archived() share insert(), which numbers the rows with key_. report() has
 * the gatherer collect the period first and then queries the gatherer's memory database with the
 * full filter. Rows must therefore be written before report() is called.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include "StoreRig.h"
#include "reports/ReportGatherer.h"
#include "reports/ReportQuery.h"
#include "store/ArchiveNames.h"
#include "store/Schema.h"

// Readable lists in failure messages.
inline void PrintTo(const QList<QString>& list, std::ostream* os) {
    *os << '[' << list.join(QStringLiteral(" | ")).toStdString() << ']';
}

struct Msg {
    QString date, time, phone, name, text;
    int state = 2;
    QString user = QStringLiteral("ana");
};

// Messages in the live table and in the archive files of a fresh folder, and
// the reports over them.
class Reports : public StoreRig {
protected:
    // The texts have to be loaded before any test body runs.
    void SetUp() override { loadTexts(); }

    void insert(QSqlDatabase db, const QString& table, const Msg& m) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO \"%1\" (C1, C2, C3, C4, C5, C6, C7, C7n, C8, CNP) "
                                 "VALUES (?, ?, ?, ?, '', ?, 'x', ?, ?, ?)")
                      .arg(table));
        // The order is that of the placeholders, not of Msg: user goes to C6, state to C7n and
        // text to C8. Incrementing key_ gives the rows the CNP values "1", "2" and so on, distinct
        // across live and archived rows.
        for (const QVariant& v : {QVariant(m.date), QVariant(m.time), QVariant(m.phone),
                                  QVariant(m.name), QVariant(m.user), QVariant(m.state),
                                  QVariant(m.text), QVariant(QString::number(++key_))})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec()) << q.lastQuery().toStdString();
    }
    void live(const Msg& m) { insert(home.db.db(), QStringLiteral("Messages"), m); }
    // Writes the row into its month's archive file and day table, as archiving does.
    void archived(const Msg& m) {
        // Both names are dereferenced unchecked, so the date must be a real day written as
        // yyyy-MM-dd. For 2012-10-05 the file is Year_2012/Octomber_2012.dbe and the table
        // SMS20121005.
        const QString file = home.paths.archiveDir + *archive_names::monthFile(m.date);
        QDir().mkpath(QFileInfo(file).path());
        const QString table = *archive_names::dayTable(m.date);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "arch");
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            // A second message of the same day meets an existing table, so the outcome is not
            // tested here; the insert below fails the test if the table is missing.
            QSqlQuery(db).exec(schema::createStatement(schema::messages(), table));
            insert(db, table, m);
            db.close();
        }
        // Frees the name "arch" for the next call, after the block above has destroyed the handle.
        QSqlDatabase::removeDatabase("arch");
    }

    ReportGatherer gatherer{home.paths.databaseFile(), home.paths.archiveDir,
                            QStringLiteral("MEMORY-test")};

    QList<ReportRow> report(const ReportFilter& f, bool restricted = false) {
        const ReportGatherer::Period p{
            f.startDate.toString("yyyy-MM-dd"), f.startTime.toString("hh:mm:ss"),
            f.endDate.toString("yyyy-MM-dd"), f.endTime.toString("hh:mm:ss")};
        // EXPECT is used because the fatal ASSERT macros work only in functions that return void.
        EXPECT_TRUE(gatherer.Culegedate(p)) << gatherer.error().toStdString();
        QString error;
        QList<ReportRow> rows = report_query::rows(gatherer.memory(), f, restricted, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return rows;
    }
    // Both ends are written as "2012-10-05 08:30:00" and split into the separate date and time
    // fields of the filter.
    static ReportFilter period(const char* from, const char* to, int report = 1) {
        ReportFilter f;
        f.report = report;
        const QDateTime a = QDateTime::fromString(from, "yyyy-MM-dd hh:mm:ss");
        const QDateTime b = QDateTime::fromString(to, "yyyy-MM-dd hh:mm:ss");
        f.startDate = a.date();
        f.startTime = a.time();
        f.endDate = b.date();
        f.endTime = b.time();
        return f;
    }
    static QStringList texts(const QList<ReportRow>& rows) {
        QStringList out;
        for (const ReportRow& r : rows) out << r.c8;
        return out;
    }

    int key_ = 0;
};
