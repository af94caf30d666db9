#pragma once

#include <QSqlDatabase>
#include <functional>

struct sqlite3;

// Watches the transactions of one SQLite connection: whether one is open now,
// and when one has ended. `committed` runs once a commit is on disk (never for
// a commit that then failed), inside the commit, so that whoever committed
// returns only after it has run; the database can be read from it. `rolledBack`
// runs when a whole transaction is undone, by a rollback or by a failure; a
// rollback to a savepoint inside it does not count.
//
// The engines open their transactions on the connection directly, so this is
// learnt from the database engine itself. Only SQLite says so: with another
// driver no transaction is ever seen open.
class TransactionWatch {
public:
    explicit TransactionWatch(QSqlDatabase db);
    ~TransactionWatch();
    TransactionWatch(const TransactionWatch&) = delete;
    TransactionWatch& operator=(const TransactionWatch&) = delete;

    bool inTransaction();

    std::function<void()> committed;
    std::function<void()> rolledBack;

private:
    sqlite3* handle() const;
    // Follows the connection to its current handle (it changes when it is reopened).
    void attach();
    void detach();
    static int onWalCommit(void* self, sqlite3* handle, const char* database, int frames);
    static void onRollback(void* self);

    QSqlDatabase db_;
    sqlite3* attached_ = nullptr;
    // The connection's own automatic checkpoint, which the commit watch takes
    // the place of and so must do itself.
    int checkpointFrames_ = 0;
};
