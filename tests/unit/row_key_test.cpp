/*
 * Checks that row keys made under a fixed clock consist of the time followed by random digits, and
 * so sort by creation time.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "core/Clock.h"
#include "store/RowKey.h"

namespace {

struct ClockGuard {
    FixedClock clock;
    explicit ClockGuard(QDateTime at) : clock(std::move(at)) { Clock::install(&clock); }
    // The clock is a member of this guard, so it has to be uninstalled before it is destroyed.
    ~ClockGuard() { Clock::install(nullptr); }
};

TEST(RowKey, StartsWithCreationTimeToTheMillisecondAndEndsWithEightRandomDigits) {
    ClockGuard at(QDateTime(QDate(2012, 3, 1), QTime(9, 5, 7, 42)));
    RowKey keys;
    keys.seed(7);
    const QString key = keys.CodRec();
    // 17 digits of time and 8 random ones.
    EXPECT_EQ(key.size(), 25);
    EXPECT_TRUE(key.startsWith(QStringLiteral("20120301090507042"))) << key.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{25}$")).match(key).hasMatch());
}

TEST(RowKey, KeysOfOneMillisecondDifferAndLaterKeysSortAfter) {
    // One millisecond more carries through every part into the next year.
    ClockGuard at(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)));
    RowKey keys;
    keys.seed(1);
    QSet<QString> seen;
    for (int i = 0; i < 1000; ++i) seen.insert(keys.CodRec());
    EXPECT_GT(seen.size(), 990);  // eight random digits: collisions are rare, not impossible

    const QString before = keys.CodRec();
    at.clock.advanceMs(1);
    EXPECT_LT(before, keys.CodRec());
}

}  // namespace
