/*
 * Checks the commands that cancel, requeue, remove and edit queued messages, judged by the state
 * number c7n that each row ends in. The fixture stores one row per state, so a test sees what a
 * command leaves alone as well as what it moves. SMS and mail run in parallel: cancelling leads to
 * 0 or 11, queueing to 1 or 12. Bulk commands return a count and announce nothing, while
 * single-row cancels and removals are recorded in remotes.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <functional>

#include "StoreRig.h"
#include "store/QueueCommands.h"

namespace {

struct QueueCommandsTest : StoreRig {
    QueueCommands commands{store, texts};
    QStringList keyOfState;  // the row made in each state 0..13

    void SetUp() override {
        loadTexts();
        makeRows();
    }
    // One row in each state 0..13.
    void makeRows() {
        for (int s = 0; s <= 13; ++s) {
            MessageRow r = store.append();
            // Two digits, padded with zero: state 7 gives 0722000007.
            r.c3 = QStringLiteral("07220000%1").arg(s, 2, 10, QLatin1Char('0'));
            r.c7n = s;
            r.c7 = QStringLiteral("old text %1").arg(s);
            r.c5 = QStringLiteral("old note");
            // Not zero, so that a command which resets the tries can be told from one that keeps
            // them.
            r.c9 = 4;
            r.c12 = 2;  // claimed by modem 2, or sent by it
            ASSERT_TRUE(store.post(r));
            keyOfState << r.cnp;
        }
        // Posting the rows is itself announced; clearing here leaves only what the command under
        // test announces.
        remotes.rows.clear();
    }
    QList<int> states() {
        QList<int> out;
        // A row that is gone reads as -1, which is no real state, so removal fits into the same
        // lists as the moves.
        for (const QString& k : keyOfState) out << (store.find(k) ? store.find(k)->c7n : -1);
        return out;
    }
};

TEST_F(QueueCommandsTest, BulkCommandsMoveExactlyTheirStatesAndRunNoHook) {
    using L = QList<int>;
    // The position in a list is the state before and the value the state after. Cancel all, for
    // example, takes 1, 3 and 5 to 0 and 10, 12 and 13 to 11, so it must return 6.
    const std::tuple<const char*, std::function<int()>, L> cases[] = {
        // state before:           0  1  2  3  4  5  6  7  8  9  10  11  12  13
        {"cancel all", [&] { return commands.cancelAll(); },
         L{0, 0, 2, 0, 4, 0, 6, 7, 8, 9, 11, 11, 11, 11}},
        {"cancel failed", [&] { return commands.cancelFailed(); },
         L{0, 1, 2, 0, 4, 5, 6, 7, 8, 9, 11, 11, 12, 13}},
        {"cancel queued", [&] { return commands.cancelQueued(); },
         L{0, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11, 13}},
        {"process all", [&] { return commands.processAll(); },
         L{1, 1, 2, 1, 4, 5, 6, 7, 8, 9, 12, 12, 12, 13}},
        {"process cancelled", [&] { return commands.processCancelled(); },
         L{1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 12, 13}},
        {"remove cancelled", [&] { return commands.removeAllCancelled(); },
         L{-1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, 12, 13}},
    };
    for (const auto& [what, run, expected] : cases) {
        const QList<int> before = states();
        const int changed = run();
        EXPECT_EQ(states(), expected) << what;
        int moved = 0;
        // Rows already in the target state count as unchanged: process all finds 1 and 12 queued
        // and must report only the four it moved, 0, 3, 10 and 11.
        for (int i = 0; i < before.size(); ++i) moved += before[i] != expected[i];
        EXPECT_EQ(changed, moved) << what;
        EXPECT_TRUE(remotes.rows.isEmpty() && remotes.deletes.isEmpty()) << what;
        // Put every row back for the next case.
        keyOfState.clear();
        // Plain SQL goes past the store, so these deletions do not show up in remotes.deletes,
        // which makeRows does not clear.
        QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Messages"));
        makeRows();
    }
}

TEST_F(QueueCommandsTest, BulkChangesSetTheStateTextNoteAndTries) {
    commands.cancelFailed();
    const MessageRow cancelled = *store.find(keyOfState[3]);
    EXPECT_EQ(cancelled.c7, texts.text(QStringLiteral("ID0060")));
    EXPECT_EQ(cancelled.c5, texts.text(QStringLiteral("ID0064")));
    // Cancelling keeps the tries; only queueing again sets them back to 0.
    EXPECT_EQ(cancelled.c9, 4);
    commands.processCancelled();
    // This row was made cancelled, so it still had its old note and 4 tries when processCancelled
    // took it.
    const MessageRow queued = *store.find(keyOfState[11]);
    EXPECT_EQ(queued.c7n, 12);
    EXPECT_EQ(queued.c7, texts.text(QStringLiteral("ID0397")));
    EXPECT_TRUE(queued.c5.isEmpty());
    EXPECT_EQ(queued.c9, 0);
    EXPECT_EQ(queued.c12, 0);  // either modem may send it again
}

TEST_F(QueueCommandsTest, SingleRowCommandsApplyOnlyToTheirStatesAndAreAnnounced) {
    for (int s = 0; s <= 13; ++s) {
        MessageRow row = *store.find(keyOfState[s]);
        // Wider than cancelAll, which leaves 2 and 8 as they are.
        const bool cancels = QSet<int>{1, 2, 3, 5, 8, 10, 12, 13}.contains(s);
        EXPECT_EQ(commands.cancel(row), cancels) << s;
        if (cancels) {
            EXPECT_EQ(store.find(row.cnp)->c7n, state::isMail(s) ? 11 : 0) << s;
        }
    }
    // One announcement for each of the eight states in the set; a refused cancel announces
    // nothing.
    EXPECT_EQ(remotes.rows.size(), 8);
    MessageRow sent = *store.find(keyOfState[4]);  // received: neither cancelled nor processed
    EXPECT_FALSE(commands.process(sent));
    MessageRow cancelled = *store.find(keyOfState[2]);  // a sent SMS, cancelled above
    ASSERT_TRUE(commands.process(cancelled));
    EXPECT_EQ(store.find(cancelled.cnp)->c7n, 1);
    EXPECT_EQ(store.find(cancelled.cnp)->c9, 0);
    EXPECT_EQ(store.find(cancelled.cnp)->c12, 0);
    EXPECT_TRUE(commands.removeCancelled(*store.find(keyOfState[1])));  // cancelled above
    EXPECT_FALSE(store.find(keyOfState[1]).has_value());
    EXPECT_EQ(remotes.deletes, QStringList({keyOfState[1]}));
    // This row has gone from 2 to 0 by cancel and then to 1 by process, so it no longer counts as
    // cancelled.
    MessageRow queuedAgain = *store.find(keyOfState[2]);
    EXPECT_FALSE(commands.removeCancelled(queuedAgain));  // only cancelled rows go
    EXPECT_TRUE(store.find(queuedAgain.cnp).has_value());
}

TEST_F(QueueCommandsTest, EditingHoldsTheRowThenQueuesItOrPutsItBack) {
    MessageRow mail = *store.find(keyOfState[10]);
    const QueueCommands::Held held = commands.beginEdit(mail);
    // An empty Held is how beginEdit refuses; a filled one must be passed to cancelEdit or
    // finishEdit to release the row.
    ASSERT_FALSE(held.isEmpty());
    EXPECT_EQ(store.find(mail.cnp)->c7n, 13);
    ASSERT_TRUE(commands.cancelEdit(held));
    // Back to 10, the state before the edit, and not to the queued 12 that finishEdit gives.
    EXPECT_EQ(store.find(mail.cnp)->c7n, 10);
    EXPECT_EQ(store.find(mail.cnp)->c7, QStringLiteral("old text 10"));

    MessageRow again = *store.find(keyOfState[10]);
    const QueueCommands::Held second = commands.beginEdit(again);
    ASSERT_TRUE(commands.finishEdit(second, QStringLiteral("new@example.test"),
                                    QStringLiteral("fixed"), QStringLiteral("Ana")));
    const MessageRow done = *store.find(again.cnp);
    EXPECT_EQ(done.c7n, 12);
    EXPECT_EQ(done.c3, QStringLiteral("new@example.test"));
    EXPECT_EQ(done.c8, QStringLiteral("fixed"));
    EXPECT_EQ(done.c4, QStringLiteral("Ana"));
    EXPECT_EQ(done.c9, 0);

    MessageRow sent = *store.find(keyOfState[2]);
    EXPECT_TRUE(commands.beginEdit(sent).isEmpty());  // a sent SMS cannot be edited
    MessageRow sms = *store.find(keyOfState[3]);
    const QueueCommands::Held gone = commands.beginEdit(sms);
    // The row disappears between beginEdit and finishEdit, so the held edit has nothing left to
    // write to.
    store.remove(sms.cnp);
    EXPECT_FALSE(commands.finishEdit(gone, QStringLiteral("0722"), QStringLiteral("x"), {}));
    EXPECT_FALSE(store.find(sms.cnp).has_value());  // a deleted row is not brought back
}

}  // namespace
