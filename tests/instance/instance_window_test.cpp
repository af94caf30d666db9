#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "MainWindowRig.h"
#include "app/TAsteptati.h"
#include "core/Clock.h"
#include "core/EngineLock.h"
#include "engine/Gateway.h"
#include "instance/TAppDubluClient.h"
#include "instance/TAppDubluServer.h"
#include "schedule/RestartTimetable.h"

namespace {

struct Restart : MainWindowRig {
    QTemporaryDir launcherFolder;

    // A stand-in for the launcher that writes down how it was started.
    void placeLauncher() {
        const QString path = launcherFolder.filePath(QStringLiteral("velmora-start"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started.part\"\n"
            "mv \"$(dirname \"$0\")/started.part\" \"$(dirname \"$0\")/started\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray launcherStartedWith() {
        QFile f(launcherFolder.filePath(QStringLiteral("started")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The scheduled restart must not stop at the closing password: nobody is
// there to type it.
TEST_F(Restart, HandsOverToTheLauncherAndClosesWithoutAskingForThePassword) {
    ASSERT_NO_FATAL_FAILURE(placeLauncher());
    start();
    window->settings().set(QStringLiteral("Close with password"), true);
    window->launcherFolder = launcherFolder.path();
    const int dialogsBefore = dialogs.answered;

    window->RestartAplicatie(30);
    EXPECT_TRUE(window->restarting);
    EXPECT_TRUE(window->isClosing());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcherStartedWith().isEmpty(); }, 10000));
    EXPECT_EQ(launcherStartedWith(), "RESTART\n30\n");
    EXPECT_EQ(dialogs.answered, dialogsBefore) << dialogs.seen.join(u',').toStdString();
}

TEST_F(Restart, WithoutTheLauncherTheProgramStillClosesAndSaysWhy) {
    start();
    window->launcherFolder = launcherFolder.path();  // empty: no launcher there
    window->RestartAplicatie(10);
    EXPECT_TRUE(window->isClosing());
    const QStringList& lines = window->events().lines();
    ASSERT_FALSE(lines.isEmpty());
    const QString said = lines.filter(QStringLiteral("launcher could not be started")).join(u'\n');
    EXPECT_TRUE(said.contains(launcherFolder.filePath(QStringLiteral("velmora-start"))))
        << lines.join(u'\n').toStdString();
}

// The timetable's hour has come: the window hands over to the launcher with
// the chosen delay.
TEST_F(Restart, TheTimetableHandsOverWithItsDelay) {
    // Monday 14 December 2026, started at 10:30, a restart chosen for 11:00.
    FixedClock clock(QDateTime(QDate(2026, 12, 14), QTime(10, 30)));
    Clock::install(&clock);
    RestartTimetable plan;
    plan.active = true;
    plan.delay = 45;
    plan.days[0].ticked = true;
    plan.days[0].hours[0] = 11 + 1;  // the list's first entry is "no hour"
    ASSERT_TRUE(plan.write(params));
    placeLauncher();
    start();
    window->launcherFolder = launcherFolder.path();
    window->engine().timers().TMRestartTimer.setInterval(10);
    QTest::qWait(100);
    EXPECT_TRUE(launcherStartedWith().isEmpty()) << "not before the hour";
    clock.set(QDateTime(QDate(2026, 12, 14), QTime(11, 0, 5)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcherStartedWith().isEmpty(); }, 10000));
    Clock::install(nullptr);
    EXPECT_EQ(launcherStartedWith(), "RESTART\n45\n");
    EXPECT_TRUE(window->isClosing());
}

// The whole hand-over with the real programs: the launcher counts its
// shortest restart and starts the real program again on the same folder.
TEST_F(Restart, TheRealLauncherStartsTheProgramAgain) {
    start();
    const QString programs = QFileInfo(QStringLiteral(VELMORA_BINARY)).path();
    ASSERT_TRUE(QFileInfo::exists(programs + QStringLiteral("/velmora-start")));
    window->launcherFolder = programs;
    // The launcher and the program it starts inherit the folder.
    qputenv("VELMORA_HOME", home.paths.appDir.toLocal8Bit());
    window->RestartAplicatie(10);
    qunsetenv("VELMORA_HOME");
    qint64 started = 0;
    const auto newCopy = [&] {
        EngineLock probe;
        if (probe.take(home.paths.dataDir) != EngineLock::Result::HeldElsewhere) return false;
        started = probe.holder();
        return started > 0;
    };
    EXPECT_TRUE(QTest::qWaitFor(newCopy, 60000)) << "no copy took the folder";
    if (started > 0) {
        ::kill(pid_t(started), SIGTERM);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ::kill(pid_t(started), 0) != 0; }, 30000));
    }
}

struct BringForward : MainWindowRig {};

// Out of the tray (hidden) or the task bar (minimised), the window comes back
// to the front when another copy asks.
TEST_F(BringForward, AnotherCopysRequestShowsTheWindowFromTheTrayOrMinimised) {
    start();
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray ? "tray" : "minimised");
        if (tray)
            window->hide();
        else
            window->showMinimized();
        window->bringForward();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
    }
    EXPECT_EQ(window->events().lines().filter(QStringLiteral("brought to the front")).size(), 2);
}

// The splash around the check, with short ticks.
struct Splash : ::testing::Test {
    QTemporaryDir folder;
    TAppDubluClient client;
    TAsteptati splash{client, {QStringLiteral("Velmora SMS Basic"), QStringLiteral("Version 1")}};
    QString socket() const { return folder.filePath(QStringLiteral("s")); }
    Splash() {
        splash.firstTickMs = 300;
        splash.tickMs = 200;
    }
};

TEST_F(Splash, NobodyThereIsAnsweredWithoutShowingIt) {
    bool shown = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] { shown = shown || splash.isVisible(); });
    look.start(1);
    client.Start(socket(), socket());
    splash.runCheck();
    EXPECT_FALSE(shown);
    EXPECT_EQ(splash.ticks(), 0);
    EXPECT_FALSE(client.dublat);
}

// A copy holding the folder may not listen yet: the splash asks again on its
// ticks and ends as soon as the answer comes.
TEST_F(Splash, WhileACopyRunsItAsksAgainUntilTheCopyAnswers) {
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Data")));
    TAppDubluServer server(folder.filePath(QStringLiteral("Data")), folder.path());
    splash.keepAsking = true;
    // It comes up between the first tick and the second.
    QTimer::singleShot(350, [&] { ASSERT_TRUE(server.Start()); });
    client.Start(server.serverName(), server.serverName());
    splash.runCheck();
    EXPECT_TRUE(client.answered());
    EXPECT_GE(splash.ticks(), 1);
    EXPECT_LT(splash.ticks(), TAsteptati::kLastTick);
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(Splash, ACopyThatNeverAnswersIsGivenUpOnTheFourthTick) {
    splash.keepAsking = true;
    client.Start(socket(), socket());
    splash.runCheck();
    EXPECT_EQ(splash.ticks(), TAsteptati::kLastTick);
    EXPECT_EQ(splash.progress(), 100);
    EXPECT_FALSE(client.answered());
}

}  // namespace
