#include <gtest/gtest.h>

#include "launcher/StartPlan.h"

namespace {

using start_plan::countdownFor;
using start_plan::Settings;

struct ArgumentCase {
    QStringList args;
    std::optional<int> countdown;
};

TEST(StartArguments, OnlyAnUpperCaseRestartWithASecondArgumentAsksForACountdown) {
    const ArgumentCase cases[] = {
        {{}, std::nullopt},
        {{"RESTART"}, std::nullopt},  // alone: a start by hand
        {{"RESTART", "45"}, 45},
        {{"RESTART", "5"}, 10},
        {{"RESTART", "200"}, 90},
        {{"RESTART", "-7"}, 10},
        {{"RESTART", "99999999999999999999"}, 90},  // whole, if too long for an int
        {{"RESTART", "abc"}, 30},
        {{"RESTART", "4.5"}, 30},
        {{"RESTART", ""}, 30},
        {{"RESTART", "12", "junk"}, 12},
        {{"restart", "45"}, std::nullopt},
        {{"Restart", "45"}, std::nullopt},
        {{" RESTART", "45"}, std::nullopt},
        {{"--junk", "RESTART", "45"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(start_plan::restartCountdown(c.args), c.countdown)
            << c.args.join(' ').toStdString();
}

TEST(StartArguments, AutomaticStartOffEndsAtOnceUnlessRestarted) {
    const Settings off{false, 45, 2};
    EXPECT_TRUE(countdownFor({}, off).endAtOnce);
    EXPECT_TRUE(countdownFor({"RESTART"}, off).endAtOnce);
    EXPECT_TRUE(countdownFor({"restart", "20"}, off).endAtOnce);
    const auto restart = countdownFor({"RESTART", "20"}, off);
    EXPECT_FALSE(restart.endAtOnce);
    EXPECT_EQ(restart.seconds, 20);
}

TEST(StartArguments, AStartAtLogonCountsTheStoredDelayWithoutLimitsOr120) {
    struct Case {
        Settings settings;
        int seconds;
    };
    const Case cases[] = {
        {{}, 120},
        {{true, std::nullopt, 2}, 120},
        {{std::nullopt, 7, 2}, 7},  // no lower limit as a restart has
        {{true, 500, 2}, 500},
    };
    for (const auto& c : cases) {
        const auto countdown = countdownFor({}, c.settings);
        EXPECT_FALSE(countdown.endAtOnce);
        EXPECT_EQ(countdown.seconds, c.seconds);
    }
}

TEST(StartWindowOpacity, TransparencyLevelsGiveTheirOpacityAndOutOfRangeLevelsTheNearest) {
    const std::pair<int, int> cases[] = {{0, 255},  {1, 244},  {2, 234},  {3, 224},      {4, 213},
                                         {5, 202},  {6, 192},  {7, 182},  {8, 171},      {9, 160},
                                         {10, 150}, {25, 150}, {-3, 255}, {1 << 30, 150}};
    for (const auto& [level, opacity] : cases)
        EXPECT_EQ(start_plan::opacityFor(level), opacity) << "level " << level;
}

}  // namespace
