#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <ostream>

#include "TempHome.h"
#include "core/Clock.h"
#include "engine/Gateway.h"
#include "schedule/RestartCheck.h"
#include "schedule/RestartTimetable.h"

// Moments in failure messages as they read, not as bytes.
void PrintTo(const QDateTime& t, std::ostream* os) {
    *os << t.toString(QStringLiteral("ddd yyyy-MM-dd hh:mm:ss")).toStdString();
}

namespace {

// Monday 14 December 2026 and the days around it.
QDateTime at(int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}
constexpr int kMonday = 14;

// Position of "hh:00:00" in an hour list.
int hour(int h) {
    return h + 1;
}

RestartTimetable mondayAtThree() {
    RestartTimetable plan;
    plan.active = true;
    // A minute: the restarted program ticks at the same second as before.
    plan.delay = 60;
    plan.days[0].ticked = true;
    plan.days[0].hours[2] = hour(3);
    return plan;
}

// The program as the launcher runs it: it ticks every minute from its start;
// when the check asks for a restart, "Last restart" is stored and a new run
// starts after the delay, reading it back. Gives the moments restarts were asked.
QList<QDateTime> simulate(const RestartTimetable& plan, QDateTime start, const QDateTime& end,
                          QDateTime stored = {}) {
    QList<QDateTime> restarts;
    RestartCheck check(stored, start);
    for (QDateTime now = start.addSecs(60); now < end; now = now.addSecs(60)) {
        if (!check.due(plan, now)) continue;
        restarts << now;
        stored = now;
        start = now.addSecs(plan.delay);
        check = RestartCheck(stored, start);
        now = start;
    }
    return restarts;
}

TEST(RestartPlan, OverASimulatedWeek) {
    RestartTimetable tickedButEmpty = mondayAtThree();
    tickedButEmpty.days[0].hours = {};
    RestartTimetable inactive = mondayAtThree();
    inactive.active = false;
    RestartTimetable fourHours = mondayAtThree();
    fourHours.days[4] = {true, {hour(0), hour(12), hour(13), hour(23)}};  // Friday

    const QDateTime weekStart = at(13, 0, 0, 30);  // Sunday
    const QDateTime weekEnd = at(21, 0, 0);        // the next Monday
    struct Case {
        const char* name;
        RestartTimetable plan;
        QDateTime start;
        QDateTime stored;
        QList<QDateTime> expected;
    };
    const Case cases[] = {
        {"Monday 03:00 restarts once, at the first tick of the hour",
         mondayAtThree(),
         weekStart,
         {},
         {at(kMonday, 3, 0, 30)}},
        {"the restarted program reads its restart back",
         mondayAtThree(),
         at(kMonday, 3, 1, 5),
         at(kMonday, 3, 0, 35),
         {}},
        {"started at 03:20 with nothing stored", mondayAtThree(), at(kMonday, 3, 20), {}, {}},
        // An older restart on record must not make the 03:00 hour due again.
        {"started at 03:20 after last week's restart",
         mondayAtThree(),
         at(kMonday, 3, 20),
         at(7, 3, 0, 30),
         {}},
        {"started at 02:58 restarts at 03:00",
         mondayAtThree(),
         at(kMonday, 2, 58, 10),
         {},
         {at(kMonday, 3, 0, 10)}},
        {"a ticked day with empty lists", tickedButEmpty, weekStart, {}, {}},
        {"the plan switched off", inactive, weekStart, {}, {}},
        {"four hours on Friday",
         fourHours,
         weekStart,
         {},
         {at(kMonday, 3, 0, 30), at(18, 0, 0, 30), at(18, 12, 0, 30), at(18, 13, 0, 30),
          at(18, 23, 0, 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(simulate(c.plan, c.start, weekEnd, c.stored), c.expected);
    }
}

TEST(RestartPlan, TheNextWeekRestartsAgain) {
    const QList<QDateTime> restarts = simulate(mondayAtThree(), at(13, 12, 0, 30), at(24, 0, 0));
    EXPECT_EQ(restarts, (QList<QDateTime>{at(kMonday, 3, 0, 30), at(21, 3, 0, 30)}));
}

// The clock may be put back, by hand or by a time service, into hours the
// program has already lived through: none of them restarts it a second time.
TEST(RestartPlan, AClockPutBackDoesNotServeAnHourTwice) {
    RestartTimetable plan = mondayAtThree();
    RestartCheck check({}, at(kMonday, 2, 50));
    ASSERT_TRUE(check.due(plan, at(kMonday, 3, 0, 1)));
    check.restarted(at(kMonday, 3, 0, 1));  // a restart that did not end the program
    for (const QDateTime& now : {at(kMonday, 3, 1), at(kMonday, 3, 30), at(kMonday, 2, 59),
                                 at(kMonday, 3, 0, 1), at(kMonday, 3, 59, 59)})
        EXPECT_FALSE(check.due(plan, now)) << now.toString().toStdString();

    // Two chosen hours and the clock put back over both: the earlier hour was
    // lived through too, and does not restart either.
    plan.days[0].hours[3] = hour(2);
    RestartCheck afterThree(at(kMonday, 3, 0, 1), at(kMonday, 3, 1));
    for (const QDateTime& now : {at(kMonday, 1, 59), at(kMonday, 2, 0, 30), at(kMonday, 3, 0, 30)})
        EXPECT_FALSE(afterThree.due(plan, now)) << now.toString().toStdString();
    EXPECT_TRUE(afterThree.due(plan, at(21, 2, 0, 30))) << "a week later it is due again";

    // A restart on record years ahead was written by a clock that was wrong:
    // the plan goes on, only that hour itself is held back.
    RestartCheck wrongClock(QDateTime(QDate(2031, 12, 15), QTime(3, 0)), at(kMonday, 1, 0));
    EXPECT_TRUE(wrongClock.due(plan, at(kMonday, 2, 0, 30)));
    EXPECT_TRUE(wrongClock.due(plan, at(kMonday, 3, 0, 30)));
}

TEST(RestartPlan, VerificaRestartMatchesWholeHoursOfATickedDay) {
    RestartTimetable plan;
    plan.days[2] = {true, {0, hour(13), 0, 0}};  // Wednesday 13:00
    plan.days[3] = {false, {hour(3), 0, 0, 0}};  // Thursday, not ticked
    struct Case {
        int day;
        const char* hourText;
        bool expected;
    };
    for (const Case& c :
         {Case{3, "13:00:00", true}, Case{3, "3:00:00", false}, Case{3, "03:00:00", false},
          Case{3, "", false}, Case{4, "03:00:00", false}, Case{0, "13:00:00", false},
          Case{8, "13:00:00", false}}) {
        SCOPED_TRACE(std::to_string(c.day) + " " + c.hourText);
        EXPECT_EQ(plan.VerificaRestart(c.day, QLatin1String(c.hourText)), c.expected);
    }
    EXPECT_EQ(RestartTimetable::hourText(0), QString());
    EXPECT_EQ(RestartTimetable::hourText(1), QStringLiteral("00:00:00"));
    EXPECT_EQ(RestartTimetable::hourText(24), QStringLiteral("23:00:00"));
}

struct RestartStore : ::testing::Test {
    TempHome home;
    ParamStore params{home.db.connectionName()};
};

TEST_F(RestartStore, APlanComesBackAsStoredAndOddValuesAreBroughtIntoRange) {
    RestartTimetable plan = mondayAtThree();
    plan.delay = 45;
    plan.lock = true;
    plan.days[6] = {true, {hour(23), 0, hour(0), 0}};
    ASSERT_TRUE(plan.write(params));
    EXPECT_EQ(RestartTimetable::read(params), plan);
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Restart Time1Day7"), -1), 24);

    // Values put into the database by other means.
    params.SetParam_Integer(QStringLiteral("Restart delay"), 12);
    params.SetParam_Integer(QStringLiteral("Restart Time2Day1"), 30);
    params.SetParam_Integer(QStringLiteral("Restart Time3Day1"), -1);
    const RestartTimetable read = RestartTimetable::read(params);
    EXPECT_EQ(read.delay, 10);
    EXPECT_EQ(read.days[0].hours[1], 0);
    EXPECT_EQ(read.days[0].hours[2], 0);
    for (const auto& [typed, stored] : {std::pair{7, 10}, {93, 90}, {88, 90}, {62, 60}})
        EXPECT_EQ(RestartTimetable::fitDelay(typed), stored) << typed;
}

// The gateway's minute check, on the program's clock.
struct GatewayRestart : ::testing::Test {
    TempHome home;
    FixedClock clock{at(kMonday, 3, 0, 10)};
    std::optional<Gateway> gateway;

    void SetUp() override {
        Clock::install(&clock);
        RestartTimetable plan = mondayAtThree();
        plan.delay = 45;
        ASSERT_TRUE(plan.write(gateway.emplace(home.paths, home.db).params()));
    }
    void TearDown() override {
        gateway->FormClose({});
        Clock::install(nullptr);
    }
    void startTicking() {
        gateway->start();
        gateway->timers().TMRestartTimer.setInterval(20);
    }
    QDateTime lastRestart() {
        return gateway->params().GetParam_DateTime(QStringLiteral("Last restart"), {});
    }
};

TEST_F(GatewayRestart, TheHourStoresLastRestartThenAsksOnceWithTheDelay) {
    QList<QDateTime> storedWhenAsked;
    QObject::connect(&*gateway, &Gateway::restartDue,
                     [&](int) { storedWhenAsked << lastRestart(); });
    QSignalSpy asked(&*gateway, &Gateway::restartDue);
    // Started a minute before the hour.
    clock.set(at(kMonday, 2, 59, 50));
    startTicking();
    QTest::qWait(100);
    EXPECT_EQ(asked.count(), 0);
    clock.set(at(kMonday, 3, 0, 10));
    ASSERT_TRUE(asked.wait(2000));
    EXPECT_EQ(asked.at(0).at(0).toInt(), 45);
    EXPECT_EQ(storedWhenAsked, QList<QDateTime>{at(kMonday, 3, 0, 10)});
    // Nobody restarted the program: it is not asked again within the hour.
    for (const QDateTime& now : {at(kMonday, 3, 1), at(kMonday, 3, 59, 30)}) {
        clock.set(now);
        QTest::qWait(80);
    }
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(GatewayRestart, WithNobodyToRestartItTheHourPassesWithoutARecord) {
    clock.set(at(kMonday, 2, 59, 50));
    startTicking();
    clock.set(at(kMonday, 3, 0, 10));
    QTest::qWait(150);
    EXPECT_FALSE(gateway->params().Param_Exists(QStringLiteral("Last restart")));
    // Once someone listens the hour is due: the ticks did run.
    QSignalSpy asked(&*gateway, &Gateway::restartDue);
    EXPECT_TRUE(asked.wait(2000));
}

// The session lock, with stand-in tools on PATH.
struct SessionLock : ::testing::Test {
    TempHome home;
    QTemporaryDir bin;
    QByteArray savedPath = qgetenv("PATH");
    std::optional<Gateway> gateway;

    void SetUp() override {
        qputenv("PATH", bin.path().toLocal8Bit());
        gateway.emplace(home.paths, home.db);
        gateway->params().SetParam_Boolean(QStringLiteral("Workstation lock"), true);
        gateway->start();
    }
    void TearDown() override {
        gateway->FormClose({});
        qputenv("PATH", savedPath);
    }
    // A tool that notes its arguments in a file beside it and ends with the code.
    void tool(const char* name, int exitCode) {
        const QString path = bin.filePath(QLatin1String(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            QStringLiteral("#!/bin/sh\necho \"$@\" > \"%1.ran\"\necho 'No session' >&2\nexit %2\n")
                .arg(path)
                .arg(exitCode)
                .toLocal8Bit());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString ran(const char* name) {
        QFile f(bin.filePath(QLatin1String(name)) + QStringLiteral(".ran"));
        return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed()
                                           : QStringLiteral("(not run)");
    }
    bool lockAndWait() {
        QSignalSpy done(&gateway->workstationLock(), &WorkstationLock::finished);
        gateway->lockWorkstationAfterStart();
        if (done.isEmpty() && !done.wait(10000)) return false;
        return done.at(0).at(0).toBool();
    }
    QStringList lockEvents() {
        return gateway->events().lines().filter(QStringLiteral("could not be locked"));
    }
};

TEST_F(SessionLock, LoginctlLocksTheSession) {
    tool("loginctl", 0);
    tool("xdg-screensaver", 0);
    EXPECT_TRUE(lockAndWait());
    EXPECT_EQ(ran("loginctl"), QStringLiteral("lock-session"));
    EXPECT_EQ(ran("xdg-screensaver"), QStringLiteral("(not run)"));
    EXPECT_TRUE(lockEvents().isEmpty());
}

TEST_F(SessionLock, WhenLoginctlCannotTheScreensaverLocks) {
    tool("loginctl", 1);
    tool("xdg-screensaver", 0);
    EXPECT_TRUE(lockAndWait());
    EXPECT_EQ(ran("xdg-screensaver"), QStringLiteral("lock"));
    EXPECT_TRUE(lockEvents().isEmpty());
}

TEST_F(SessionLock, WithoutEitherToolOneEventLineSaysWhy) {
    EXPECT_FALSE(lockAndWait());
    const QStringList lines = lockEvents();
    ASSERT_EQ(lines.size(), 1) << gateway->events().lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("loginctl: not found")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("xdg-screensaver: not found")));

    // A tool that fails says so in the line.
    tool("loginctl", 1);
    EXPECT_FALSE(lockAndWait());
    ASSERT_EQ(lockEvents().size(), 2);
    EXPECT_TRUE(lockEvents()[1].contains(QStringLiteral("loginctl: No session")));
}

TEST_F(SessionLock, NothingIsRunWhenTheOptionIsOff) {
    tool("loginctl", 0);
    gateway->params().SetParam_Boolean(QStringLiteral("Workstation lock"), false);
    gateway->applySettings();
    gateway->lockWorkstationAfterStart();
    QTest::qWait(300);
    EXPECT_FALSE(gateway->workstationLock().busy());
    EXPECT_EQ(ran("loginctl"), QStringLiteral("(not run)"));
}

}  // namespace
