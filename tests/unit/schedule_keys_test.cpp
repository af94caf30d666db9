#include <gtest/gtest.h>

#include "schedule/ScheduleKeys.h"

using namespace schedule_keys;

namespace {

QDateTime at(const char* text) {
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

JobTime job(const char* y, const char* mo, const char* d, const char* h, const char* mi) {
    return {QLatin1String(y), QLatin1String(mo), QLatin1String(d), QLatin1String(h),
            QLatin1String(mi)};
}

}  // namespace

TEST(ScheduleKeys, CautaMinutTruncatesToAMultipleOfFiveAsTwoDigits) {
    const std::pair<quint16, const char*> cases[] = {{0, "00"},  {4, "00"},  {5, "05"}, {9, "05"},
                                                     {30, "30"}, {34, "30"}, {59, "55"}};
    for (const auto& [minute, expected] : cases)
        EXPECT_EQ(cauta_minut(minute), QLatin1String(expected)) << minute;
}

TEST(ScheduleKeys, AJobsKeyTakesTheMomentForEveryWildcardAndBadRowsHaveNone) {
    const struct {
        JobTime job;
        const char* moment;
        const char* key;  // nullptr: no key
    } cases[] = {
        {job("####", "##", "##", "##", "##"), "2026-12-16 10:07", "202612161005"},
        {job("####", "##", "##", "##", "##"), "2026-12-16 10:00", "202612161000"},
        {job("####", "##", "##", "08", "30"), "2026-12-16 10:07", "202612160830"},
        {job("2027", "01", "##", "##", "15"), "2026-12-16 23:59", "202701162315"},
        {job("2026", "12", "16", "10", "05"), "2026-12-16 10:05", "202612161005"},
        {job("####", "##", "##", "99", "00"), "2026-12-16 10:00", nullptr},
        {job("####", "##", "##", "10", "ab"), "2026-12-16 10:00", nullptr},
        {job("####", "##", "##", "10", "07"), "2026-12-16 10:07", nullptr},
        {job("####", "##", "##", "10", "60"), "2026-12-16 10:00", nullptr},
        {job("26", "##", "##", "##", "##"), "2026-12-16 10:00", nullptr},
        {job("###", "##", "##", "##", "##"), "2026-12-16 10:00", nullptr},
        {job("####", "13", "##", "##", "##"), "2026-12-16 10:00", nullptr},
        {job("####", "00", "##", "##", "##"), "2026-12-16 10:00", nullptr},
        {job("####", "##", "32", "##", "##"), "2026-12-16 10:00", nullptr},
        {job("####", "##", "1", "##", "##"), "2026-12-16 10:00", nullptr},
        {job("####", "##", "##", "#", "##"), "2026-12-16 10:00", nullptr},
        {job("", "", "", "", ""), "2026-12-16 10:00", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<QString> key = jobKey(c.job, at(c.moment));
        const QString label = c.job.year + c.job.month + c.job.day + c.job.hour + c.job.minute;
        if (c.key) {
            ASSERT_TRUE(key.has_value()) << label.toStdString();
            EXPECT_EQ(*key, QLatin1String(c.key)) << label.toStdString();
        } else {
            EXPECT_FALSE(key.has_value()) << label.toStdString();
        }
    }
    EXPECT_EQ(momentKey(at("2026-12-16 10:07")), QStringLiteral("202612161007"));
}

TEST(ScheduleKeys, AJobIsDueAtItsOwnMinuteOnlyForAKeyLaterThanItsLastRun) {
    const struct {
        const char* jobKey;
        const char* momentKey;
        const char* lastKey;
        bool due;
    } cases[] = {
        {"202612161000", "202612161000", "", true},
        {"202612161000", "202612161000", "202612160955", true},
        {"202612161000", "202612161000", "202612161000", false},  // ran for this key
        {"202612161000", "202612161000", "202612161055", false},  // clock put back
        {"202612161000", "202612161003", "", false},              // not its minute
        {"202612161000", "202612161000", "202612170959", false},  // under a day ahead
        {"202612161000", "202612161000", "202612171001", true},   // over a day ahead
        {"202612161000", "202612161000", "203001010000", true},   // a clock once far ahead
        {"202612161000", "202612161000", "garbage", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            isDue(QLatin1String(c.jobKey), QLatin1String(c.momentKey), QLatin1String(c.lastKey)),
            c.due)
            << c.jobKey << " " << c.momentKey << " " << c.lastKey;
}

TEST(ScheduleKeys, ADatedJobWasMissedWhenItsDatePassedAfterItsLastRun) {
    const QDate today(2026, 12, 16);
    const struct {
        JobTime job;
        const char* lastKey;
        bool missed;
    } cases[] = {
        {job("2026", "12", "15", "10", "00"), "", true},
        {job("2026", "12", "15", "10", "00"), "202612151000", false},
        {job("2026", "12", "16", "10", "00"), "", false},  // today: not passed yet
        {job("2026", "12", "17", "10", "00"), "", false},
        {job("####", "##", "##", "10", "00"), "", false},  // every day
        {job("####", "11", "##", "10", "00"), "202611301000", false},
        {job("####", "11", "##", "10", "00"), "202611101000", true},
        {job("2026", "12", "15", "99", "00"), "", false},  // a bad row
    };
    for (const auto& c : cases) {
        const QString label = c.job.year + c.job.month + c.job.day + c.job.hour + c.job.minute;
        EXPECT_EQ(wasMissed(c.job, QLatin1String(c.lastKey), today), c.missed)
            << label.toStdString() << " " << c.lastKey;
    }
}
