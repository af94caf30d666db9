#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTest>

#include "TempHome.h"
#include "engine/Gateway.h"
#include "schedule/RestartTimetable.h"
#include "settings/ui/TOptiuni.h"
#include "settings/ui/TRestartApp.h"

namespace {

// A click on a check box's own mark: a wide box takes no click beyond its text.
void tick(QCheckBox& box) {
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, box.height() / 2));
}

// The restart window as the operator reaches it: from the options dialog.
struct RestartWindow : ::testing::Test {
    TempHome home;
    Gateway gateway{home.paths, home.db};
    TOptiuni options{gateway};
    TRestartApp& window = options.restartWindow();

    void SetUp() override {
        gateway.start();
        options.applyLanguage(gateway.texts());
        options.open();
        auto* button = options.findChild<QPushButton*>(QStringLiteral("RestartApp"));
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(window.isVisible());
    }
    void TearDown() override { gateway.FormClose({}); }

    // Wednesday 13:00 in its second list, with a 45 second wait.
    void editWednesday() {
        window.activeBox().setChecked(true);
        window.delayField().setValue(45);
        tick(window.dayBox(3));
        window.hourList(3, 2).setCurrentText(QStringLiteral("13:00:00"));
    }
};

TEST_F(RestartWindow, ASavedPlanIsStoredInForceAndShownOnTheNextStart) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Restart application"));
    EXPECT_EQ(window.dayBox(7).text(), QStringLiteral("Sunday"));
    EXPECT_EQ(window.hourList(1, 1).count(), 25);
    EXPECT_EQ(window.hourList(1, 1).itemText(0), QString());
    editWednesday();
    QTest::mouseClick(&window.saveButton(), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());

    RestartTimetable expected;
    expected.active = true;
    expected.delay = 45;
    expected.days[2] = {true, {0, 14, 0, 0}};
    // In force at once, without reading the settings again.
    EXPECT_EQ(RestartTimetable::fromSettings(gateway.settings()), expected);
    // The next start reads it from the store.
    TRestartApp reopened(gateway.params(), gateway.settings());
    EXPECT_TRUE(reopened.dayBox(3).isChecked());
    EXPECT_EQ(reopened.hourList(3, 2).currentText(), QStringLiteral("13:00:00"));
    EXPECT_EQ(reopened.delayField().value(), 45);
    EXPECT_EQ(reopened.shown(), expected);
}

TEST_F(RestartWindow, ClosingWithoutSavingBringsTheStoredPlanBack) {
    const RestartTimetable stored = window.shown();
    for (const char* how : {"title bar", "cancel button"}) {
        SCOPED_TRACE(how);
        if (!window.isVisible()) window.open();
        editWednesday();
        window.lockBox().setChecked(true);
        ASSERT_NE(window.shown(), stored);
        if (QLatin1String(how) == QLatin1String("title bar"))
            window.close();
        else
            QTest::mouseClick(&window.cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.shown(), stored);
        EXPECT_EQ(RestartTimetable::read(gateway.params()), stored);
        EXPECT_FALSE(gateway.params().Param_Exists(QStringLiteral("Restart Day3")));
    }
}

TEST_F(RestartWindow, ThePlanCanBeEditedOnlyWhileItIsSwitchedOn) {
    const auto planEnabled = [&](bool on) {
        EXPECT_EQ(window.delayField().isEnabled(), on);
        for (int day = 1; day <= RestartTimetable::kDays; ++day) {
            EXPECT_EQ(window.dayBox(day).isEnabled(), on) << day;
            for (int list = 1; list <= RestartTimetable::kLists; ++list)
                EXPECT_EQ(window.hourList(day, list).isEnabled(), on) << day << " " << list;
        }
        EXPECT_TRUE(window.lockBox().isEnabled());
    };
    planEnabled(false);  // a fresh database: switched off
    tick(window.activeBox());
    planEnabled(true);
    tick(window.activeBox());
    planEnabled(false);
}

// A store that refuses the plan must not look like a saved plan: the window
// stays open with the edits, says so, and the plan in force is what is stored.
TEST_F(RestartWindow, ARefusedSaveKeepsTheWindowOpenAndSaysSo) {
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(
        QStringLiteral("CREATE TRIGGER refuse_delay BEFORE INSERT ON SMSParameters "
                       "WHEN NEW.cxn = 'Restart delay' BEGIN SELECT RAISE(ABORT, 'no'); END")));
    editWednesday();
    EXPECT_FALSE(window.Salveaza());
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.dayBox(3).isChecked());
    EXPECT_TRUE(window.findChild<QLabel*>(QStringLiteral("Problem"))->isVisible());
    EXPECT_EQ(RestartTimetable::fromSettings(gateway.settings()),
              RestartTimetable::read(gateway.params()));
    EXPECT_EQ(RestartTimetable::fromSettings(gateway.settings()).delay, 30);
}

}  // namespace
