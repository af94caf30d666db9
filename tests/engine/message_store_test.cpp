/*
 * Runs a MessageStore on a real temporary database and checks both sides of a change: what the
 * rows hold afterwards, and what the recording broadcaster was told. A row starts with append(),
 * is filled in by the test and is written by post(), which later updates the same row.
 * Transactions and savepoints are driven directly on the store's connection, to show that
 * announcements wait for the commit and follow what was really kept. One fixture uses a small disk
 * that can be filled; the last test moves two MessageView cursors over one store.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "RecordingBroadcaster.h"
#include "SmallDisk.h"
#include "StoreRig.h"
#include "TempHome.h"
#include "store/MessageStore.h"
#include "store/MessageView.h"
#include "store/RowKey.h"

namespace {

struct MessageStoreTest : ::testing::Test {
    TempHome home;
    RowKey keys;
    RecordingBroadcaster remotes;
    // store is built from the three members above, so it has to stay declared after them; it is
    // also destroyed before them.
    MessageStore store{home.db.db(), keys, remotes};

    MessageRow queued(const QString& phone, const QString& text) {
        MessageRow r = store.append();
        r.c3 = phone;
        r.c8 = text;
        r.c7n = state::SmsQueued;
        return r;
    }
};

TEST_F(MessageStoreTest, AppendGivesAKeyAndPostInsertsAndAnnouncesTheRow) {
    MessageRow r = queued(QStringLiteral("0722000111"), QStringLiteral("two\r\nlines\tx"));
    EXPECT_EQ(r.cnp.size(), 25);
    ASSERT_TRUE(store.post(r));
    // post() clears the flag on the caller's own object, so posting that object again is an update
    // and not a second insert.
    EXPECT_FALSE(r.isNew);

    ASSERT_EQ(remotes.rows.size(), 1);
    EXPECT_EQ(remotes.rows[0].size(), 14);
    // In the announcement the line break "\r\n" becomes one "|" and the tab disappears.
    EXPECT_EQ(remotes.rows[0][8], QStringLiteral("two|linesx"));
    EXPECT_EQ(remotes.rows[0][13], r.cnp);

    const auto back = store.find(r.cnp);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->c8, QStringLiteral("two\r\nlines\tx"));  // the stored text keeps its breaks
    EXPECT_EQ(back->c3, r.c3);
}

TEST_F(MessageStoreTest, PostingAnExistingRowUpdatesItInPlace) {
    MessageRow r = queued(QStringLiteral("0722"), QStringLiteral("hi"));
    ASSERT_TRUE(store.post(r));
    r.c7n = state::SmsSent;
    r.c10 = QStringLiteral("17");
    ASSERT_TRUE(store.post(r));
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(store.find(r.cnp)->c10, QStringLiteral("17"));
    EXPECT_EQ(remotes.rows.size(), 2);
}

TEST_F(MessageStoreTest, ARowDeletedMeanwhileIsNotWrittenBack) {
    MessageRow r = queued(QStringLiteral("0722"), QStringLiteral("hi"));
    ASSERT_TRUE(store.post(r));
    ASSERT_TRUE(store.remove(r.cnp));
    r.c7n = state::SmsSent;
    // The row is no longer new, so this is an update that finds nothing to change; it must fail
    // instead of inserting the deleted row again.
    EXPECT_FALSE(store.post(r));
    EXPECT_EQ(store.count(), 0);
}

TEST_F(MessageStoreTest, OnlyChangesThatTookPlaceAreAnnounced) {
    MessageRow r = queued(QStringLiteral("0722"), QStringLiteral("hi"));
    ASSERT_TRUE(store.post(r));
    EXPECT_TRUE(store.remove(r.cnp));
    EXPECT_FALSE(store.remove(QStringLiteral("no-such-key")));
    EXPECT_FALSE(store.post(r));  // gone: nothing was written
    EXPECT_EQ(remotes.order,
              QStringList({QStringLiteral("row:") + r.cnp, QStringLiteral("delete:") + r.cnp}));
}

// Writes grouped in a transaction reach the remote clients when it commits, in
// the order they were made, and never when it is rolled back.
TEST_F(MessageStoreTest, ChangesInATransactionAreAnnouncedAtItsCommitOnly) {
    MessageRow kept = queued(QStringLiteral("0722"), QStringLiteral("kept"));
    ASSERT_TRUE(store.post(kept));
    remotes.order.clear();
    QSqlDatabase& db = store.db();

    ASSERT_TRUE(db.transaction());
    MessageRow lost = queued(QStringLiteral("0733"), QStringLiteral("lost"));
    ASSERT_TRUE(store.post(lost));
    ASSERT_TRUE(store.remove(kept.cnp));
    EXPECT_TRUE(remotes.order.isEmpty());
    ASSERT_TRUE(db.rollback());
    EXPECT_TRUE(remotes.order.isEmpty());
    EXPECT_TRUE(store.find(kept.cnp).has_value());

    // The second transaction also shows that the rollback dropped the waiting announcements:
    // nothing about "lost" may turn up at this commit.
    ASSERT_TRUE(db.transaction());
    MessageRow added = queued(QStringLiteral("0744"), QStringLiteral("added"));
    ASSERT_TRUE(store.post(added));
    kept.c7n = state::SmsSent;
    ASSERT_TRUE(store.post(kept));
    ASSERT_TRUE(store.remove(added.cnp));
    EXPECT_TRUE(remotes.order.isEmpty());  // nothing before the commit
    ASSERT_TRUE(db.commit());
    // The added row never existed outside the transaction: only its delete is told.
    EXPECT_EQ(remotes.order, QStringList({QStringLiteral("row:") + kept.cnp,
                                          QStringLiteral("delete:") + added.cnp}));
    EXPECT_EQ(remotes.rows.last(), kept.remoteFields());

    // Outside a transaction a change is told at once again.
    EXPECT_TRUE(store.remove(kept.cnp));
    EXPECT_EQ(remotes.order.last(), QStringLiteral("delete:") + kept.cnp);
}

// A group send takes one member's rows back to a savepoint and commits the
// rest: the rows taken back are not announced, nor is a write or a delete
// made after the savepoint.
TEST_F(MessageStoreTest, WhatASavepointTookBackIsNotAnnouncedAtTheCommit) {
    MessageRow old = queued(QStringLiteral("0722"), QStringLiteral("old"));
    MessageRow other = queued(QStringLiteral("0723"), QStringLiteral("other"));
    ASSERT_TRUE(store.post(old) && store.post(other));
    remotes.order.clear();
    QSqlDatabase& db = store.db();
    QSqlQuery savepoint(db);

    ASSERT_TRUE(db.transaction());
    MessageRow first = queued(QStringLiteral("0744"), QStringLiteral("first member"));
    ASSERT_TRUE(store.post(first));
    ASSERT_TRUE(savepoint.exec(QStringLiteral("SAVEPOINT member")));
    MessageRow taken = queued(QStringLiteral("0755"), QStringLiteral("second member"));
    ASSERT_TRUE(store.post(taken));
    // Besides the new row, an update and a delete of rows from before the transaction are taken
    // back, so each kind of change is covered.
    old.c7n = state::SmsCancelled;
    ASSERT_TRUE(store.post(old));
    ASSERT_TRUE(store.remove(other.cnp));
    ASSERT_TRUE(savepoint.exec(QStringLiteral("ROLLBACK TO member")));
    // ROLLBACK TO undoes the work but keeps the savepoint; RELEASE removes it and leaves the
    // transaction open for the third member.
    ASSERT_TRUE(savepoint.exec(QStringLiteral("RELEASE member")));
    MessageRow last = queued(QStringLiteral("0766"), QStringLiteral("third member"));
    ASSERT_TRUE(store.post(last));
    ASSERT_TRUE(db.commit());

    EXPECT_EQ(remotes.order,
              QStringList({QStringLiteral("row:") + first.cnp, QStringLiteral("row:") + last.cnp}));
    // Only the table went back to the queued state; the object old still says SmsCancelled.
    EXPECT_EQ(store.find(old.cnp)->c7n, state::SmsQueued);
    EXPECT_TRUE(store.find(other.cnp).has_value());
}

// The disk runs full: the rows fit in memory, the commit cannot write them.
struct MessageStoreFullDiskTest : SmallDisk, StoreRig {
    // Bases are constructed in the order they are declared, so the disk is set up before StoreRig
    // receives its folder.
    MessageStoreFullDiskTest() : SmallDisk(4 * 1024 * 1024), StoreRig(SmallDisk::folder()) {}
    void SetUp() override {
        // The constructor has run by now, mounted or not; skipping here keeps the test body from
        // filling a disk that is not the small one.
        if (!mounted()) GTEST_SKIP() << why().toStdString();
    }
};

TEST_F(MessageStoreFullDiskTest, ACommitThatFailsAnnouncesNothing) {
    ASSERT_TRUE(fill(home.db.db()));
    QSqlDatabase& db = store.db();
    ASSERT_TRUE(db.transaction());
    for (int i = 0; i < 20; ++i) {
        MessageRow r = store.append();
        r.c3 = QStringLiteral("0722");
        r.c8 = QString(400, QLatin1Char('x'));
        r.c7n = state::SmsQueued;
        ASSERT_TRUE(store.post(r));
    }
    EXPECT_FALSE(db.commit());
    // A commit that fails for lack of space can leave the transaction open, and the next
    // transaction() would then fail. The result is not checked because SQLite may already have
    // rolled back by itself.
    db.rollback();
    EXPECT_EQ(store.count(), 0);
    EXPECT_TRUE(remotes.order.isEmpty()) << remotes.order.join(' ').toStdString();

    // With room again, the next commit tells only its own row.
    free();
    ASSERT_TRUE(db.transaction());
    MessageRow r = store.append();
    r.c7n = state::SmsQueued;
    ASSERT_TRUE(store.post(r));
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(remotes.order, QStringList{QStringLiteral("row:") + r.cnp});
}

TEST_F(MessageStoreTest, SelectBindsValuesAsParameters) {
    MessageRow a = queued(QStringLiteral("0722' OR '1'='1"), QStringLiteral("a"));
    MessageRow b = queued(QStringLiteral("0733"), QStringLiteral("b"));
    ASSERT_TRUE(store.post(a) && store.post(b));
    const auto rows = store.select(QStringLiteral("WHERE C3 = ?"), {QStringLiteral("0733")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].cnp, b.cnp);
    // Pasted between quotes, this value would turn the condition into C3 = '' OR '1'='1', true for
    // both rows; bound, it is a phone number that no row has.
    EXPECT_TRUE(
        store.select(QStringLiteral("WHERE C3 = ?"), {QStringLiteral("' OR '1'='1")}).isEmpty());
}

TEST_F(MessageStoreTest, ViewsKeepTheirOwnPositions) {
    QStringList made;
    for (int i = 0; i < 3; ++i) {
        MessageRow r = queued(QStringLiteral("07%1").arg(i), QStringLiteral("m"));
        ASSERT_TRUE(store.post(r));
        made << r.cnp;
    }
    MessageView grid(QStringLiteral("TB2"), store), worker(QStringLiteral("TB51"), store);
    grid.setQuery(QStringLiteral("ORDER BY CNP ASC"));
    worker.setQuery(QStringLiteral("WHERE C7n = ? ORDER BY CNP DESC"), {state::SmsQueued});
    ASSERT_TRUE(grid.open() && worker.open());
    // Keys grow with each append, so the last in ascending order and the first in descending order
    // are both made[2].
    grid.last();
    worker.first();
    EXPECT_EQ(worker.currentKey(), grid.currentKey());  // newest row, reached from both ends
    worker.next();
    EXPECT_EQ(grid.currentKey(), made.last());
    EXPECT_EQ(worker.currentKey(), made[1]);

    // The worker's order is made[2], made[1], made[0]: after the delete it lands on the row that
    // followed, not back on made[2].
    ASSERT_TRUE(worker.removeCurrent());
    EXPECT_EQ(worker.currentKey(), made[0]);
    EXPECT_EQ(worker.recordCount(), 2);
    EXPECT_FALSE(store.find(made[1]).has_value());
    EXPECT_EQ(grid.currentKey(), made.last());

    MessageView broken(QStringLiteral("TB3"), store);
    broken.setQuery(QStringLiteral("WHERE no_such_column = 1"));
    // An unknown column makes open() return false; the test expects nothing of setQuery().
    EXPECT_FALSE(broken.open());
}

}  // namespace
