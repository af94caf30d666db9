#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "TempHome.h"
#include "i18n/Translator.h"
#include "launcher/LauncherDatabase.h"
#include "launcher/ui/TStartApp.h"
#include "store/ParamStore.h"

namespace {

const StartTexts kTexts{"Start now", "Pause", "Close", "Hide", "Resume", "Starting"};

// A window whose start is counted instead of run.
struct StartWindow {
    explicit StartWindow(int countdown)
        : window(countdown, [this] { ++starts; }), closed(&window, &TStartApp::closed) {
        window.applyTexts(kTexts);
    }
    int starts = 0;
    TStartApp window;
    QSignalSpy closed;
};

TEST(StartWindow, TheCountStartsTheProgramOnceAndTheWindowClosesASecondLater) {
    StartWindow w(2);
    w.window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.starts > 0; }, 5000));
    EXPECT_EQ(w.window.progres().value(), 2);
    EXPECT_EQ(w.window.progres().format(), QStringLiteral("100%"));
    EXPECT_TRUE(w.closed.isEmpty());
    EXPECT_TRUE(w.window.Timer2.isActive());
    // "Start now" in the last moment does not start a second copy.
    w.window.PornesteClick();
    w.window.Timer1Timer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.closed.isEmpty(); }, 3000));
    EXPECT_EQ(w.starts, 1);
    EXPECT_FALSE(w.window.isVisible());
}

TEST(StartWindow, APauseResumesByItselfOrAtTheSecondPress) {
    StartWindow w(120);
    w.window.show();
    QToolButton& pause = w.window.pauseButton();
    QTest::mouseClick(&pause, Qt::LeftButton);
    EXPECT_FALSE(w.window.Timer1.isActive());
    EXPECT_TRUE(w.window.Timer3.isActive());
    EXPECT_EQ(pause.toolTip(), kTexts.resume);
    QTest::mouseClick(&pause, Qt::LeftButton);
    EXPECT_TRUE(w.window.Timer1.isActive());
    EXPECT_FALSE(w.window.Timer3.isActive());
    EXPECT_EQ(pause.toolTip(), kTexts.pause);

    w.window.Timer3.setInterval(50);
    QTest::mouseClick(&pause, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.Timer1.isActive(); }, 3000));
    EXPECT_FALSE(w.window.paused());
    EXPECT_EQ(pause.toolTip(), kTexts.pause);
    EXPECT_EQ(w.starts, 0);
}

TEST(StartWindow, StartNowDuringAPauseStartsAndClosesASecondLater) {
    StartWindow w(120);
    w.window.show();
    QTest::mouseClick(&w.window.pauseButton(), Qt::LeftButton);
    QTest::mouseClick(&w.window.startButton(), Qt::LeftButton);
    EXPECT_EQ(w.starts, 1);
    EXPECT_FALSE(w.window.Timer1.isActive());
    EXPECT_FALSE(w.window.Timer3.isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.closed.isEmpty(); }, 3000));
    EXPECT_EQ(w.starts, 1);
}

TEST(StartWindow, CloseStartsNothingAndHideKeepsCounting) {
    StartWindow closing(1);
    closing.window.show();
    QTest::mouseClick(&closing.window.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closing.closed.size(), 1);
    QTest::qWait(1500);
    EXPECT_EQ(closing.starts, 0);

    StartWindow hiding(1);
    hiding.window.show();
    QTest::mouseClick(&hiding.window.hideButton(), Qt::LeftButton);
    EXPECT_FALSE(hiding.window.isVisible());
    EXPECT_TRUE(hiding.closed.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hiding.closed.isEmpty(); }, 5000));
    EXPECT_EQ(hiding.starts, 1);
}

TEST(StartWindow, DraggingTheBarMovesTheWindowWithTheCursor) {
    StartWindow w(120);
    w.window.move(200, 100);
    w.window.show();
    QProgressBar& bar = w.window.progres();
    const QPoint start = w.window.pos();
    const QPoint from = start + QPoint(50, 45);
    auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(bar.mapFromGlobal(global)), QPointF(global), Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(&bar, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(30, -20), Qt::LeftButton);
    EXPECT_EQ(w.window.pos(), start + QPoint(30, -20));
    send(QEvent::MouseButtonRelease, from + QPoint(30, -20), Qt::NoButton);
    send(QEvent::MouseMove, from + QPoint(90, 90), Qt::NoButton);
    EXPECT_EQ(w.window.pos(), start + QPoint(30, -20));
}

// The picture in docs/, written only when VELMORA_SCREENSHOTS names the folder.
TEST(Screenshots, Launcher) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELMORA_SCREENSHOTS names no folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    TempHome home;
    ASSERT_TRUE(Translator(QString::fromLatin1(MainDatabase::kConnection)).installShipped());
    LauncherDatabase db;
    ASSERT_TRUE(db.open(home.paths.databaseFile()));
    StartWindow w(120);
    w.window.applyTexts(LauncherTexts(db.connectionName()).startTexts());
    w.window.show();
    for (int i = 0; i < 42; ++i) w.window.Timer1Timer();
    w.window.Timer1.stop();
    QTest::qWait(100);
    const QImage picture = w.window.grab().toImage();
    ASSERT_EQ(picture.size(), QSize(TStartApp::kWidth, TStartApp::kHeight));
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/launcher.png")));
}

}  // namespace
