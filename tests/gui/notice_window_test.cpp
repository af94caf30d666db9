/*
 * Exercises the TVerificare pop-up in both of its uses: a passing message that slides in and out
 * by itself, and the offer of a job that stays until a button is pressed. The tests shorten its
 * public timers and wait in the event loop, so sliding and closing run as they do on screen. A job
 * leaves the window through the runScheduledJob signal, which carries pendingJob.
 */
#include <gtest/gtest.h>

#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "app/TVerificare.h"

namespace {

// QRect::bottom() is y + height - 1, so the added 1 gives the first row below the area: 768 for an
// area 768 high that starts at 0.
int workAreaBottom(const QWidget& w) {
    return w.screen()->availableGeometry().bottom() + 1;
}

TEST(NoticeWindow, APassingNoticeSlidesInToTheBottomEdgeAndOutAgain) {
    TVerificare notice;
    notice.TMInchide.setInterval(300);
    notice.ArataMesaj(QStringLiteral("From 0722"), QStringLiteral("<b>hello</b>"));
    EXPECT_FALSE(notice.offersJob());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notice.isVisible() && !notice.TMArata.isActive(); }, 5000));
    EXPECT_EQ(notice.y() + notice.height(), workAreaBottom(notice));
    EXPECT_EQ(notice.x() + notice.width(), notice.screen()->availableGeometry().right() + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notice.isVisible(); }, 5000));
    EXPECT_EQ(notice.y(), workAreaBottom(notice));
}

TEST(NoticeWindow, AShowingNoticeIsNotReplacedButAnOfferedJobAlwaysIs) {
    TVerificare notice;
    notice.ArataMesaj(QStringLiteral("first"), QStringLiteral("one"));
    notice.ArataMesaj(QStringLiteral("second"), QStringLiteral("two"));
    EXPECT_EQ(notice.caption(), QStringLiteral("first"));
    notice.ArataNoticare(QStringLiteral("job"), QStringLiteral("run it?"));
    EXPECT_EQ(notice.caption(), QStringLiteral("job"));
    EXPECT_TRUE(notice.offersJob());
    EXPECT_FALSE(notice.TMInchide.isActive());  // an offer waits for a button
}

TEST(NoticeWindow, ButtonsRunForgetOrKeepThePendingJob) {
    TVerificare notice;
    QSignalSpy runs(&notice, &TVerificare::runScheduledJob);

    notice.pendingJob = QStringLiteral("job-1");
    notice.ArataNoticare(QStringLiteral("t"), QStringLiteral("b"));
    notice.InchideClick();
    EXPECT_EQ(notice.pendingJob, QStringLiteral("job-1"));
    EXPECT_EQ(runs.count(), 0);

    notice.PornesteClick();
    ASSERT_EQ(runs.count(), 1);
    EXPECT_EQ(runs.takeFirst().at(0).toString(), QStringLiteral("job-1"));

    notice.TMExecuta.setInterval(50);
    notice.TMExecuta.start();
    ASSERT_TRUE(runs.wait(2000));  // the armed timer runs it too

    notice.RenuntaClick();
    EXPECT_TRUE(notice.pendingJob.isEmpty());
    notice.PornesteClick();
    // takeFirst() emptied the spy and the timer added one run, so 1 here means the click after
    // RenuntaClick() ran nothing.
    EXPECT_EQ(runs.count(), 1);
}

}  // namespace
