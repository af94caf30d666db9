#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The files of the watched folder whose text is already in the file buffer
// but which are not yet archived and deleted. A file is marked in the same
// commit that puts its text in the buffer and unmarked once it is deleted,
// so that a stop in between is finished by the next pass, never queued twice.
class FilesTaken {
public:
    explicit FilesTaken(QSqlDatabase db) : db_(std::move(db)) {}

    static constexpr const char* kTable = "FilesTaken";

    // The identity recorded for a name, empty when the name is not marked.
    QString identityOf(const QString& name);
    // Inside the caller's transaction: the name is marked as taken with this identity.
    bool mark(const QString& name, const QString& identity);
    bool unmark(const QString& name);
    bool unmark(const QStringList& names);
    // Marks of names that are no longer in the folder (deleted, but the stop
    // came before the mark was removed) are dropped.
    void forgetAllBut(const QStringList& present);

private:
    bool ensureTable();
    QSqlDatabase db_;
    bool ready_ = false;
};
