/*
 * Checks when scheduled jobs run. A job's time is five strings, any of which can be a wildcard of
 * "#" signs, and jobKey fills those from a given moment to make a twelve-digit key. isDue compares
 * that key with the key of the moment and of the last run; the last run is what keeps a job from
 * running twice. wasMissed looks back for dated jobs, while nextRun and liesBehind look ahead and
 * behind for display or planning of the same patterns.
 */
#include <gtest/gtest.h>

#include "schedule/ScheduleKeys.h"

using namespace schedule_keys;

namespace {

// The text must have exactly this shape, as fromString otherwise returns an invalid date.
QDateTime at(const char* text) {
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Takes its parts in the order year, month, day, hour, minute.
JobTime job(const char* y, const char* mo, const char* d, const char* h, const char* mi) {
    return {QLatin1String(y), QLatin1String(mo), QLatin1String(d), QLatin1String(h),
            QLatin1String(mi)};
}

}  // namespace

TEST(ScheduleKeys, CautaMinutTruncatesToAMultipleOfFiveAsTwoDigits) {
    // Always two digits, because the result becomes part of a fixed-width key: 4 gives "00" and 9
    // gives "05".
    const std::pair<quint16, const char*> cases[] = {{0, "00"},  {4, "00"},  {5, "05"}, {9, "05"},
                                                     {30, "30"}, {34, "30"}, {59, "55"}};
    for (const auto& [minute, expected] : cases)
        EXPECT_EQ(cauta_minut(minute), QLatin1String(expected)) << minute;
}

TEST(ScheduleKeys, AJobsKeyTakesTheMomentForEveryWildcardAndBadRowsHaveNone) {
    // A wildcard minute is rounded down to a multiple of five, so 10:07 gives 1005, while a fixed
    // 08:30 stays 0830 whatever the moment. A row has no key if a part has the wrong width, is out
    // of range or no number, or if its minute is not a multiple of five, such as 07.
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
            // Stops the test before an empty optional is dereferenced.
            ASSERT_TRUE(key.has_value()) << label.toStdString();
            EXPECT_EQ(*key, QLatin1String(c.key)) << label.toStdString();
        } else {
            EXPECT_FALSE(key.has_value()) << label.toStdString();
        }
    }
    // Unlike a job's key, this one keeps the exact minute.
    EXPECT_EQ(momentKey(at("2026-12-16 10:07")), QStringLiteral("202612161007"));
}

TEST(ScheduleKeys, AJobIsDueAtItsOwnMinuteOnlyForAKeyLaterThanItsLastRun) {
    // Both keys must be equal, so at 10:03 a job of 10:00 is not due. Keys have a fixed width, so
    // their order as text is their order in time, and a last run at or after the key blocks the
    // job. The block ends once the last run is over a day ahead; otherwise a key from 2030 would
    // silence the job until then. A last key that cannot be read counts as no run.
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
    // What counts is the latest date before today that the pattern matches. For any day in
    // November that is the 30th: a last run on the 30th covers it, one on the 10th does not. A
    // pattern without any fixed date part is not reported as missed.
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

// When a job runs next, seen from 2026-12-17 10:02, and whether its time lies
// behind that moment. The schedule is examined at every fifth minute only, so
// the current five minutes (10:00) are already past.
TEST(ScheduleKeys, TheNextRunIsTheFirstFifthMinuteAheadThatTheJobMatches) {
    // Lies between two fifth minutes, so the earliest possible run is 10:05.
    const QDateTime now = at("2026-12-17 10:02");
    // The two results are independent. A daily 08:30 has a next run tomorrow and also lies behind;
    // 10:00 today has no next run, yet does not lie behind while its five minutes last. Dates must
    // exist to be a next run: 29 February waits until 2028, and 31 November never comes. With a
    // last run at 10:10, the matches at 10:05 and 10:10 are passed over and 10:15 is next.
    const struct {
        JobTime job;
        const char* lastKey;
        const char* next;  // nullptr: never
        bool behind;
    } cases[] = {
        {job("2026", "12", "17", "10", "30"), "", "2026-12-17 10:30", false},
        {job("2026", "12", "17", "10", "05"), "", "2026-12-17 10:05", false},
        {job("2026", "12", "17", "10", "00"), "", nullptr, false},  // examined at 10:00
        {job("2026", "12", "17", "08", "30"), "", nullptr, true},
        {job("2025", "##", "##", "##", "##"), "", nullptr, true},
        {job("2026", "12", "31", "23", "55"), "", "2026-12-31 23:55", false},
        {job("2027", "01", "01", "00", "00"), "", "2027-01-01 00:00", false},
        {job("####", "##", "##", "##", "##"), "", "2026-12-17 10:05", false},
        {job("####", "##", "##", "##", "00"), "", "2026-12-17 11:00", false},
        {job("####", "##", "##", "08", "30"), "", "2026-12-18 08:30", true},
        {job("####", "##", "##", "10", "##"), "", "2026-12-17 10:05", false},
        {job("####", "##", "##", "09", "##"), "", "2026-12-18 09:00", true},
        {job("####", "##", "17", "09", "##"), "", "2027-01-17 09:00", true},
        {job("####", "03", "##", "##", "##"), "", "2027-03-01 00:00", true},
        {job("####", "##", "31", "12", "00"), "", "2026-12-31 12:00", false},
        {job("####", "11", "31", "12", "00"), "", nullptr, true},  // 31 November
        {job("####", "02", "29", "12", "00"), "", "2028-02-29 12:00", true},
        {job("2027", "02", "29", "12", "00"), "", nullptr, false},
        {job("2099", "12", "31", "23", "55"), "", "2099-12-31 23:55", false},
        // Its last run counts: a key run already does not come again ...
        {job("2026", "12", "17", "10", "30"), "202612171030", nullptr, false},
        {job("####", "##", "##", "##", "##"), "202612171010", "2026-12-17 10:15", false},
        // ... unless that run is more than a day ahead (a clock once wrong).
        {job("2026", "12", "17", "10", "30"), "202612201030", "2026-12-17 10:30", false},
        {job("####", "##", "##", "99", "00"), "", nullptr, false},  // a bad row
    };
    for (const auto& c : cases) {
        const QString label = c.job.year + c.job.month + c.job.day + c.job.hour + c.job.minute +
                              QLatin1Char('/') + QLatin1String(c.lastKey);
        const std::optional<QDateTime> next = nextRun(c.job, now, QLatin1String(c.lastKey));
        if (c.next) {
            ASSERT_TRUE(next.has_value()) << label.toStdString();
            EXPECT_EQ(*next, at(c.next)) << label.toStdString();
        } else {
            // value_or lets the message print whatever was found, since the optional is expected
            // to be empty here.
            EXPECT_FALSE(next.has_value()) << label.toStdString() << " "
                                           << next.value_or(QDateTime()).toString().toStdString();
        }
        // Takes no last run: it judges the time pattern alone.
        EXPECT_EQ(liesBehind(c.job, now), c.behind) << label.toStdString();
    }
    // Exactly at a fifth minute, that minute is examined now and does not count.
    EXPECT_EQ(nextRun(job("####", "##", "##", "##", "##"), at("2026-12-17 10:05")),
              at("2026-12-17 10:10"));
    // One minute before a fifth minute, that minute still lies ahead and counts.
    EXPECT_EQ(nextRun(job("2026", "12", "17", "10", "05"), at("2026-12-17 10:04")),
              at("2026-12-17 10:05"));
}
