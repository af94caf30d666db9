/*
 * Moves surplus rows out of "Messages" in batches driven by a zero-interval timer. start settles
 * old marks, counts the table and arms the timer; each step then fetches rows past the cursor
 * after_, hands them to the archive, lowers over_ by the number moved and rearms the timer. The
 * run ends when the surplus is gone, no rows are left, a write fails or the program is closing.
 */
#include "store/ArchiveMover.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QTimer>
#include <algorithm>

#include "core/ShutdownFlag.h"
#include "store/MessageStore.h"

namespace {
constexpr int kFirstBatch = 20;
constexpr int kLargestBatch = 2000;

QString placeholders(qsizetype count) {
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}
}  // namespace

ArchiveMover::ArchiveMover(Archive& archive, MessageStore& store, const ShutdownFlag& closing,
                           QObject* parent)
    : QObject(parent), archive_(archive), store_(store), closing_(closing) {
    next_.setSingleShot(true);
    next_.setInterval(0);
    connect(&next_, &QTimer::timeout, this, &ArchiveMover::step);
}

QSet<int> ArchiveMover::states(Selection selection) {
    switch (selection) {
        case Selection::Finished:
            return Archive::finishedStates();
        case Selection::Sent:
            return {2, 6, 7, 8};
        case Selection::Failed:
            return {3, 10};
        case Selection::Received:
            return {4, 9};
        case Selection::Cancelled:
            return {0, 11};
    }
    return {};
}

bool ArchiveMover::start(Selection selection, int limit) {
    if (running_ || closing_.isSet()) return false;
    plan_ = {};
    // Runs before the count because settling a mark can delete rows from "Messages"; with an
    // earlier count over_ would be too high and too many rows would move.
    archive_.recover();
    // Counted once: counting a long table again for every batch would cost
    // more than the batch itself.
    const int rows = store_.count();
    states_ = states(selection);
    // countChosen binds the values of states_, so states_ has to be set first.
    plan_ = {rows, countChosen(), limit};
    if (rows <= limit) {
        archive_.close();
        return false;
    }
    over_ = rows - limit;
    after_ = 0;
    batch_ = kFirstBatch;
    outcome_ = {};
    running_ = true;
    next_.start();
    return true;
}

int ArchiveMover::Plan::toMove() const {
    // With 1200 rows and a limit of 1000, 500 chosen rows give 200 to move and 300 kept back; 150
    // chosen rows give 150 and none kept back.
    return std::clamp(rows - limit, 0, chosen);
}

int ArchiveMover::countChosen() const {
    QSqlQuery q(store_.db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT count(*) FROM Messages WHERE C7n IN (%1)")
                  .arg(placeholders(states_.size())));
    for (int s : states_) q.addBindValue(s);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

QList<MessageRow> ArchiveMover::nextRows(int count) {
    QSqlQuery q(store_.db());
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1, rowid FROM Messages WHERE C7n IN (%2) AND rowid > ? "
                             "ORDER BY rowid LIMIT ?")
                  .arg(MessageStore::columns(), placeholders(states_.size())));
    for (int s : states_) q.addBindValue(s);
    q.addBindValue(after_);
    q.addBindValue(count);
    QList<MessageRow> rows;
    if (!q.exec()) return rows;
    while (q.next()) {
        rows.append(MessageStore::fromRecord(q.record()));
        // Column 14 is the rowid, selected last. The cursor also passes rows the archive leaves
        // behind, so a row with a bad date is not fetched again in this run.
        after_ = q.value(14).toLongLong();
    }
    return rows;
}

void ArchiveMover::step() {
    if (!running_) return;
    if (closing_.isSet() || over_ <= 0) return finish();
    QElapsedTimer clock;
    clock.start();
    const QList<MessageRow> rows = nextRows(std::min(over_, batch_));
    if (rows.isEmpty()) return finish();
    const Archive::Outcome done = archive_.move(rows, Archive::Columns::WithoutTriesAndModem);
    outcome_ += done;
    over_ -= done.moved;
    if (done.failed) return finish();
    // The next batch is sized to what this one cost, so each fits in the budget.
    const qint64 perRowNs = std::max<qint64>(1, clock.nsecsElapsed() / rows.size());
    // 20 rows in 10 ms cost 500000 ns each, so a budget of 20 ms makes the next batch 40 rows. The
    // lower bound of 1 keeps the move going when a single row exceeds the budget.
    batch_ = int(std::clamp<qint64>(qint64(budgetMs) * 1000000 / perRowNs, 1, kLargestBatch));
    next_.start();
}

void ArchiveMover::finish() {
    // Cleared before the signal, so that a slot called directly by finished can start another
    // move.
    running_ = false;
    archive_.close();
    Q_EMIT finished();
}
