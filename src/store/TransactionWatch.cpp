#include "store/TransactionWatch.h"

#include <sqlite3.h>

#include <QLatin1String>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

TransactionWatch::TransactionWatch(QSqlDatabase db) : db_(std::move(db)) {
    attach();
}

TransactionWatch::~TransactionWatch() {
    detach();
}

sqlite3* TransactionWatch::handle() const {
    if (!db_.isOpen() || !db_.driver()) return nullptr;
    const QVariant v = db_.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(v.constData());
}

bool TransactionWatch::inTransaction() {
    attach();
    return attached_ && sqlite3_get_autocommit(attached_) == 0;
}

void TransactionWatch::attach() {
    sqlite3* current = handle();
    if (current == attached_) return;
    detach();
    if (!current) return;
    QSqlQuery q(db_);
    constexpr int kSqliteDefault = 1000;
    checkpointFrames_ = q.exec(QStringLiteral("PRAGMA wal_autocheckpoint")) && q.next()
                            ? q.value(0).toInt()
                            : kSqliteDefault;
    // The write-ahead log's hook is the one moment SQLite offers after a commit
    // has reached the disk: a commit that fails on a full disk never calls it.
    sqlite3_wal_hook(current, &TransactionWatch::onWalCommit, this);
    sqlite3_rollback_hook(current, &TransactionWatch::onRollback, this);
    sqlite3_trace_v2(current, SQLITE_TRACE_STMT, &TransactionWatch::onStatement, this);
    attached_ = current;
    partlyUndone_ = false;
}

void TransactionWatch::detach() {
    // A handle that was closed meanwhile took its hooks with it.
    if (attached_ && attached_ == handle()) {
        sqlite3_rollback_hook(attached_, nullptr, nullptr);
        sqlite3_trace_v2(attached_, 0, nullptr, nullptr);
        sqlite3_wal_autocheckpoint(attached_, checkpointFrames_);
    }
    attached_ = nullptr;
}

int TransactionWatch::onWalCommit(void* self, sqlite3* handle, const char* database, int frames) {
    auto* watch = static_cast<TransactionWatch*>(self);
    if (watch->committed) watch->committed();
    watch->partlyUndone_ = false;
    if (watch->checkpointFrames_ > 0 && frames >= watch->checkpointFrames_)
        sqlite3_wal_checkpoint(handle, database);
    return SQLITE_OK;
}

void TransactionWatch::onRollback(void* self) {
    auto* watch = static_cast<TransactionWatch*>(self);
    if (watch->rolledBack) watch->rolledBack();
    watch->partlyUndone_ = false;
}

// SQLite reports no rollback to a savepoint, so the statement is looked at as
// it starts. Any statement that names a rollback counts (a trigger's or a
// conflict clause's too): a false alarm costs only a closer look at the commit.
int TransactionWatch::onStatement(unsigned, void* self, void*, void* text) {
    auto* watch = static_cast<TransactionWatch*>(self);
    const auto sql = QLatin1String(static_cast<const char*>(text));
    if (sql.contains(QLatin1String("ROLLBACK"), Qt::CaseInsensitive) &&
        sqlite3_get_autocommit(watch->attached_) == 0)
        watch->partlyUndone_ = true;
    return 0;
}
