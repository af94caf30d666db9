/*
 * Checks that wrong passwords in a row bring growing pauses, measured on a clock passed in by the
 * caller, and that one right password clears the count.
 */
#include <gtest/gtest.h>

#include "users/LoginThrottle.h"

namespace {

TEST(LoginThrottle, FiveWrongTriesInARowBringAPauseThatDoublesUpToACeiling) {
    // From the fifth failure the pause is 5000 ms, doubled each time: the tenth gives 160000, and
    // the eleventh would give 320000 but is held at 300000.
    const std::pair<int, qint64> cases[] = {
        {0, 0},     {1, 0},       {4, 0},       {5, 5000},    {6, 10000},
        {7, 20000}, {10, 160000}, {11, 300000}, {12, 300000}, {1000, 300000},
    };
    for (const auto& [failures, pause] : cases)
        EXPECT_EQ(LoginThrottle::pauseAfter(failures), pause) << failures;
}

TEST(LoginThrottle, APauseRunsOutWithTimeAndARightPasswordEndsThem) {
    qint64 now = 1000;
    // Captured by reference, so raising now moves the throttle's time.
    LoginThrottle throttle([&] { return now; });
    for (int i = 0; i < 4; ++i) throttle.failed();
    EXPECT_EQ(throttle.remainingMs(), 0);
    throttle.failed();
    EXPECT_EQ(throttle.remainingMs(), 5000);
    now += 3000;
    EXPECT_EQ(throttle.remainingMs(), 2000);
    now += 2000;
    EXPECT_EQ(throttle.remainingMs(), 0);
    throttle.failed();  // the sixth: twice as long, from now
    EXPECT_EQ(throttle.remainingMs(), 10000);
    now += 10000;
    throttle.succeeded();
    EXPECT_EQ(throttle.failures(), 0);
    throttle.failed();  // a slip after a good login costs nothing
    EXPECT_EQ(throttle.remainingMs(), 0);
}

}  // namespace
