#pragma once

#include <QSqlDatabase>
#include <QString>

// One engine per workstation on a shared PostgreSQL database: two engines of
// one workstation would poll the same modems and listen on the same ports
// under the same name. The lock is a session advisory lock of the server,
// keyed by the workstation's name within the database and held on the
// engine's own connection; the server lets it go when that connection ends,
// so a crashed or killed engine leaves nothing behind. (On the SQLite files
// the lock on the data folder does this.)
class ServerEngineLock {
public:
    enum class Result { Taken, HeldElsewhere, Failed };

    // Takes the lock without waiting, on the connection that stays open for
    // the engine's whole run.
    Result take(const QSqlDatabase& db, const QString& workstation, const QString& shownDatabase);
    // Why take() did not return Taken, in a sentence for standard error.
    const QString& problem() const { return problem_; }

private:
    QString problem_;
};
