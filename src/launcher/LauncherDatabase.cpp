#include "launcher/LauncherDatabase.h"

#include <QFileInfo>
#include <QSqlDatabase>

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

void LauncherDatabase::close() {
    if (!QSqlDatabase::contains(connectionName())) return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
}

bool LauncherDatabase::isOpen() const {
    return QSqlDatabase::database(connectionName(), false).isOpen();
}
