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
    // Whether the transaction being committed (or the open one) may have been
    // rolled back to a savepoint: then what was done in it is not all there.
    bool partlyUndone() const { return partlyUndone_; }

    std::function<void()> committed;
    std::function<void()> rolledBack;

private:
    sqlite3* handle() const;
    // Follows the connection to its current handle (it changes when it is reopened).
    void attach();
    void detach();
    static int onWalCommit(void* self, sqlite3* handle, const char* database, int frames);
    static void onRollback(void* self);
    static int onStatement(unsigned type, void* self, void* statement, void* text);

    QSqlDatabase db_;
    sqlite3* attached_ = nullptr;
    // The connection's own automatic checkpoint, which the commit watch takes
    // the place of and so must do itself.
    int checkpointFrames_ = 0;
    bool partlyUndone_ = false;
};
