#include "store/MainDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <cerrno>
#include <cstring>

#include "core/AppPaths.h"
#include "store/Schema.h"
#include "store/SqlDialect.h"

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

// The database holds phone numbers, texts and password hashes: its folder and
// files are for the program's own user only.
constexpr mode_t kFolderMode = S_IRWXU;
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;

// Creates the folder (and its parents) with the folder mode for the last part.
bool makeFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) return true;
    if (!QDir().mkpath(QFileInfo(folder).absolutePath())) return false;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), kFolderMode) == 0) return true;
    return errno == EEXIST && QFileInfo(folder).isDir();
}

// Takes group and other access away from a folder or file of ours left open to
// them by an older version or a loose umask. Someone else's is left alone, as is
// a link standing for one of the files. The folder is done first: once it is
// closed to others, nobody else can swap a file in it between look and change.
void tighten(const QString& path, mode_t mode, bool followLink) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if ((followLink ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0) return;
    if (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return;
    if ((st.st_mode & 07777 & ~mode) != 0) ::chmod(name.constData(), st.st_mode & mode);
}

// A new database file is made here, empty, with the file mode: SQLite gives
// its -wal and -shm files the mode of the database file. Returns 0 or errno.
int createPrivateFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0) return errno == EEXIST ? 0 : errno;
    ::close(fd);
    return 0;
}

}  // namespace

MainDatabase::~MainDatabase() {
    close();
}

MainDatabase::Result MainDatabase::fail(const QString& what) {
    close();
    return {false, what};
}

bool MainDatabase::makePrivateFolder(const QString& folder) {
    const QString parent = QFileInfo(folder).absolutePath();
    const bool isNew = !QFileInfo(folder).isDir();
    if (isNew && parent != QFileInfo(folder).absoluteFilePath() && !QFileInfo(parent).isDir() &&
        !makePrivateFolder(parent))
        return false;
    if (!makeFolder(folder)) return false;
    tighten(folder, kFolderMode, true);
    // A new folder's entry is made durable in its parent before anything that
    // relies on it (rows leaving the main database) is committed.
    if (isNew) {
        const int fd =
            ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return true;
}

MainDatabase::Result MainDatabase::open(const QString& file, const QString& connectionName) {
    return open(file, connectionName, schema::mainTables());
}

MainDatabase::Result MainDatabase::open(const QString& file, const QString& connectionName,
                                        const QList<schema::Table>& tables) {
    close();
    file_ = QFileInfo(file).absoluteFilePath();
    connection_ = connectionName;
    const QFileInfo info(file_);
    const QString folder = info.absolutePath();

    if (!makeFolder(folder))
        return fail(
            QStringLiteral("The folder %1 does not exist and cannot be created.").arg(folder));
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
        return fail(QStringLiteral("The folder %1 is read-only. Give the program write "
                                   "access to it.")
                        .arg(folder));

    tighten(folder, kFolderMode, true);
    if (info.exists()) {
        for (const char* suffix : {"", "-wal", "-shm"})
            tighten(file_ + QLatin1String(suffix), kFileMode, false);
    } else if (const int err = createPrivateFile(file_); err != 0) {
        return fail(QStringLiteral("The database %1 cannot be created (is the disk full?): %2")
                        .arg(file_, QString::fromLocal8Bit(std::strerror(err))));
    }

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

    return createTables(tables, file_);
}

MainDatabase::Result MainDatabase::createTables(const QList<schema::Table>& tables,
                                                const QString& where) {
    QString error;
    bool ok = db_.transaction();
    for (const schema::Table& t : tables) {
        if (!ok) break;
        ok = schema::ensureTable(db_, t, &error);
    }
    if (ok) ok = db_.commit();
    if (!ok) {
        if (error.isEmpty()) error = db_.lastError().text();
        db_.rollback();
        return fail(QStringLiteral("The database %1 cannot be written (is the disk full?): %2")
                        .arg(where, error));
    }
    return {true, {}};
}

MainDatabase::Result MainDatabase::openMain(const AppPaths& paths, const QString& connectionName) {
    if (paths.database.isEmpty()) return open(paths.databaseFile(), connectionName);
    QString problem;
    const std::optional<DatabaseAddress> address = DatabaseAddress::parse(paths.database, &problem);
    if (!address) return {false, problem};
    return openServer(*address, connectionName);
}

MainDatabase::Result MainDatabase::openServer(const DatabaseAddress& address,
                                              const QString& connectionName) {
    close();
    connection_ = connectionName;
    file_ = address.shown();
    if (!QSqlDatabase::isDriverAvailable(QLatin1String(sql_dialect::kServerDriver)))
        return fail(QStringLiteral("The database %1 cannot be opened: the Qt PostgreSQL driver "
                                   "is not installed (Debian: libqt6sql6-psql).")
                        .arg(file_));
    db_ = QSqlDatabase::addDatabase(QLatin1String(sql_dialect::kServerDriver), connection_);
    db_.setHostName(address.host);
    db_.setPort(address.port);
    db_.setUserName(address.user);
    db_.setDatabaseName(address.name);
    db_.setConnectOptions(address.options);
    if (!db_.open())
        return fail(QStringLiteral("The database %1 cannot be opened: %2")
                        .arg(file_, db_.lastError().text().trimmed()));
    return createTables(schema::mainTables(), file_);
}

MainDatabase::Result MainDatabase::openSchema(const QSqlDatabase& main, const QString& schema,
                                              const QString& connectionName) {
    close();
    connection_ = connectionName;
    file_ = main.databaseName() + QLatin1Char('/') + schema;
    db_ = QSqlDatabase::cloneDatabase(main, connection_);
    if (!db_.open())
        return fail(QStringLiteral("The database %1 cannot be opened: %2")
                        .arg(file_, db_.lastError().text().trimmed()));
    // The schema's name is made by the program from a date, never typed in.
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(schema)) ||
        !q.exec(QStringLiteral("SET search_path TO %1").arg(schema)))
        return fail(QStringLiteral("The database %1 cannot be written: %2")
                        .arg(file_, q.lastError().text().trimmed()));
    return {true, {}};
}

bool MainDatabase::onServer() const {
    return sql_dialect::onServer(db_);
}

void MainDatabase::close() {
    if (connection_.isEmpty()) return;
    if (db_.isValid()) db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}
