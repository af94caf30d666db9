#include "store/MainDatabase.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "store/Schema.h"

namespace {

bool writable(const QString& path) {
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

// A zero-length file is an empty SQLite database; anything else must carry
// SQLite's header or it is somebody's other file.
bool looksLikeSqlite(const QString& path, QString* why) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("it cannot be read (%1)").arg(f.errorString());
        return false;
    }
    if (f.size() == 0) return true;
    static const QByteArray header("SQLite format 3\0", 16);
    if (f.read(16) != header) {
        *why = QStringLiteral("it is not a database file");
        return false;
    }
    return true;
}

}  // namespace

MainDatabase::~MainDatabase() {
    close();
}

MainDatabase::Result MainDatabase::fail(const QString& what) {
    close();
    return {false, what};
}

MainDatabase::Result MainDatabase::open(const QString& file, const QString& connectionName) {
    close();
    file_ = QFileInfo(file).absoluteFilePath();
    connection_ = connectionName;
    const QFileInfo info(file_);
    const QString folder = info.absolutePath();

    if (!QDir().mkpath(folder))
        return fail(
            QStringLiteral("The data folder %1 does not exist and cannot be created.").arg(folder));
    if (info.exists()) {
        QString why;
        if (!info.isFile())
            return fail(QStringLiteral("The database %1 is not a file.").arg(file_));
        if (!looksLikeSqlite(file_, &why))
            return fail(QStringLiteral("The database %1 cannot be used: %2. The file was left "
                                       "untouched; move it away or restore a backup.")
                            .arg(file_, why));
        if (!writable(file_))
            return fail(QStringLiteral("The database %1 is read-only. Give the program write "
                                       "access to it.")
                            .arg(file_));
    }
    // SQLite keeps its write-ahead log beside the file, so the folder must be writable too.
    if (!writable(folder))
        return fail(QStringLiteral("The data folder %1 is read-only. Give the program write "
                                   "access to it.")
                        .arg(folder));

    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(file_);
    db_.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db_.open())
        return fail(QStringLiteral("The database %1 cannot be opened: %2")
                        .arg(file_, db_.lastError().text()));

    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next())
        return fail(
            QStringLiteral("The database %1 cannot be used: %2").arg(file_, q.lastError().text()));
    q.finish();

    QString error;
    bool ok = db_.transaction();
    for (const schema::Table& t : schema::mainTables()) {
        if (!ok) break;
        ok = schema::ensureTable(db_, t, &error);
    }
    if (ok) ok = db_.commit();
    if (!ok) {
        if (error.isEmpty()) error = db_.lastError().text();
        db_.rollback();
        return fail(QStringLiteral("The database %1 cannot be written (is the disk full?): %2")
                        .arg(file_, error));
    }
    return {true, {}};
}

void MainDatabase::close() {
    if (connection_.isEmpty()) return;
    if (db_.isValid()) db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}
