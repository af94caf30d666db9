#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

// Makes the commit of any transaction that inserted (or, with event
// "UPDATE", updated) a row of the table matching the condition fail, as a constraint checked only
// at commit does. Unlike a full disk, such a failed commit leaves its transaction open: the hardest
// case for the writer that asked for it.
inline void refuseCommitsWhen(QSqlDatabase& db, const QString& table, const QString& condition,
                              const QString& event = QStringLiteral("INSERT")) {
    const QString statements[] = {
        QStringLiteral("PRAGMA foreign_keys = ON"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Owner (id INTEGER PRIMARY KEY)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS Pledge (owner INTEGER REFERENCES Owner (id) "
                       "DEFERRABLE INITIALLY DEFERRED)"),
        QStringLiteral("CREATE TRIGGER refuse_%1 AFTER %3 ON %1 WHEN %2 "
                       "BEGIN INSERT INTO Pledge VALUES (1); END")
            .arg(table, condition, event)};
    for (const QString& sql : statements) {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    }
}

inline void stopRefusingCommits(QSqlDatabase& db, const QString& table) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("DROP TRIGGER refuse_%1").arg(table)))
        << q.lastError().text().toStdString();
}

// After a failed write the connection is as good as before: a plain write
// works and a transaction can begin and commit, so no transaction was left
// open to swallow the next writer's rows.
inline void expectConnectionUsable(QSqlDatabase& db) {
    QSqlQuery plain(db);
    EXPECT_TRUE(plain.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS Probe (x TEXT)")))
        << plain.lastError().text().toStdString();
    EXPECT_TRUE(plain.exec(QStringLiteral("DELETE FROM Probe")))
        << plain.lastError().text().toStdString();
    ASSERT_TRUE(db.transaction()) << db.lastError().text().toStdString();
    EXPECT_TRUE(QSqlQuery(db).exec(QStringLiteral("INSERT INTO Probe VALUES ('y')")));
    EXPECT_TRUE(db.commit()) << db.lastError().text().toStdString();
    // Another connection to the same file sees the row: it was committed.
    const QString name = QStringLiteral("probe-reader");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        other.setDatabaseName(db.databaseName());
        ASSERT_TRUE(other.open());
        QSqlQuery count(other);
        ASSERT_TRUE(count.exec(QStringLiteral("SELECT COUNT(*) FROM Probe")) && count.next());
        EXPECT_EQ(count.value(0).toInt(), 1);
        other.close();
    }
    QSqlDatabase::removeDatabase(name);
}
