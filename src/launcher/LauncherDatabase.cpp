/*
 * Keeps one named Qt SQL connection for the launcher, to a SQLite file or to a database server,
 * for reading only. No handle is stored in the object: the methods find the connection in Qt's
 * registry by name, so a reader needs just that name. Each open drops the earlier connection
 * first.
 */
#include "launcher/LauncherDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include "store/DatabaseAddress.h"
#include "store/SqlDialect.h"

LauncherDatabase::~LauncherDatabase() {
    close();
}

bool LauncherDatabase::open(const QString& file) {
    close();
    // Opening a missing file would create an empty database where the main
    // program expects to make its own.
    if (!QFileInfo(file).isFile()) return false;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName());
    db.setDatabaseName(file);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    return db.open();
}

bool LauncherDatabase::openServer(const QString& address) {
    close();
    QString problem;
    const std::optional<DatabaseAddress> a = DatabaseAddress::parse(address, &problem);
    if (!a || !QSqlDatabase::isDriverAvailable(QLatin1String(sql_dialect::kServerDriver)))
        return false;
    QSqlDatabase db =
        QSqlDatabase::addDatabase(QLatin1String(sql_dialect::kServerDriver), connectionName());
    db.setHostName(a->host);
    db.setPort(a->port);
    db.setUserName(a->user);
    db.setDatabaseName(a->name);
    db.setConnectOptions(a->options);
    // As with the file: the launcher only ever reads what the main program keeps.
    return db.open() &&
           QSqlQuery(db).exec(QStringLiteral("SET default_transaction_read_only = on"));
}

void LauncherDatabase::close() {
    // A failed open can leave its connection registered, so the test is for the name, not for an
    // open connection.
    if (!QSqlDatabase::contains(connectionName())) return;
    {
        // The handle lives in its own block because removeDatabase must find none in use; false
        // keeps the lookup from opening the connection.
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
}

bool LauncherDatabase::isOpen() const {
    return QSqlDatabase::database(connectionName(), false).isOpen();
}
