#include <gtest/gtest.h>

#include "RecordingBroadcaster.h"
#include "TempHome.h"
#include "store/MessageStore.h"
#include "store/MessageView.h"
#include "store/RowKey.h"

namespace {

struct MessageStoreTest : ::testing::Test {
    TempHome home;
    RowKey keys;
    RecordingBroadcaster remotes;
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
    EXPECT_FALSE(r.isNew);

    ASSERT_EQ(remotes.rows.size(), 1);
    EXPECT_EQ(remotes.rows[0].size(), 14);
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
    EXPECT_FALSE(store.post(r));
    EXPECT_EQ(store.count(), 0);
}

TEST_F(MessageStoreTest, DeletesAreAnnouncedBeforeTheRowGoesEvenWhenTheDeleteFails) {
    MessageRow r = queued(QStringLiteral("0722"), QStringLiteral("hi"));
    ASSERT_TRUE(store.post(r));
    EXPECT_TRUE(store.remove(r.cnp));
    EXPECT_FALSE(store.remove(QStringLiteral("no-such-key")));
    EXPECT_EQ(remotes.deletes, QStringList({r.cnp, QStringLiteral("no-such-key")}));
}

TEST_F(MessageStoreTest, SelectBindsValuesAsParameters) {
    MessageRow a = queued(QStringLiteral("0722' OR '1'='1"), QStringLiteral("a"));
    MessageRow b = queued(QStringLiteral("0733"), QStringLiteral("b"));
    ASSERT_TRUE(store.post(a) && store.post(b));
    const auto rows = store.select(QStringLiteral("WHERE C3 = ?"), {QStringLiteral("0733")});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].cnp, b.cnp);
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
    grid.last();
    worker.first();
    EXPECT_EQ(worker.currentKey(), grid.currentKey());  // newest row, reached from both ends
    worker.next();
    EXPECT_EQ(grid.currentKey(), made.last());
    EXPECT_EQ(worker.currentKey(), made[1]);

    ASSERT_TRUE(worker.removeCurrent());
    EXPECT_EQ(worker.currentKey(), made[0]);
    EXPECT_EQ(worker.recordCount(), 2);
    EXPECT_FALSE(store.find(made[1]).has_value());
    EXPECT_EQ(grid.currentKey(), made.last());

    MessageView broken(QStringLiteral("TB3"), store);
    broken.setQuery(QStringLiteral("WHERE no_such_column = 1"));
    EXPECT_FALSE(broken.open());
}

}  // namespace
