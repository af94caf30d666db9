/*
 * Steps through the keys a query matched and reads or changes the rows through the shared
 * MessageStore. setQuery keeps the clause, open only prepares the statement, and the first call to
 * recordCount, first or last runs it. The keys are a snapshot, so current returns nothing for a
 * row deleted since.
 */
#include "store/MessageView.h"

#include <QSqlQuery>

#include "store/MessageStore.h"

MessageView::MessageView(QString name, MessageStore& store)
    : name_(std::move(name)), store_(store) {}

void MessageView::setQuery(const QString& whereAndOrder, const QVariantList& params) {
    close();
    where_ = whereAndOrder;
    params_ = params;
}

QString MessageView::queryText() const {
    return QStringLiteral("Select * from \"Messages\" %1").arg(where_).trimmed();
}

// Opening checks the query against the database (a missing table fails here).
bool MessageView::open() {
    close();
    QSqlQuery q(store_.db());
    open_ = q.prepare(QStringLiteral("SELECT CNP FROM Messages %1").arg(where_));
    return open_;
}

void MessageView::load() {
    if (loaded_ || !open_) return;
    QSqlQuery q(store_.db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT CNP FROM Messages %1").arg(where_));
    for (const QVariant& p : params_) q.addBindValue(p);
    // A failed run leaves loaded_ false, so the next call that needs the keys tries again.
    if (!q.exec()) return;
    while (q.next()) keys_.append(q.value(0).toString());
    loaded_ = true;
    pos_ = keys_.isEmpty() ? -1 : 0;
}

void MessageView::close() {
    keys_.clear();
    pos_ = -1;
    open_ = false;
    loaded_ = false;
}

int MessageView::recordCount() {
    load();
    return int(keys_.size());
}

bool MessageView::first() {
    load();
    pos_ = keys_.isEmpty() ? -1 : 0;
    return !eof();
}

bool MessageView::last() {
    load();
    // With no keys this gives -1, which eof counts as the end.
    pos_ = keys_.size() - 1;
    return !eof();
}

bool MessageView::next() {
    if (!eof()) ++pos_;
    return !eof();
}

QString MessageView::currentKey() const {
    return eof() ? QString() : keys_.at(pos_);
}

std::optional<MessageRow> MessageView::current() const {
    if (eof()) return std::nullopt;
    return store_.find(keys_.at(pos_));
}

MessageRow MessageView::append() {
    return store_.append();
}

bool MessageView::post(MessageRow& row) {
    return store_.post(row);
}

bool MessageView::removeCurrent() {
    if (eof()) return false;
    const bool ok = store_.remove(keys_.at(pos_));
    // With keys A, B, C and the position on B, C moves into B's place, so a loop that calls next
    // after a removal would skip C.
    if (ok) keys_.removeAt(pos_);
    return ok;
}
