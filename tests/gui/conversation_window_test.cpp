/*
 * Drives the conversation window and the tray icon through a running main window whose two modem
 * ports are opened on simulated modems. The window tests begin with startWithModems(), then send
 * AT commands through ask() or straight through a port, and look at the text or the tray state
 * that results. Replies arrive through the Qt event loop, so they are awaited with qWaitFor
 * instead of being read straight after the call. The last test needs no window: it draws tray
 * pictures and compares single pixels.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>

#include "MainWindowRig.h"
#include "ModemSimulator.h"
#include "app/TConversation.h"
#include "app/ToolPages.h"
#include "app/TrayIcon.h"
#include "app/TrayState.h"

namespace {

// The main window with both modem ports on simulated modems. The modems are
// not enabled in the settings, so only the test talks to them.
struct ConversationWindowTest : MainWindowRig {
    // The window numbers its modems from 1 and this array from 0, so sims[0] answers for modem(1).
    ModemSimulator sims[2];

    void startWithModems() {
        // The simulators must be running first, because the device path given to each port below
        // comes from them.
        for (ModemSimulator& s : sims) ASSERT_TRUE(s.start()) << s.errorString().toStdString();
        start();
        for (int n = 1; n <= 2; ++n) {
            window->modem(n).stepCheckMs = 1000;
            window->modem(n).line().setDeviceSetting(sims[n - 1].devicePath());
            ASSERT_TRUE(window->modem(n).open());
        }
        window->Activare(true, true, true, true);
    }
    // Turns the callback of the port into a blocking call. The callback writes to a local by
    // reference, so the wait outlasts the command's own timeout by ten seconds: a command given
    // 300 ms is awaited for up to 10300 ms. The function returns a value, which rules out the
    // ASSERT macros here.
    AtReply ask(int modem, const QByteArray& command, int timeoutMs = 3000) {
        std::optional<AtReply> reply;
        window->modem(modem).ask(command, timeoutMs, ModemPort::Expect::Result,
                                 [&](AtReply r) { reply = std::move(r); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, timeoutMs + 10000));
        // If no callback came, the caller gets a LineLost reply instead of an empty optional.
        return reply.value_or(AtReply{AtReply::End::LineLost, {}, {}});
    }
    // The button beside the event monitor's on its tool page.
    QToolButton* conversationButton() {
        auto* pages = window->findChild<ToolPages*>();
        // Buttons are matched by the action they carry, so the search does not depend on the
        // language of the captions.
        for (QToolButton* b : pages->findChildren<QToolButton*>())
            if (b->defaultAction() == window->action(42)) return b;
        return nullptr;
    }
};

TEST_F(ConversationWindowTest, OpensBesideTheEventMonitorAndShowsBothModems) {
    startWithModems();
    // Each modem gets a different command, so that a line landing in the wrong modem's text can be
    // noticed below.
    ASSERT_TRUE(ask(1, "AT+CSQ\r").answered());
    ASSERT_TRUE(ask(2, "AT+CGMI\r").answered());

    QToolButton* button = conversationButton();
    ASSERT_NE(button, nullptr);
    // In the same group as the event monitor's button.
    QToolButton* monitor = nullptr;
    for (QToolButton* b : button->parentWidget()->findChildren<QToolButton*>())
        if (b->defaultAction() == window->action(37)) monitor = b;
    EXPECT_NE(monitor, nullptr);
    auto* pages = window->findChild<ToolPages*>();
    // The button's parent is its group and the parent of that is the page. The page has to be the
    // current one before the click, since a button on a hidden page cannot be clicked by an
    // operator.
    pages->setCurrentWidget(pages->widget(pages->indexOf(button->parentWidget()->parentWidget())));
    QTest::mouseClick(button, Qt::LeftButton);

    TConversation& w = window->conversationWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 2000));
    EXPECT_TRUE(w.text(1).contains(u"-> AT+CSQ")) << w.text(1).toStdString();
    EXPECT_FALSE(w.text(1).contains(u"AT+CGMI"));
    EXPECT_TRUE(w.text(2).contains(u"-> AT+CGMI")) << w.text(2).toStdString();
    // Times as hh:mm:ss.zzz at the head of each line.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d\d\d  )"))
                    .match(w.text(1))
                    .hasMatch());
    // Tabs count from 0, so index 1 is the tab of modem 2, which is also why text(2) is expected
    // on the clipboard below.
    EXPECT_EQ(w.tabs().tabText(1), window->texts().GetTranslation(QStringLiteral("ID0823")));

    w.tabs().setCurrentIndex(1);
    w.copyShown();
    EXPECT_EQ(QApplication::clipboard()->text(), w.text(2));
}

// At the end of the list new lines come into view; scrolled back, the list
// stays where the operator reads.
TEST_F(ConversationWindowTest, FollowsNewLinesOnlyFromTheEnd) {
    startWithModems();
    // Sixty exchanges give more lines than a list 300 pixels high can show.
    for (int n = 0; n < 60; ++n) ASSERT_TRUE(ask(1, "AT\r").answered());
    window->action(42)->trigger();
    TConversation& w = window->conversationWindow();
    w.resize(700, 300);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isVisible(); }, 2000));
    QScrollBar* bar = w.list(1).verticalScrollBar();
    // The maximum must be above 0 as well: with nothing to scroll, value and maximum would both be
    // 0 and the comparison would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 2000));

    ASSERT_TRUE(ask(1, "AT+FIRST\r").answered());
    // The line has to be in the list before the bar is read, or the check would see the position
    // from before it arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.text(1).contains(u"AT+FIRST"); }, 2000));
    EXPECT_EQ(bar->value(), bar->maximum());

    // Position 3 stands for an operator reading near the top, away from the end of the list.
    bar->setValue(3);
    ASSERT_TRUE(ask(1, "AT+SECOND\r").answered());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.text(1).contains(u"AT+SECOND"); }, 2000));
    EXPECT_EQ(bar->value(), 3);
}

// The setting hides message bodies in what the window shows.
TEST_F(ConversationWindowTest, TheSettingHidesTexts) {
    startWithModems();
    ASSERT_TRUE(params.SetParam_Boolean(QStringLiteral("Hide texts in modem conversation"), true));
    window->engine().applySettings();
    window->action(42)->trigger();
    // Echo is switched off so that the modem does not send the message body back as received text.
    ASSERT_TRUE(ask(1, "AT E0\r").ok());
    // In text mode the body travels as plain characters. In PDU mode it would be encoded, and its
    // absence from the window would say nothing about hiding.
    ASSERT_TRUE(ask(1, "AT+CMGF=1\r").ok());
    std::optional<AtReply> prompt;
    // A message is sent in two steps: the body may follow only after the modem has answered the
    // command with its prompt.
    window->modem(1).ask("AT+CMGS=\"0722000111\"\r", 3000, ModemPort::Expect::Prompt,
                         [&](AtReply r) { prompt = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.has_value(); }, 5000));
    std::optional<AtReply> sent;
    // The closing Ctrl-Z ends the body and is not counted as text: "Secret plan" is 6 + 1 + 4 = 11
    // characters.
    window->modem(1).ask("Secret plan\x1a", 3000, ModemPort::Expect::Submission,
                         [&](AtReply r) { sent = std::move(r); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return sent.has_value(); }, 5000));
    TConversation& w = window->conversationWindow();
    // Once the modem's answer is shown, the body sent before it has had its turn too, so its
    // absence now means something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.text(1).contains(u"+CMGS:"); }, 2000));
    EXPECT_FALSE(w.text(1).contains(u"Secret plan"));
    EXPECT_TRUE(w.text(1).contains(u"[text hidden, 11 characters]"));
}

// The tray icon says whether the engines run and each modem in use answers.
TEST_F(ConversationWindowTest, TheTrayFollowsEnginesAndModems) {
    startWithModems();
    using M = TrayState::Modem;
    const auto state = [&] { return window->tray().state(); };
    EXPECT_TRUE(state().running);
    EXPECT_EQ(state().modems, QList<M>({M::Off, M::Off}));

    // The modem is switched on in the settings only now; until then its port is open but counts as
    // Off.
    window->settings().set(QStringLiteral("Modem GSM1"), true);
    window->updateTray();
    EXPECT_EQ(state().modems, QList<M>({M::NotAsked, M::Off}));
    ASSERT_TRUE(ask(1, "AT\r").ok());
    EXPECT_EQ(state().modems, QList<M>({M::Answering, M::Off}));
    EXPECT_TRUE(
        window->tray().hint().contains(window->texts().GetTranslation(QStringLiteral("ID0826"))));

    sims[0].setSilent(true);
    // The short timeout keeps the test quick. The reply is left unchecked, because a command
    // without an answer is what this step needs.
    ask(1, "AT\r", 300);
    EXPECT_EQ(state().modems, QList<M>({M::Silent, M::Off}));
    EXPECT_TRUE(
        window->tray().hint().contains(window->texts().GetTranslation(QStringLiteral("ID0827"))));

    window->action(28)->trigger();  // stop processing
    EXPECT_FALSE(state().running);
    EXPECT_TRUE(
        window->tray().hint().contains(window->texts().GetTranslation(QStringLiteral("ID0825"))));
    window->action(27)->trigger();
    EXPECT_TRUE(state().running);
}

// Each modem's dot is drawn in its own colour; a modem not in use has none.
TEST(TrayPicture, DotsShowEachModem) {
    QPixmap base(32, 32);
    // With a plain blue base, a place without a dot is recognised by its blue pixel.
    base.fill(Qt::blue);
    const QIcon icon(base);
    using M = TrayState::Modem;
    const struct {
        QList<M> modems;
        QColor left, right;  // of the two dot places, left and right
    } cases[] = {
        {{M::Answering, M::Silent},
         tray_state::dotColour(M::Answering),
         tray_state::dotColour(M::Silent)},
        {{M::Silent, M::Off}, tray_state::dotColour(M::Silent), Qt::blue},
        {{M::Off, M::NotAsked}, Qt::blue, tray_state::dotColour(M::NotAsked)},
        {{M::Off, M::Off}, Qt::blue, Qt::blue},
    };
    for (const auto& c : cases) {
        const QImage img = tray_state::picture(icon, {true, c.modems}, 32).toImage();
        // The dots are 32 * 3 / 8 = 12 pixels across. The right one is probed at 32 - 6 - 1 = 25
        // in both directions, the left one 12 pixels further left, at x = 13.
        const int d = 32 * 3 / 8;
        const QPoint right(32 - d / 2 - 1, 32 - d / 2 - 1), left(right.x() - d, right.y());
        EXPECT_EQ(img.pixelColor(right).rgb(), c.right.rgb());
        EXPECT_EQ(img.pixelColor(left).rgb(), c.left.rgb());
    }
    // Stopped engines: the icon itself is drawn greyed.
    const QImage stopped = tray_state::picture(icon, {false, {}}, 32).toImage();
    // Pixel (4, 4) lies well away from both dot places. Only a difference from blue is required,
    // so the shade of grey is free to change.
    EXPECT_NE(stopped.pixelColor(4, 4).rgb(), QColor(Qt::blue).rgb());
}

}  // namespace
