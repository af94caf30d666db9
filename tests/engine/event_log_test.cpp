/*
 * Checks that EventLog keeps a bounded list of recent lines while passing each line on to the
 * remote clients, and that clearing empties that list.
 */
#include <gtest/gtest.h>

#include "RecordingBroadcaster.h"
#include "core/EventLog.h"

TEST(EventLog, RecordingThe300thLineLeavesTheNewest200) {
    RecordingBroadcaster remotes;
    EventLog log(remotes);
    for (int i = 1; i <= 299; ++i) log.Evenimente(QString::number(i));
    EXPECT_EQ(log.lines().size(), 299);
    log.Evenimente(QStringLiteral("300"));
    ASSERT_EQ(log.lines().size(), 200);
    EXPECT_EQ(log.lines().first(), QStringLiteral("101"));
    EXPECT_EQ(log.lines().last(), QStringLiteral("300"));
    EXPECT_EQ(remotes.events.size(), 300);  // every line still reached the remote clients
}

TEST(EventLog, ClearingStartsTheListAgainFromTheNextLine) {
    RecordingBroadcaster remotes;
    EventLog log(remotes);
    int dropped = 0;
    QObject::connect(&log, &EventLog::linesDropped, [&] { ++dropped; });
    log.Evenimente(QStringLiteral("old"));
    log.clear();
    log.Evenimente(QStringLiteral("new"));
    EXPECT_EQ(log.lines(), QStringList({"new"}));
    EXPECT_EQ(dropped, 1);
}
