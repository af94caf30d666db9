/*
 * Runs the whole main window against a clock the tests set by hand and follows scheduled jobs from
 * falling due to being sent, dropped or reported. Jobs go straight into the Schedule table, then
 * start() builds the window, and moving the clock lets the window's timer find them. A due job
 * passes from the schedule to the notice, which holds one at a time; it runs by the notice's timer
 * or waits for a button if it needs confirmation. Sends are normally caught in a list, so most
 * tests end by checking what is in it and that no job is still pending.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTest>

#include "ModalAnswerer.h"
#include "TempHome.h"
#include "app/TErrorLog.h"
#include "app/TVelmoraSMS.h"
#include "app/TVerificare.h"
#include "contacts/ui/TClienti.h"
#include "core/Clock.h"
#include "schedule/ui/TProgramare.h"

namespace {

// Text that does not fit the pattern gives an invalid date and time, not an error.
QDateTime at(const char* text) {
    return QDateTime::fromString(QLatin1String(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The main window with the schedule: the clock timer finds due jobs, the
// notice offers them, and its timer or its buttons run or drop them.
struct ScheduleNoticeTest : ::testing::Test {
    ModalAnswerer dialogs;
    TempHome home;
    // Eighty seconds before ten, so a job for minute 00 is not yet due when the window starts; the
    // tests make it due by setting 10:00:01.
    FixedClock clock{at("2026-12-16 09:58:40")};
    // Built in start() and not in SetUp, so that a test can put its jobs in the table first.
    std::unique_ptr<TVelmoraSMS> window;
    QList<ScheduledSend> sent;

    void SetUp() override { Clock::install(&clock); }
    void TearDown() override {
        // The window goes before the clock is taken out, since its timers may still ask for the
        // time. Taking the clock out then leaves no pointer to a member about to be destroyed.
        if (window) window->close();
        window.reset();
        Clock::install(nullptr);
    }
    // With realSend the jobs go to the contacts' sender, as in use.
    void start(bool realSend = false) {
        window = std::make_unique<TVelmoraSMS>(home.paths, home.db);
        // Replaced before the window is shown, so even a job found during startup is caught in the
        // list.
        if (!realSend)
            window->schedule().send = [this](const ScheduledSend& s) {
                sent << s;
                return 1;
            };
        // The run waits 5 s in use; the tests need not.
        window->notice()->TMExecuta.setInterval(30);
        window->show();
        // Waits for the startup work to have run once, so that a clock moved afterwards is noticed
        // by the running timer and not by the startup itself.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->startupRuns() > 0; }, 5000));
    }
    // The hash marks stand for any year, month, day and hour, so the job falls due in every hour
    // at the given minute. With confirm set it waits for a button in the notice.
    void addJob(const char* key, const char* minute, bool confirm, const char* destination) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral(
            "INSERT INTO Schedule (C0, C1, C2, C3, C4, C5, C6, C8, C9, C11, C12, CNP) "
            "VALUES ('####', '##', '##', '##', ?, ?, ?, 'text', 0, 1, 1, ?)"));
        // The order must follow the question marks: minute, confirmation, destination, key.
        for (const QVariant& v : QVariantList{QLatin1String(minute), confirm,
                                              QLatin1String(destination), QLatin1String(key)})
            q.addBindValue(v);
        // In a helper this leaves only the helper; the test goes on, though it is marked as
        // failed.
        ASSERT_TRUE(q.exec());
    }
    // Looks texts up by their id, so the checks hold whatever the wording in the current language.
    QString text(const char* id) { return window->texts().GetTranslation(QLatin1String(id)); }
    // Runs the event loop while it polls, which is what lets the window's timers find the job and
    // offer it.
    bool offered(const char* job) {
        return QTest::qWaitFor([&] { return window->notice()->pendingJob == QLatin1String(job); },
                               3000);
    }
};

TEST_F(ScheduleNoticeTest, ADueJobIsShownWithItsTimeAndRunsWhenTheNoticesTimerFires) {
    addJob("J", "00", false, "Family & <friends>");
    start();
    // Before its minute nothing is offered.
    QTest::qWait(700);
    EXPECT_TRUE(window->notice()->pendingJob.isEmpty());
    clock.set(at("2026-12-16 10:00:01"));
    // The job needs no confirmation, so the notice's timer runs it with no click from the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 1; }, 3000));
    TVerificare& notice = *window->notice();
    EXPECT_EQ(notice.caption(), text("ID0352"));
    EXPECT_TRUE(notice.offersJob());
    // The body is read after the run: the notice keeps showing the job it has just sent. The
    // destination is escaped here because the body is HTML, while the sender below gets it
    // unchanged.
    const QString body = notice.bodyHtml();
    for (const QString& part : {text("ID0356") + QStringLiteral(" 2026-12-16"),
                                text("ID0357") + QStringLiteral(" 10:00:00"),
                                QStringLiteral("Family &amp; &lt;friends&gt;")})
        EXPECT_TRUE(body.contains(part)) << part.toStdString();
    EXPECT_EQ(sent.first().destination, QStringLiteral("Family & <friends>"));
    EXPECT_TRUE(notice.pendingJob.isEmpty());
    // Within the same minute it does not come again.
    QTest::qWait(700);
    EXPECT_EQ(sent.size(), 1);
    // The status bar still shows the date and time.
    EXPECT_TRUE(window->statusPanel(0).endsWith(QStringLiteral("2026-12-16")));
}

TEST_F(ScheduleNoticeTest, AJobThatReachesNobodyLeavesAnEvent) {
    addJob("N", "00", false, "Nigth");
    // The real sender is needed here, because the caught one accepts any destination and would
    // never find that nobody was reached.
    start(true);
    clock.set(at("2026-12-16 10:00:01"));
    const auto logged = [&] { return window->errorLog()->text(); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return logged().contains(text("ID0615")); }, 3000))
        << logged().toStdString();
    EXPECT_TRUE(logged().contains(QStringLiteral("Nigth")));
}

TEST_F(ScheduleNoticeTest, RenuntaDropsAConfirmationJobAndTheNextDueJobIsOfferedInItsPlace) {
    // Both jobs fall due in the same minute, so one has to wait its turn behind the other.
    addJob("A", "00", true, "0711");
    addJob("B", "00", true, "0722");
    start();
    clock.set(at("2026-12-16 10:00:01"));
    ASSERT_TRUE(offered("A"));
    TVerificare& notice = *window->notice();
    // A job to be confirmed must not arm the timer. The 300 ms wait that follows is ten times its
    // interval, enough to show a timer started by mistake.
    EXPECT_FALSE(notice.TMExecuta.isActive());
    QTest::qWait(300);
    EXPECT_TRUE(sent.isEmpty());
    notice.RenuntaClick();
    ASSERT_TRUE(offered("B"));
    EXPECT_TRUE(notice.bodyHtml().contains(QStringLiteral("0722")));
    EXPECT_TRUE(notice.offersJob());
    notice.PornesteClick();
    // Only one send for two jobs: the dropped one left nothing in the list.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.first().job, QStringLiteral("B"));
    EXPECT_TRUE(notice.pendingJob.isEmpty());
    // The notice and the schedule each keep a pending job; both must be empty, or a finished job
    // could be offered again.
    EXPECT_TRUE(window->schedule().pendingJob().isEmpty());
}

TEST_F(ScheduleNoticeTest, RunningTheOfferedJobFromTheWindowWithdrawsItsNotice) {
    addJob("A", "00", true, "0711");
    start();
    clock.set(at("2026-12-16 10:00:01"));
    ASSERT_TRUE(offered("A"));
    // Answers the window's question with yes, so ExecutaClick goes through without a dialog.
    window->scheduleWindow()->confirm = [](const QString&) { return true; };
    window->scheduleWindow()->open();
    window->scheduleWindow()->ExecutaClick();
    ASSERT_EQ(sent.size(), 1);
    // If the notice kept the job, its button could send it a second time.
    EXPECT_TRUE(window->notice()->pendingJob.isEmpty());
    EXPECT_TRUE(window->schedule().pendingJob().isEmpty());
    EXPECT_TRUE(window->scheduleWindow()
                    ->table()
                    .record(0)
                    .value(QStringLiteral("C7"))
                    .toString()
                    .startsWith(QStringLiteral("2026-12-16 10:00")));
}

TEST_F(ScheduleNoticeTest, AJobRunWhileTheWindowIsOpenShowsItsRunAndKeepsTheEdits) {
    addJob("A", "00", false, "0711");
    addJob("B", "30", false, "0722");
    start();
    TProgramare& programare = *window->scheduleWindow();
    programare.open();
    // Rows count from 0, so this is B. It is due at minute 30 and stays idle while A runs.
    programare.goTo(1);
    ASSERT_EQ(programare.currentJob(), QStringLiteral("B"));
    // Left unsaved on purpose: the run of the other job has to refresh the table while this text
    // is being edited.
    programare.text().setPlainText(QStringLiteral("edited meanwhile"));
    clock.set(at("2026-12-16 10:00:01"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.size() == 1; }, 3000));
    // The open table shows the new run time in C7 without being opened again.
    EXPECT_EQ(programare.table().record(0).value(QStringLiteral("C7")).toString(),
              QStringLiteral("2026-12-16 10:00:01"));
    EXPECT_EQ(programare.currentJob(), QStringLiteral("B"));
    EXPECT_EQ(programare.text().toPlainText(), QStringLiteral("edited meanwhile"));
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT C8 FROM Schedule WHERE CNP = 'B'")) && q.next());
    // The test never saves, yet the edit is in the database: refreshing the table after a run
    // stores pending changes and does not drop them.
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("edited meanwhile"));
}

TEST_F(ScheduleNoticeTest, AJobMissedWhileTheProgramWasNotRunningIsToldOnceAtStart) {
    QSqlQuery q(home.db.db());
    // A fixed date, 15 December 2026 at 10:00, almost a day before the clock starts.
    ASSERT_TRUE(q.exec(
        QStringLiteral("INSERT INTO Schedule (C0, C1, C2, C3, C4, C5, C6, C8, C9, C11, C12, CNP) "
                       "VALUES ('2026', '12', '15', '10', '00', 0, '0711', 'x', 0, 1, 0, 'M')")));
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->missedJobBalloons() == 1; }, 3000));
    // The same hour and minute as the missed job but a day later; it must be neither sent nor
    // announced a second time.
    clock.set(at("2026-12-16 10:00:01"));
    QTest::qWait(1200);
    EXPECT_EQ(window->missedJobBalloons(), 1);
    EXPECT_TRUE(sent.isEmpty());
}

}  // namespace

namespace {

TEST_F(ScheduleNoticeTest, AJobThatCanNeverBeDueIsToldOnceInTheEventMonitor) {
    QSqlQuery q(home.db.db());
    // Hour 99 matches no time of day, so the job could wait for ever without a word to the user.
    ASSERT_TRUE(q.exec(
        QStringLiteral("INSERT INTO Schedule (C0, C1, C2, C3, C4, C5, C6, C8, C9, C11, C12, CNP) "
                       "VALUES ('####', '##', '##', '99', '00', 0, '0799', 'x', 0, 1, 0, 'BAD')")));
    start();
    const auto told = [&] {
        // Both the message text and the job's number must be in the line, so other events are not
        // counted.
        return window->events().lines().filter(text("ID0530")).filter(QStringLiteral("0799"));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return told().size() == 1; }, 3000));
    clock.set(at("2026-12-16 10:00:01"));
    QTest::qWait(1200);
    EXPECT_EQ(told().size(), 1);
    EXPECT_TRUE(sent.isEmpty());
}

// A job cancelled while its notice is up does not run from the notice, by
// its button or by its timer.
TEST_F(ScheduleNoticeTest, AJobCancelledInTheWindowWhileOfferedDoesNotRunFromTheNotice) {
    addJob("C", "00", true, "0711");
    addJob("T", "00", false, "0722");
    start();
    // Set after start(), which puts 30 ms there. The longer time leaves room to cancel T between
    // its offer and its run.
    window->notice()->TMExecuta.setInterval(400);
    TProgramare& programare = *window->scheduleWindow();
    programare.confirm = [](const QString&) { return true; };
    programare.open();
    clock.set(at("2026-12-16 10:00:01"));
    ASSERT_TRUE(offered("C"));
    programare.goTo(0);
    ASSERT_EQ(programare.currentJob(), QStringLiteral("C"));
    programare.AnuleazaClick();
    // The notice still shows C when the button is pressed, so the cancellation has to be noticed
    // at this point and not only when a job is first offered.
    window->notice()->PornesteClick();
    // T is offered next and armed; it is cancelled before its timer fires.
    ASSERT_TRUE(offered("T"));
    ASSERT_TRUE(window->notice()->TMExecuta.isActive());
    programare.goTo(1);
    ASSERT_EQ(programare.currentJob(), QStringLiteral("T"));
    programare.AnuleazaClick();
    // Pending in the schedule must clear even though the cancelled job was never run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->schedule().pendingJob().isEmpty(); }, 3000));
    QTest::qWait(300);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(window->notice()->pendingJob.isEmpty());
    QSqlQuery q(home.db.db());
    // C7 is filled when a job runs, so a count of 0 shows that neither job was recorded as run.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM Schedule WHERE C7 IS NOT NULL")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
}

// A job that waited behind an unanswered confirmation until its time was
// long past is told in the event monitor instead of being sent late.
TEST_F(ScheduleNoticeTest, AJobLeftWaitingPastItsTimeIsToldInTheMonitorAndNotSent) {
    addJob("A", "00", true, "0711");
    addJob("B", "00", false, "Night shift");
    start();
    clock.set(at("2026-12-16 10:00:01"));
    ASSERT_TRUE(offered("A"));
    // The minute has passed by 25 minutes while B still waits behind A, which no one has answered.
    clock.set(at("2026-12-16 10:25:00"));
    QTest::qWait(700);
    window->notice()->PornesteClick();
    ASSERT_EQ(sent.size(), 1);
    // A is sent although it is just as late, because the user pressed its button; B would have
    // gone by itself and is held back.
    EXPECT_EQ(sent.first().job, QStringLiteral("A"));
    QTest::qWait(300);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_TRUE(window->notice()->pendingJob.isEmpty());
    const QStringList told =
        window->events().lines().filter(text("ID0590")).filter(QStringLiteral("Night shift"));
    ASSERT_EQ(told.size(), 1);
    // The line gives the time the job was planned for, not 10:25 when it was given up.
    EXPECT_TRUE(told.first().contains(QStringLiteral("2026-12-16 10:00")))
        << told.first().toStdString();
}

// The schedule is opened from the contacts window without blocking the
// other windows: a job that waits for its "Start" in the notice can get it.
TEST_F(ScheduleNoticeTest, TheScheduleOpenedFromTheContactsLeavesTheNoticeUsable) {
    addJob("J", "00", true, "Night");
    start();
    window->contactsWindow().scheduleButton()->click();
    EXPECT_TRUE(window->scheduleWindow()->isVisible());
    // PornesteClick is called directly below and would work even behind a modal window, so this
    // check is what shows that a user could reach the notice.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    clock.set(at("2026-12-16 10:00:01"));
    ASSERT_TRUE(offered("J"));
    window->notice()->PornesteClick();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].destination, QStringLiteral("Night"));
}

}  // namespace
