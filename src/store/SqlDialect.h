#pragma once

#include <QSqlDatabase>
#include <QString>

#include "store/Schema.h"

// The few places where the embedded SQLite files and a shared PostgreSQL
// server need different SQL. Every other statement of the program is written
// once for both:
// - names are written without quotes, so that the server folds them to lower
//   case as it creates them and as it reads them;
// - the row number SQLite keeps for every table as "rowid" is a column of that
//   name on the server, so "ORDER BY rowid" and "WHERE rowid = ?" hold on both;
// - yes/no columns are integers 0 and 1 on both, as SQLite stores them.
namespace sql_dialect {

inline constexpr const char* kServerDriver = "QPSQL";

bool onServer(const QSqlDatabase& db);

QString columnType(const QSqlDatabase& db, const schema::Column& column);

// The column definition that gives the server's tables a "rowid"; empty on SQLite.
QString rowNumberColumn(const QSqlDatabase& db);

// A table name as it is stored: the server keeps unquoted names in lower case.
QString storedName(const QSqlDatabase& db, const QString& name);

// Whether the table exists (on the server: in the connection's current schema).
bool tableExists(const QSqlDatabase& db, const QString& name);

}  // namespace sql_dialect
