#include "store/SqlDialect.h"

#include <QSqlDriver>
#include <QSqlQuery>

namespace sql_dialect {

bool onServer(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String(kServerDriver);
}

QString columnType(const QSqlDatabase& db, const schema::Column& column) {
    using Kind = schema::Type;
    const int width = column.width;
    const bool server = onServer(db);
    switch (column.type) {
        case Kind::Text:
            // SQLite never holds a text to its width; the server would refuse
            // the whole row, and a message must not be lost over a long note.
            return server ? QStringLiteral("TEXT") : QStringLiteral("VARCHAR(%1)").arg(width);
        case Kind::Integer:
            return QStringLiteral("INTEGER");
        case Kind::Float:
            return server ? QStringLiteral("DOUBLE PRECISION") : QStringLiteral("REAL");
        case Kind::Boolean:
            // The program reads and writes these as 0 and 1; the server's
            // BOOLEAN would refuse both.
            return server ? QStringLiteral("INTEGER") : QStringLiteral("BOOLEAN");
        case Kind::Memo:
        case Kind::Date:
        case Kind::Time:
        case Kind::DateTime:
            // Dates and times are compared as text everywhere; a DATE column
            // would get numeric affinity in SQLite and could turn them into numbers.
            return QStringLiteral("TEXT");
    }
    return QStringLiteral("TEXT");
}

QString rowNumberColumn(const QSqlDatabase& db) {
    return onServer(db) ? QStringLiteral("rowid BIGINT GENERATED ALWAYS AS IDENTITY") : QString();
}

QString storedName(const QSqlDatabase& db, const QString& name) {
    return onServer(db) ? name.toLower() : name;
}

bool tableExists(const QSqlDatabase& db, const QString& name) {
    QSqlQuery q(db);
    if (onServer(db)) {
        q.prepare(
            QStringLiteral("SELECT 1 FROM information_schema.tables "
                           "WHERE table_schema = current_schema() AND table_name = ?"));
        q.addBindValue(name.toLower());
    } else {
        q.prepare(QStringLiteral(
            "SELECT 1 FROM sqlite_master WHERE type = 'table' AND lower(name) = lower(?)"));
        q.addBindValue(name);
    }
    return q.exec() && q.next();
}

}  // namespace sql_dialect
