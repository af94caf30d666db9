#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "store/Schema.h"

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
    void close();

    bool isOpen() const { return db_.isOpen(); }
    QSqlDatabase& db() { return db_; }
    const QString& file() const { return file_; }
    const QString& connectionName() const { return connection_; }

    // Creates the folder and any missing parents up to it, each for the
    // program's user only; an existing folder of ours is tightened the same way.
    static bool makePrivateFolder(const QString& folder);

private:
    Result fail(const QString& what);

    QSqlDatabase db_;
    QString file_;
    QString connection_;
};
