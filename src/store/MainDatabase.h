#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "store/DatabaseAddress.h"
#include "store/Schema.h"

struct AppPaths;

// The main database file "MainDatabase.dbe". Opening it checks, before
// anything is written, that the folder and the file can be used, so that a
// wrong file is reported and left exactly as it was.
class MainDatabase {
public:
    static constexpr const char* kConnection = "SMSDatabase";

    struct Result {
        bool ok = false;
        QString error;  // what is wrong and where, for the user
    };

    MainDatabase() = default;
    ~MainDatabase();
    MainDatabase(const MainDatabase&) = delete;
    MainDatabase& operator=(const MainDatabase&) = delete;

    // Creates the data folder and the file when they are missing, switches the
    // file to WAL (so the launcher can read while the program writes) and
    // creates every missing table of the main database. The folder is kept at
    // mode 0700 and the file with its -wal and -shm at 0600, whatever the umask;
    // an older installation's are tightened when they are the program user's.
    Result open(const QString& file, const QString& connectionName = kConnection);
    // Another private database file of the program (an archive month), opened
    // and checked the same way, with only the given tables created.
    Result open(const QString& file, const QString& connectionName,
                const QList<schema::Table>& tables);
    // The main database of an installation: the PostgreSQL database that
    // VELMORA_DATABASE names, or else the file in the data folder.
    Result openMain(const AppPaths& paths, const QString& connectionName = kConnection);
    // A database on a PostgreSQL server, with every missing table of the main
    // database created in it. The server must be reachable: nothing is made
    // in its place.
    Result openServer(const DatabaseAddress& address, const QString& connectionName = kConnection);
    // Another connection to the same server database as `main`, working in the
    // schema given (made when missing) instead of the usual one.
    Result openSchema(const QSqlDatabase& main, const QString& schema,
                      const QString& connectionName);
    void close();

    bool onServer() const;

    bool isOpen() const { return db_.isOpen(); }
    QSqlDatabase& db() { return db_; }
    const QString& file() const { return file_; }
    const QString& connectionName() const { return connection_; }

    // Creates the folder and any missing parents up to it, each for the
    // program's user only; an existing folder of ours is tightened the same way.
    static bool makePrivateFolder(const QString& folder);

private:
    Result fail(const QString& what);
    Result createTables(const QList<schema::Table>& tables, const QString& where);

    QSqlDatabase db_;
    QString file_;
    QString connection_;
};
