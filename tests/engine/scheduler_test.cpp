/*
 * Checks when scheduled jobs are announced, run, queued, passed over or told as missed, using a
 * fixed clock and a Schedule table in a temporary home. A test inserts rows, sets the clock and
 * ticks; the scheduler answers through callbacks that the fixture collects in lists. A due job
 * becomes a notice, then waits for an answer or is run at once by the fixture in place of a timer,
 * and running it leads to a send. Assertions compare job@minute keys and the row's own columns,
 * which keep the last run and so outlive a scheduler.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <stdexcept>

#include "TempHome.h"
#include "core/Clock.h"
#include "schedule/Scheduler.h"

namespace {

// The text must have exactly this layout, seconds included; anything else gives an invalid
// QDateTime rather than an error.
QDateTime at(const char* text) {
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Members are destroyed in reverse order, so the scheduler goes before the clock and the database
// it works on. GoogleTest builds a new fixture for each test; a test that loops over cases has to
// clear rows and lists itself.
struct SchedulerTest : ::testing::Test {
    TempHome home;
    FixedClock clock{at("2026-12-16 09:58:00")};
    std::unique_ptr<Scheduler> scheduler;
    QList<ScheduledNotice> notices;
    QList<ScheduledSend> sent;
    int missed = 0;
    QList<ScheduledNotice> late;  // queued jobs whose time passed while they waited
    // Jobs without confirmation run when their notice's timer fires; the
    // tests fire it at once.
    bool runUnconfirmed = true;

    void SetUp() override {
        Clock::install(&clock);
        makeScheduler();
    }
    // The installed pointer leads to a member of this fixture, so it must not stay installed after
    // the fixture is gone.
    void TearDown() override { Clock::install(nullptr); }

    // A new scheduler on the same database: what a restart of the program gives.
    void makeScheduler() {
        // The lists and the missed count carry on over a restart, so a test can count across both
        // schedulers. Handlers a test set itself, such as invalidJob, go with the old scheduler.
        scheduler = std::make_unique<Scheduler>(home.db.db());
        scheduler->announce = [this](const ScheduledNotice& n) { notices << n; };
        scheduler->send = [this](const ScheduledSend& s) {
            sent << s;
            return 1;
        };
        scheduler->missedJobs = [this] { ++missed; };
        scheduler->lateJob = [this](const ScheduledNotice& n) { late << n; };
    }

    // The time list must hold exactly five parts, year to minute, for C0 to C4; the remaining
    // values follow the column order of the INSERT. C7, the moment of the last run, is left out so
    // that it stays empty until the job runs. C10 starts with lastKey, C11 asks for SMS and C12
    // for mail.
    void addJob(const QString& key, const QStringList& time, bool confirm = false,
                bool cancelled = false, const QString& lastKey = {}) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral(
            "INSERT INTO Schedule (C0, C1, C2, C3, C4, C5, C6, C8, C9, C10, C11, C12, CNP) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QString& part : time) q.addBindValue(part);
        for (const QVariant& v :
             QVariantList{confirm, QStringLiteral("0722 <x>"), QStringLiteral("Text of ") + key,
                          cancelled, lastKey, true, false, key})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
    }
    QString column(const QString& key, const char* name) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral("SELECT %1 FROM Schedule WHERE CNP = ?").arg(QLatin1String(name)));
        q.addBindValue(key);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // An UPDATE that matches no row still succeeds, so a mistyped key passes unnoticed here.
    void setColumn(const QString& key, const char* name, const QVariant& value) {
        QSqlQuery q(home.db.db());
        q.prepare(
            QStringLiteral("UPDATE Schedule SET %1 = ? WHERE CNP = ?").arg(QLatin1String(name)));
        q.addBindValue(value);
        q.addBindValue(key);
        ASSERT_TRUE(q.exec());
    }

    // One clock tick.
    void tick() {
        scheduler->tick(Clock::current());
        fireNoticeTimer();
    }
    // A job offered without confirmation runs, as the notice's timer would run it.
    void fireNoticeTimer() {
        // A loop, because running one job can announce the next queued one, which may also need no
        // confirmation. It stops at a job that wants an answer, or when the last notice is not for
        // the pending job.
        while (runUnconfirmed && !scheduler->pendingJob().isEmpty() && !notices.isEmpty() &&
               !notices.last().confirm && notices.last().job == scheduler->pendingJob())
            scheduler->runPending(scheduler->pendingJob());
    }
    // Ticks every stepSeconds until the clock reaches the end.
    void runUntil(const QDateTime& end, int stepSeconds = 20) {
        // The end itself is not ticked, and the clock stops at or just past it; a following call
        // goes on from there. From 09:59:30 in steps of 20 seconds the ticks fall at :30, :50 and
        // :10. A step over 60 seconds could jump across a due minute.
        while (clock.now() < end) {
            tick();
            clock.advanceMs(stepSeconds * 1000);
        }
    }
    QStringList keysOf(const QList<ScheduledNotice>& list) {
        QStringList out;
        for (const ScheduledNotice& n : list) out << n.job + QLatin1Char('@') + n.key;
        return out;
    }
};

const QStringList kEveryFive{"####", "##", "##", "##", "##"};

TEST_F(SchedulerTest, AJobWithWildcardsEverywhereRunsAtEveryFifthMinuteOfAnHour) {
    addJob(QStringLiteral("J"), kEveryFive);
    clock.set(at("2026-12-16 09:59:30"));
    runUntil(at("2026-12-16 10:59:59"));
    QStringList expected;
    // The key is the due minute without separators, padded to two digits: minute 5 gives
    // J@202612161005.
    for (int m = 0; m < 60; m += 5)
        expected << QStringLiteral("J@2026121610%1").arg(m, 2, 10, QLatin1Char('0'));
    EXPECT_EQ(keysOf(notices), expected);
    ASSERT_EQ(sent.size(), 12);
    EXPECT_EQ(sent.first().destination, QStringLiteral("0722 <x>"));
    EXPECT_EQ(sent.first().text, QStringLiteral("Text of J"));
    EXPECT_TRUE(sent.first().sms);
    EXPECT_FALSE(sent.first().mail);
    // C10 keeps the due minute and C7 the actual moment. The first tick within 10:55 comes at
    // 10:55:10, hence the ten seconds.
    EXPECT_EQ(column(QStringLiteral("J"), "C10"), QStringLiteral("202612161055"));
    EXPECT_EQ(column(QStringLiteral("J"), "C7"), QStringLiteral("2026-12-16 10:55:10"));
}

// Ticks come at ten seconds past each minute for three days, so the due minute 08:30 is met once a
// day.
TEST_F(SchedulerTest, ADailyJobRunsOnceADayAtItsTime) {
    addJob(QStringLiteral("D"), {"####", "##", "##", "08", "30"});
    clock.set(at("2026-12-16 00:00:10"));
    runUntil(at("2026-12-18 23:59:30"), 60);
    EXPECT_EQ(keysOf(notices), (QStringList{"D@202612160830", "D@202612170830", "D@202612180830"}));
    EXPECT_EQ(sent.size(), 3);
}

TEST_F(SchedulerTest, ADismissedConfirmationJobComesAgainOnlyAtItsNextTime) {
    addJob(QStringLiteral("C"), kEveryFive, true);
    clock.set(at("2026-12-16 10:00:05"));
    tick();
    ASSERT_EQ(keysOf(notices), QStringList{"C@202612161000"});
    EXPECT_EQ(scheduler->pendingJob(), QStringLiteral("C"));
    scheduler->dismissPending();
    runUntil(at("2026-12-16 10:04:59"));
    EXPECT_EQ(notices.size(), 1);
    runUntil(at("2026-12-16 10:05:30"));
    EXPECT_EQ(keysOf(notices), (QStringList{"C@202612161000", "C@202612161005"}));
    EXPECT_TRUE(sent.isEmpty());
    // Left unanswered, it is not offered again over itself.
    runUntil(at("2026-12-16 10:10:30"));
    EXPECT_EQ(notices.size(), 2);
    // By now 10:10 has come due as well, but the run is recorded under the key of the notice on
    // show, 10:05.
    scheduler->runPending(QStringLiteral("C"));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(column(QStringLiteral("C"), "C10"), QStringLiteral("202612161005"));
    EXPECT_TRUE(scheduler->pendingJob().isEmpty());
}

TEST_F(SchedulerTest, ACancelledJobIsNeverAnnounced) {
    addJob(QStringLiteral("X"), kEveryFive, false, true);
    clock.set(at("2026-12-16 09:59:30"));
    runUntil(at("2026-12-16 10:30:00"));
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(sent.isEmpty());
}

// The bad parts are an hour of 99, a minute of "ab" and a year of "20x6". Several checks pass
// during the run, so a report for each check would show up as repeated names.
TEST_F(SchedulerTest, RowsWithoutAValidTimeAreNeverDueAndDoNotStopTheOthers) {
    addJob(QStringLiteral("A"), {"####", "##", "##", "99", "##"});
    addJob(QStringLiteral("B"), {"####", "##", "##", "##", "ab"});
    addJob(QStringLiteral("C"), {"20x6", "##", "##", "##", "##"});
    addJob(QStringLiteral("X"), {"####", "##", "##", "77", "##"}, false, true);
    addJob(QStringLiteral("Z"), kEveryFive);
    QStringList told;
    scheduler->invalidJob = [&](const QString& job, const QString&) { told << job; };
    clock.set(at("2026-12-16 09:59:30"));
    runUntil(at("2026-12-16 10:10:30"));
    EXPECT_EQ(keysOf(notices), (QStringList{"Z@202612161000", "Z@202612161005", "Z@202612161010"}));
    EXPECT_EQ(column(QStringLiteral("A"), "C10"), QString());
    // Each is told once; a cancelled one not at all.
    told.sort();
    EXPECT_EQ(told, (QStringList{"A", "B", "C"}));
}

// The order follows the time columns compared as text, where '#' sorts before digits. B has a
// wildcard hour and comes first, A fixes the hour, D also the day, and C also the year and comes
// last.
TEST_F(SchedulerTest, JobsDueAtOneMomentAllRunAnnouncedInTurn) {
    addJob(QStringLiteral("A"), {"####", "##", "##", "10", "00"}, true);
    addJob(QStringLiteral("B"), {"####", "##", "##", "##", "00"});
    addJob(QStringLiteral("C"), {"2026", "12", "16", "10", "00"}, true);
    addJob(QStringLiteral("D"), {"####", "##", "16", "10", "00"});
    clock.set(at("2026-12-16 10:00:02"));
    tick();
    // In date order: B ran by its timer, A waits for its confirmation and the
    // others wait behind it.
    ASSERT_EQ(keysOf(notices), (QStringList{"B@202612161000", "A@202612161000"}));
    EXPECT_EQ(scheduler->queuedJobs(), (QStringList{"D", "C"}));
    runUntil(at("2026-12-16 10:01:00"));
    EXPECT_EQ(notices.size(), 2);
    // D is cancelled while it waits: its turn is skipped.
    setColumn(QStringLiteral("D"), "C9", true);
    scheduler->runPending(QStringLiteral("A"));
    EXPECT_EQ(keysOf(notices), (QStringList{"B@202612161000", "A@202612161000", "C@202612161000"}));
    EXPECT_EQ(scheduler->pendingJob(), QStringLiteral("C"));
    // A stale run request (an old notice's button) changes nothing.
    scheduler->runPending(QStringLiteral("A"));
    // Only B and A have been sent; had the stale request been taken for the pending job, C would
    // have gone out here without its confirmation.
    EXPECT_EQ(sent.size(), 2);
    scheduler->runPending(QStringLiteral("C"));
    QStringList ran;
    for (const ScheduledSend& s : sent) ran << s.job;
    EXPECT_EQ(ran, (QStringList{"B", "A", "C"}));
    for (const char* job : {"A", "B", "C"})
        EXPECT_EQ(column(QLatin1String(job), "C10"), QStringLiteral("202612161000")) << job;
    EXPECT_EQ(column(QStringLiteral("D"), "C10"), QString());
    EXPECT_TRUE(scheduler->pendingJob().isEmpty());
}

// B comes due at 10:00, 10:05 and 10:10 while A waits, yet it holds one place in the queue and its
// key moves on to 10:10. A is not queued behind its own open notice.
TEST_F(SchedulerTest, AJobWaitingInTheQueueKeepsOnlyItsNewestKey) {
    addJob(QStringLiteral("A"), kEveryFive, true);
    addJob(QStringLiteral("B"), kEveryFive);
    runUnconfirmed = false;  // nothing answers: B waits behind A
    clock.set(at("2026-12-16 10:00:02"));
    runUntil(at("2026-12-16 10:10:30"));
    EXPECT_EQ(keysOf(notices), QStringList{"A@202612161000"});
    EXPECT_EQ(scheduler->queuedJobs(), QStringList{"B"});
    scheduler->dismissPending();
    EXPECT_EQ(keysOf(notices), (QStringList{"A@202612161000", "B@202612161010"}));
}

// A job queued behind an unanswered confirmation keeps the key it was due
// for: answered within ten minutes it still runs; answered later it is told
// as late and passed over, and runs again at its next time.
TEST_F(SchedulerTest, AQueuedJobWhoseTimePassedLongAgoIsToldAndNotRun) {
    struct Case {
        const char* answered;
        bool runs;
    };
    // Both jobs are due at 08:30. The ten minutes count from the start of that minute and include
    // their last second: 08:40:00 still runs B, 08:40:01 does not.
    for (const Case c : {Case{"2026-12-16 08:34:00", true}, Case{"2026-12-16 08:40:00", true},
                         Case{"2026-12-16 08:40:01", false}, Case{"2026-12-16 13:00:00", false}}) {
        SCOPED_TRACE(c.answered);
        QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Schedule"));
        notices.clear();
        sent.clear();
        late.clear();
        // A new scheduler starts with no pending job, queue or examined minute from the case
        // before, whose clock had already reached the next day.
        makeScheduler();
        // Same time: A comes first by its key and waits for its confirmation.
        addJob(QStringLiteral("A"), {"####", "##", "##", "08", "30"}, true);
        addJob(QStringLiteral("B"), {"####", "##", "##", "08", "30"});
        clock.set(at("2026-12-16 08:29:50"));
        runUntil(at(c.answered));
        // The ticks overshoot: for 08:40:01 they leave the clock at 08:40:10. Setting it exactly
        // is what tests the limit to the second.
        clock.set(at(c.answered));
        ASSERT_EQ(keysOf(notices), QStringList{"A@202612160830"});
        EXPECT_EQ(scheduler->queuedJobs(), QStringList{"B"});
        // A runs even at 13:00, since the limit holds for jobs still in the queue and not for one
        // already on show. This call also takes B from the queue, offering it or telling it as
        // late.
        scheduler->runPending(QStringLiteral("A"));
        fireNoticeTimer();
        QStringList ran;
        for (const ScheduledSend& s : sent) ran << s.job;
        EXPECT_EQ(ran, c.runs ? (QStringList{"A", "B"}) : (QStringList{"A"}));
        ASSERT_EQ(keysOf(late), c.runs ? QStringList{} : QStringList{"B@202612160830"});
        if (!c.runs) {
            EXPECT_EQ(late.first().destination, QStringLiteral("0722 <x>"));
        }
        EXPECT_TRUE(scheduler->pendingJob().isEmpty());
        EXPECT_TRUE(scheduler->queuedJobs().isEmpty());
        // Passing B over leaves its last run empty, so it is not recorded as having run.
        EXPECT_EQ(column(QStringLiteral("B"), "C10"), c.runs ? "202612160830" : "");
        // The next day it runs at its time like any other day.
        runUntil(at("2026-12-17 08:31:00"), 60);
        ASSERT_EQ(scheduler->pendingJob(), QStringLiteral("A"));
        scheduler->runPending(QStringLiteral("A"));
        fireNoticeTimer();
        EXPECT_EQ(keysOf(notices).last(), QStringLiteral("B@202612170830"));
        EXPECT_EQ(sent.last().job, QStringLiteral("B"));
        EXPECT_EQ(late.size(), c.runs ? 0 : 1);
    }
}

// What runs is what the job's row says when it runs, not what it said when
// the notice appeared.
TEST_F(SchedulerTest, AnOfferedJobCancelledOrChangedBeforeItRunsDoesNotRun) {
    struct Case {
        const char* what;
        const char* column;
        QVariant value;
        bool runs;
    };
    // An hour of 11 no longer fits the offered key 202612161000, and a C10 equal to that key means
    // the run has already happened. A changed text is no obstacle: the new text is what goes out.
    const Case cases[] = {
        {"untouched", "C8", QStringLiteral("Text of J"), true},
        {"cancelled", "C9", true, false},
        {"moved to another hour", "C3", QStringLiteral("11"), false},
        {"run meanwhile for this key", "C10", QStringLiteral("202612161000"), false},
        {"new text", "C8", QStringLiteral("edited"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Schedule"));
        notices.clear();
        sent.clear();
        makeScheduler();
        addJob(QStringLiteral("J"), {"####", "##", "##", "10", "00"}, true);
        addJob(QStringLiteral("K"), {"####", "##", "##", "10", "00"}, true);
        clock.set(at("2026-12-16 10:00:02"));
        tick();
        ASSERT_EQ(scheduler->pendingJob(), QStringLiteral("J"));
        setColumn(QStringLiteral("J"), c.column, c.value);
        // Still within the due minute, so a refusal can only come from the changed row and not
        // from lateness.
        clock.set(at("2026-12-16 10:00:09"));
        scheduler->runPending(QStringLiteral("J"));
        ASSERT_EQ(sent.size(), c.runs ? 1 : 0);
        if (c.runs) {
            EXPECT_EQ(sent.first().text, c.value.toString());
        }
        // Either way the job is no longer pending and the next one is offered.
        EXPECT_EQ(scheduler->pendingJob(), QStringLiteral("K"));
        // C7 is written only by a real run, so it shows whether J ran even though the job is gone
        // from pending either way.
        EXPECT_EQ(column(QStringLiteral("J"), "C7").isEmpty(), !c.runs);
    }
}

// The row remembers just its newest key, 02:35 for J after the first pass. A test for equality
// with it would let 02:25 and 02:30 run again, so older keys have to be held back too.
TEST_F(SchedulerTest, PuttingTheClockBackNeverRunsAJobTwiceForOneKey) {
    addJob(QStringLiteral("J"), kEveryFive);
    addJob(QStringLiteral("D"), {"####", "##", "##", "02", "30"});
    clock.set(at("2026-12-16 02:24:30"));
    runUntil(at("2026-12-16 02:36:00"));
    EXPECT_EQ(keysOf(notices), (QStringList{"J@202612160225", "J@202612160230", "D@202612160230",
                                            "J@202612160235"}));
    // A manual correction across two due minutes.
    clock.set(at("2026-12-16 02:24:30"));
    runUntil(at("2026-12-16 02:36:00"));
    EXPECT_EQ(notices.size(), 4);
    // The end of daylight saving time: the hour runs a second time.
    runUntil(at("2026-12-16 02:59:59"));
    // Eight by now: the four from before, and J at 02:40, 02:45, 02:50 and 02:55.
    const qsizetype beforeRepeat = notices.size();
    clock.set(at("2026-12-16 02:00:00"));
    runUntil(at("2026-12-16 02:59:59"));
    EXPECT_EQ(notices.size(), beforeRepeat);
    runUntil(at("2026-12-16 03:00:30"));
    EXPECT_EQ(keysOf(notices).last(), QStringLiteral("J@202612160300"));
    QStringList keys = keysOf(notices);
    keys.removeDuplicates();
    EXPECT_EQ(keys.size(), notices.size());
    EXPECT_EQ(sent.size(), notices.size());
}

// Unlike a clock put back by minutes or an hour, a last run years ahead is not believed; otherwise
// J would stay silent until 2030. The run then replaces it with the true key.
TEST_F(SchedulerTest, ALastRunLeftByAClockFarAheadDoesNotBlockTheJob) {
    addJob(QStringLiteral("J"), kEveryFive, false, false, QStringLiteral("203001010000"));
    clock.set(at("2026-12-16 10:00:02"));
    tick();
    EXPECT_EQ(keysOf(notices), QStringList{"J@202612161000"});
    EXPECT_EQ(column(QStringLiteral("J"), "C10"), QStringLiteral("202612161000"));
}

TEST_F(SchedulerTest, ARestartInsideTheDueMinuteDoesNotRunTheJobAgain) {
    addJob(QStringLiteral("D"), {"####", "##", "##", "08", "30"});
    clock.set(at("2026-12-16 08:30:05"));
    tick();
    ASSERT_EQ(sent.size(), 1);
    makeScheduler();
    clock.set(at("2026-12-16 08:30:40"));
    tick();
    // Shows that the new scheduler did examine minute 30, so it was the last run stored in the row
    // that kept the job from going out again.
    EXPECT_EQ(scheduler->lastMinute(), QStringLiteral("30"));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(notices.size(), 1);
}

// lastMinute is the minute last examined, not the minute of the last tick: it stays 03 at 10:04. A
// restarted watch holds "##", which equals no real minute.
TEST_F(SchedulerTest, TheScheduleIsExaminedAtStartAndThenAtEveryFifthMinuteOnly) {
    addJob(QStringLiteral("S"), {"####", "##", "##", "##", "##"});
    clock.set(at("2026-12-16 10:03:10"));
    tick();
    EXPECT_EQ(scheduler->lastMinute(), QStringLiteral("03"));
    clock.set(at("2026-12-16 10:04:10"));
    tick();
    EXPECT_EQ(scheduler->lastMinute(), QStringLiteral("03"));
    clock.set(at("2026-12-16 10:05:00"));
    tick();
    EXPECT_EQ(scheduler->lastMinute(), QStringLiteral("05"));
    EXPECT_EQ(keysOf(notices), QStringList{"S@202612161005"});
    scheduler->restartMinuteWatch();
    EXPECT_EQ(scheduler->lastMinute(), QStringLiteral("##"));
}

TEST_F(SchedulerTest, RunningWritesTheLastRunBeforeTheMessagesAreQueued) {
    addJob(QStringLiteral("J"), kEveryFive);
    addJob(QStringLiteral("K"), kEveryFive);
    QStringList seenBySender;
    // The column is read inside the callback, so it shows what the database held before the send
    // returned. The return type is spelled out because a body that only throws would be deduced as
    // void.
    scheduler->send = [&](const ScheduledSend& s) -> int {
        seenBySender << column(s.job, "C10");
        throw std::runtime_error("the sender failed");
    };
    clock.set(at("2026-12-16 10:00:02"));
    tick();
    // The failure is swallowed: the next job still runs and nothing stays pending.
    EXPECT_EQ(seenBySender, (QStringList{"202612161000", "202612161000"}));
    EXPECT_TRUE(scheduler->pendingJob().isEmpty());
    EXPECT_TRUE(scheduler->queuedJobs().isEmpty());
}

// A direct run makes no notice and takes the current minute as its key, even 10:07, which is no
// fifth minute. That key differs from 12:00, so the dated run still follows and makes the second
// send.
TEST_F(SchedulerTest, RunningFromTheWindowUsesTheMomentsKeyAndKeepsADatedJobForItsTime) {
    addJob(QStringLiteral("F"), {"2026", "12", "16", "12", "00"});
    clock.set(at("2026-12-16 10:07:40"));
    EXPECT_TRUE(scheduler->ExecutaJob(QStringLiteral("F")));
    EXPECT_EQ(column(QStringLiteral("F"), "C10"), QStringLiteral("202612161007"));
    EXPECT_EQ(column(QStringLiteral("F"), "C7"), QStringLiteral("2026-12-16 10:07:40"));
    EXPECT_FALSE(scheduler->ExecutaJob(QStringLiteral("nobody")));
    clock.set(at("2026-12-16 11:59:50"));
    runUntil(at("2026-12-16 12:00:30"));
    EXPECT_EQ(keysOf(notices), QStringList{"F@202612161200"});
    EXPECT_EQ(sent.size(), 2);
}

// M was due the day before and has no last run. The callback carries no job, so the count is of
// calls, not of missed jobs.
TEST_F(SchedulerTest, AMissedDatedJobIsToldOnceAtTheNextStart) {
    addJob(QStringLiteral("M"), {"2026", "12", "15", "10", "00"});
    addJob(QStringLiteral("Z"), kEveryFive);
    clock.set(at("2026-12-16 10:00:05"));
    tick();
    // Something was due: the look for missed jobs waits for a quiet check.
    EXPECT_EQ(missed, 0);
    runUntil(at("2026-12-16 10:20:00"));
    EXPECT_EQ(missed, 0);
    // Z was due at each check; with Z cancelled, the next check is quiet.
    setColumn(QStringLiteral("Z"), "C9", true);
    runUntil(at("2026-12-16 10:35:00"));
    // The checks at 10:20, 10:25 and 10:30 were all quiet, but only the first of them told it.
    EXPECT_EQ(missed, 1);
    // The next start tells it again, once.
    makeScheduler();
    runUntil(at("2026-12-16 10:45:00"));
    EXPECT_EQ(missed, 2);
    // Once run (from the window, say) it no longer counts as missed.
    setColumn(QStringLiteral("M"), "C10", QStringLiteral("202612151000"));
    makeScheduler();
    runUntil(at("2026-12-16 10:50:00"));
    EXPECT_EQ(missed, 2);
}

}  // namespace
