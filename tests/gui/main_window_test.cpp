/*
 * Runs the main window as a whole: start-up and its timers, settings, captions, layout, closing,
 * and the windows its commands open. Parameters that the start-up reads are written through params
 * before start(), and tests that try several values close and destroy the window between rounds.
 * Rights are given directly with Activare rather than by logging in; tests that then open a window
 * from a command stop Timer3 first, so that no login prompt gets in between. Waiting is done with
 * qWaitFor, which keeps the event loop and the timers running. Modem traffic comes from a
 * simulator or a pseudo-terminal, so no hardware is needed.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <algorithm>

#include <QLineEdit>
#include <QScreen>
#include "MainWindowRig.h"
#include "ModalAnswerer.h"
#include "ModemSimulator.h"
#include "PtyPeer.h"
#include "TempHome.h"
#include "app/TErrorLog.h"
#include "app/TVelmoraSMS.h"
#include "app/ToolPages.h"
#include "app/VelmoraApplication.h"
#include "app/grid/MessageGrid.h"
#include "contacts/ui/ContactsModel.h"
#include "contacts/ui/TAdaugacontact.h"
#include "contacts/ui/TClienti.h"
#include "settings/ui/TOptiuni.h"

namespace {

using MainWindowTest = MainWindowRig;

TEST_F(MainWindowTest, StartupRunsOnceAfterTheFirstIdleMomentHoweverOftenTheWindowIsActivated) {
    window = std::make_unique<TVelmoraSMS>(home.paths, home.db);
    // Constructing the window must not run the start-up; that waits for the event loop.
    EXPECT_EQ(window->startupRuns(), 0);
    window->show();
    // sendEvent delivers at once, without the event loop, so twenty activations reach the window
    // while the start-up is still due. Each one is a chance to ask for it again.
    for (int i = 0; i < 20; ++i) {
        window->activateWindow();
        QEvent activation(QEvent::ActivationChange);
        QApplication::sendEvent(window.get(), &activation);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->startupRuns() > 0; }, 5000));
    // Hiding, showing and 400 ms of event loop give a second start-up the opportunity to happen.
    // The count must still be 1.
    window->hide();
    window->show();
    QTest::qWait(400);
    EXPECT_EQ(window->startupRuns(), 1);
    EXPECT_FALSE(window->timers().TMStart.isActive());
}

TEST_F(MainWindowTest, StartupArmsTheEngineTimersWithTheirIntervals) {
    // Both values go in before start(), because the intervals are set during the start-up.
    params.SetParam_Integer(QStringLiteral("Check Mail"), 45);
    params.SetParam_Integer(QStringLiteral("Check SMS"), 5);  // below the allowed 10 s
    start();
    MainTimers& w = window->timers();
    EngineTimers& t = window->engine().timers();
    // Timer1 here and TMRefresh below belong to the window, the others to the engine. The object
    // name is printed so that a failure tells which timer it was.
    for (QTimer* on : {&w.Timer1, &t.Timer2, &t.Timer4, &t.Timer51, &t.Timer52, &t.Timer6,
                       &t.Timer7, &t.Timer8, &t.TMCheck})
        EXPECT_TRUE(on->isActive()) << on->objectName().toStdString();
    // These must be idle right after the start-up.
    for (QTimer* off :
         {&t.TMRestCom1, &t.TMRestCom2, &t.Timer11, &t.Timer12, &t.TMClienti, &w.TMRefresh})
        EXPECT_FALSE(off->isActive()) << off->objectName().toStdString();
    EXPECT_EQ(t.Timer51.interval(), 3000);
    EXPECT_EQ(t.Timer4.interval(), 10000);
    // The options are in seconds and the timers in milliseconds: "Check Mail" 45 gives 45 * 1000 =
    // 45000. A "Check SMS" of 5 is raised to 10, which makes 10000.
    EXPECT_EQ(t.Timer6.interval(), 45000);
    EXPECT_EQ(t.Timer7.interval(), 10000);
    EXPECT_EQ(t.Timer8.interval(), 60000);
}

TEST_F(MainWindowTest, CountryPrefixComesFromTheOptionWithPlusAsDoubleZero) {
    // A leading plus turns into two zeros, a number already written with zeros stays as it is, and
    // an empty option gives an empty prefix, not a bare "00".
    const std::pair<const char*, const char*> cases[] = {
        {"+40", "0040"}, {"0049", "0049"}, {"", ""}};
    for (const auto& [option, prefix] : cases) {
        params.SetParam_String(QStringLiteral("Country code"), QLatin1String(option));
        start();
        EXPECT_EQ(window->countryPrefix(), QLatin1String(prefix)) << option;
        // The option is read at start-up, so each case needs a new window, and the old one is
        // closed and destroyed first.
        window->close();
        window.reset();
    }
}

TEST_F(MainWindowTest, TheSubmissionServerTakesItsAddressAndCapsFromTheSettings) {
    params.SetParam_Boolean(QStringLiteral("MessageSocket"), true);
    params.SetParam_String(QStringLiteral("MessageSocket1"), QStringLiteral("0"));
    params.SetParam_Integer(QStringLiteral("Max connections"), 3);
    params.SetParam_Integer(QStringLiteral("Max connections per address"), 2);
    // The second field is the address expected on the socket; null means that listening must fail.
    // An empty setting listens on all interfaces. The last address comes from the range reserved
    // for documentation, so no ordinary machine has it.
    const std::pair<const char*, const char*> cases[] = {
        {"", "0.0.0.0"}, {"127.0.0.1", "127.0.0.1"}, {"192.0.2.1", nullptr}};
    for (const auto& [address, bound] : cases) {
        params.SetParam_String(QStringLiteral("Listen address"), QLatin1String(address));
        start();
        // Belongs to the window, so the reference must not be used after the reset() at the end of
        // the round.
        TNetServer& server = window->submissionServer();
        if (bound) {
            ASSERT_EQ(server.SocketState(), TSocketState::ssListening) << address;
            // Read back from the socket, not from the setting, so it shows what was really bound.
            EXPECT_EQ(TCustomWSocket::SocketToAddress(server.LocalSocket()), QLatin1String(bound));
        } else {
            // Not an address of this machine: the server stays closed, and the
            // event monitor says where it could not listen and why.
            EXPECT_EQ(server.SocketState(), TSocketState::ssClosed) << address;
            const QStringList& lines = window->events().lines();
            const auto said = std::find_if(lines.begin(), lines.end(), [&](const QString& l) {
                return l.contains(QLatin1String(address)) &&
                       l.contains(QLatin1String("not an address of this machine"));
            });
            EXPECT_NE(said, lines.end()) << lines.join('\n').toStdString();
        }
        // Outside the branch on purpose: the caps are taken over even when the server could not
        // listen.
        EXPECT_EQ(server.MaxClients, 3);
        EXPECT_EQ(server.MaxPerAddress, 2);
        window->close();
        window.reset();
    }
}

TEST_F(MainWindowTest, CaptionsComeFromTheTextsInTheChosenLanguage) {
    start();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Velmora SMS Basic"));
    EXPECT_EQ(window->action(29)->text(), QStringLiteral("Start"));
    // Kept to show further down that the caption really changes with the language.
    const QString english = window->action(37)->text();
    EXPECT_FALSE(english.isEmpty());
    EXPECT_FALSE(window->messageTexts().text(QStringLiteral("ID0061")).isEmpty());
    window->close();
    window.reset();

    // The table as an older version shipped it: the start-up corrects it.
    QSqlQuery(home.db.db())
        .exec(QStringLiteral("UPDATE Translate SET C1 = 'Log in' || char(10) || 'Deschide' "
                             "WHERE C0 = 'ID0001'"));
    // The shipped copy gets the same old text as the table in use, so the two agree, as they would
    // where nobody had changed the wording.
    QSqlQuery(home.db.db())
        .exec(QStringLiteral("UPDATE TranslateShipped SET C1 = 'Log in' || char(10) || "
                             "'Deschide' WHERE C0 = 'ID0001'"));
    QSqlQuery(home.db.db())
        .exec(QStringLiteral("DELETE FROM TranslateShipped WHERE C0 = 'Version'"));
    params.SetParam_Integer(QStringLiteral("Language"), 1);
    start();
    EXPECT_EQ(window->action(37)->text(), QStringLiteral("Monitor evenimente"));
    EXPECT_EQ(window->action(1)->text(), QStringLiteral("Autentificare"));
    EXPECT_NE(window->action(37)->text(), english);
    // Qt's standard buttons follow the chosen language too.
    const auto buttonTexts = [] {
        // A new box on each call picks up the button texts in force at that moment.
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Ok)->text() + u'|' +
               box.button(QDialogButtonBox::Cancel)->text();
    };
    EXPECT_EQ(buttonTexts(), QStringLiteral("OK|Renunță"));
    window->close();
    window.reset();

    // No such language line: the English text stands in rather than a blank button.
    params.SetParam_Integer(QStringLiteral("Language"), 3);
    start();
    EXPECT_EQ(window->action(1)->text(), QStringLiteral("Log in"));
    // The Romanian button texts of the start before must not linger in the application.
    EXPECT_EQ(buttonTexts(), QStringLiteral("OK|Cancel"));
}

TEST_F(MainWindowTest, RunSwitchesStopAndStartTheirGroups) {
    start();
    EXPECT_TRUE(window->processingRuns());
    EXPECT_TRUE(window->collectingRuns());
    // Action 28 stops the processing and 27 starts it again; the two take turns at being enabled.
    window->action(28)->trigger();
    EXPECT_FALSE(window->processingRuns());
    EXPECT_TRUE(window->action(27)->isEnabled());
    EXPECT_FALSE(window->action(28)->isEnabled());
    // Set by hand, as if a bulk operation were still marked as running. Starting the processing
    // must clear the mark.
    window->BulkOperationActive = true;
    window->action(27)->trigger();
    EXPECT_TRUE(window->processingRuns());
    EXPECT_FALSE(window->BulkOperationActive);
    // Stops only the collecting. The processing started just before has to go on, since the two
    // groups are switched separately.
    window->action(30)->trigger();
    EXPECT_FALSE(window->collectingRuns());
    EXPECT_TRUE(window->processingRuns());
}

TEST_F(MainWindowTest, WithoutALoggedInUserEventsReachTheMonitorButNotTheStatusBar) {
    start();
    // Handed in directly, so no modem is needed. The same line is looked for in the monitor's text
    // and in panel 2 of the status bar.
    window->Evenimente(QStringLiteral("modem 1: message sent"));
    EXPECT_TRUE(window->errorLog()->text().contains(QLatin1String("modem 1: message sent")));
    EXPECT_EQ(window->statusPanel(2), QString());
    EXPECT_FALSE(window->action(37)->isEnabled());  // the monitor needs a logged-in operator
}

TEST_F(MainWindowTest, OpenInTrayWithoutATrayLeavesTheWindowReachable) {
    params.SetParam_Boolean(QStringLiteral("Open in TrayIcons"), true);
    start();
    // The window is minimised only after the start-up, so the test lets Timer3 finish and the loop
    // run a little longer before looking.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->timers().Timer3.isActive(); }, 2000));
    QTest::qWait(50);
    // The offscreen platform has no tray: the window must stay on the taskbar.
    EXPECT_TRUE(window->isMinimized());
    // Qt counts a minimised window as visible, so together with the check above this tells
    // minimised from hidden.
    EXPECT_TRUE(window->isVisible());
    window->action(16)->trigger();  // "Arată"
    EXPECT_FALSE(window->isMinimized());
}

TEST_F(MainWindowTest, ClosingWithAModemPortOpenShowsTheNoticeThenClosesThePorts) {
    // The far end of a pseudo-terminal: its device path can be opened like a modem port. The path
    // must be in the parameters before start().
    PtyPeer peer;
    ASSERT_TRUE(peer.ok());
    params.SetParam_String(QStringLiteral("Device GSM2"), peer.devicePath());
    start();
    ASSERT_TRUE(window->modem(2).open());
    // Keeps the notice short, so that close() does not hold up the test.
    window->closingNoticeMs = 100;
    window->close();
    EXPECT_EQ(window->closingNoticesShown(), 1);
    EXPECT_FALSE(window->modem(2).isOpen());
}

TEST_F(MainWindowTest, ClosingInTheMiddleOfASubmissionEndsItAtOnceAndLosesNoRow) {
    ModemSimulator sim;
    ASSERT_TRUE(sim.start());
    sim.setDropPrompt(true);  // the dialogue would go on for many seconds
    params.SetParam_String(QStringLiteral("Device GSM1"), sim.devicePath());
    params.SetParam_Boolean(QStringLiteral("Modem GSM1"), true);
    start();
    // append() gives the row, and post() writes it back once the number, the queued state and the
    // text are filled in. The engine's loop then picks it up for sending.
    MessageRow row = window->store().append();
    row.c3 = QStringLiteral("0722123456");
    row.c7n = state::SmsQueued;
    row.c8 = QStringLiteral("hello");
    ASSERT_TRUE(window->store().post(row));
    window->closingNoticeMs = 100;
    bool closedInDialogue = false;
    // Closes the window from inside the submission: the signal arrives when the modem has been
    // sent AT+CMGS and the engine is waiting for a prompt that never comes.
    QObject::connect(&sim, &ModemSimulator::commandReceived, &sim, [&](const QString& line) {
        if (!line.startsWith(QLatin1String("AT+CMGS")) || closedInDialogue) return;
        // Set before close(), so that a further AT+CMGS arriving while the window closes does not
        // close it a second time.
        closedInDialogue = true;
        window->close();
    });
    // Down from the 3000 ms of the start-up, so the queued row is taken up almost at once.
    window->engine().timers().Timer51.setInterval(10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closedInDialogue; }, 20000));
    // The dialogue unwinds; the loop does not start its timer again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->modem(1).inUse; }, 5000));
    // Ten times the shortened interval, enough for the loop to show itself if it had started its
    // timer again.
    QTest::qWait(100);
    EXPECT_FALSE(window->engine().timers().Timer51.isActive());
    // Breaking off must leave the message in the store; a row dropped halfway would be lost.
    EXPECT_TRUE(window->store().find(row.cnp).has_value());
    // Closing did not wait for the dialogue to run its course (thirty prompt
    // requests): the port went at once and nothing more was asked of the modem.
    EXPECT_EQ(sim.commands().filter(QStringLiteral("AT+CMGS")).size(), 1);
}

TEST_F(MainWindowTest, ClosingSetsTheFlagAndStopsEveryEngineTimer) {
    start();
    window->close();
    EXPECT_EQ(window->closingNoticesShown(), 0);  // no port was open
    EXPECT_TRUE(window->isClosing());
    // The timers are taken from the engine's and the window's own lists, so one added to a list
    // later is covered without a change here.
    for (QTimer* t : window->engine().timers().engineTimers())
        EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
    for (QTimer* t : window->timers().windowTimers())
        EXPECT_FALSE(t->isActive()) << t->objectName().toStdString();
    // Checked by name as well, so the result does not depend on TMCheck being in the list above.
    EXPECT_FALSE(window->engine().timers().TMCheck.isActive());
}

TEST(Application, AFailureInAHandlerIsKeptAndTheProgramRunsOn) {
    // The test program has to run on a VelmoraApplication; with a plain QApplication the cast
    // gives null and the test stops here.
    auto* app = qobject_cast<VelmoraApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    bool after = false;
    // Thrown from a handler that the event loop calls, so no test code is there to catch it. The
    // second timer, due 10 ms later, shows that the loop still delivers events afterwards.
    QTimer::singleShot(0, [] { throw std::runtime_error("handler failed"); });
    QTimer::singleShot(10, [&] { after = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return after; }, 2000));
    EXPECT_EQ(app->lastFailure(), QStringLiteral("handler failed"));
}

// Whether a widget lies whole inside an area it belongs to.
bool wholeInside(const QWidget* w, const QWidget* area) {
    // mapTo needs area to be an ancestor of w and gives w's top left corner in area's coordinates.
    // In an area 100 wide, a button 20 wide at x = 90 would end at 110 and does not count as
    // inside.
    return area->rect().contains(QRect(w->mapTo(area, QPoint()), w->size()));
}

TEST_F(MainWindowTest, ContactCommandsNeedManageRightsAndLosingThemClosesTheContacts) {
    start();
    // On a slow machine the login prompt of a new installation would come up while the
    // add dialog is awaited below and be taken for it.
    window->timers().Timer3.stop();
    // Without the right first, then with it, so the loop ends with the right granted, as the
    // trigger below needs.
    for (const bool manage : {false, true}) {
        window->Activare(true, manage, false, false);
        EXPECT_EQ(window->action(4)->isEnabled(), manage);
        EXPECT_EQ(window->action(5)->isEnabled(), manage);
    }
    window->action(4)->trigger();
    TClienti& contacts = window->contactsWindow();
    EXPECT_TRUE(contacts.isVisible());
    // No window manager here: the window fills the screen by itself.
    EXPECT_EQ(contacts.geometry().size(), contacts.screen()->availableGeometry().size());
    // Only the second argument, the right to manage contacts, is withdrawn. The open window has to
    // close by itself.
    window->Activare(true, false, false, false);
    EXPECT_FALSE(contacts.isVisible());

    // "Adaugă contact" adds a contact without opening the window.
    window->Activare(true, true, false, false);
    // Must be in place before action 5 is triggered, because the dialog is answered while
    // trigger() is still running.
    dialogs.onDialog([](QDialog* d) {
        auto* add = qobject_cast<TAdaugacontact*>(d);
        ASSERT_NE(add, nullptr);
        add->box(0)->setText(QStringLiteral("0722123456"));
        add->box(1)->setText(QStringLiteral("Ana"));
        add->accept();
    });
    window->action(5)->trigger();
    EXPECT_FALSE(contacts.isVisible());
    // The number typed into box 0 is now found in the store, so the contact was saved although its
    // window stayed closed.
    EXPECT_TRUE(contacts.store().VerificClient(QStringLiteral("0722123456")));
}

TEST_F(MainWindowTest, AfterLoginTheWindowFitsA1024By768ScreenInEitherLanguage) {
    start();
    // All four rights are given, so the pages and the grid are measured as a signed-in user sees
    // them.
    window->Activare(true, true, true, true);
    auto* pages = window->findChild<ToolPages*>();
    ASSERT_NE(pages, nullptr);
    for (int language : {0, 1}) {
        // setLanguage chooses the language and SchimbaLimba puts it on the window, so the order
        // matters.
        window->texts().setLanguage(language);
        window->SchimbaLimba();
        // A layout keeps the window from shrinking below this size, so a larger hint would mean
        // that it cannot fit the screen. Longer captions in one language can push it up.
        const QSize least = window->minimumSizeHint();
        EXPECT_LE(least.width(), 1024) << language;
        EXPECT_LE(least.height(), 768) << language;
        window->resize(1024, 700);
        // Every button of every page is there to click: the pages wrap, and
        // take the height that needs.
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            // Asked repeatedly while the wrapped layout settles. The test for an empty list is
            // needed because all_of is true when there are no buttons.
            const auto everyButtonShows = [&] {
                const auto buttons = pages->currentWidget()->findChildren<QToolButton*>();
                return !buttons.isEmpty() &&
                       std::all_of(buttons.begin(), buttons.end(),
                                   [&](const QToolButton* b) { return wholeInside(b, pages); });
            };
            EXPECT_TRUE(QTest::qWaitFor(everyButtonShows, 2000))
                << "language " << language << ", page " << i;
        }
        // Going through the pages must not have forced the window wider than it was set.
        EXPECT_EQ(window->width(), 1024) << language;
    }
}

// Every title of the grid reads whole, and every column is on screen or
// within reach of the scroll bar, at the window's first size and on a
// 1366 x 768 screen, in either language.
TEST_F(MainWindowTest, TheGridShowsEveryColumnTitleWholeAtTheFirstSizeAndAt1366By768) {
    start();
    window->Activare(true, true, true, true);
    // Taken before the first resize, so it is the size the window opens with. The loops below
    // return to it for the second language.
    const QSize first = window->size();
    MessageGrid& grid = window->grid();
    QHeaderView* header = grid.horizontalHeader();
    for (int language : {0, 1}) {
        window->texts().setLanguage(language);
        window->SchimbaLimba();
        for (const QSize size : {first, QSize(1366, 768)}) {
            window->resize(size);
            QTest::qWait(50);
            const QString where = QStringLiteral("language %1, %2x%3")
                                      .arg(language)
                                      .arg(size.width())
                                      .arg(size.height());
            for (int c = 0; c < header->count(); ++c) {
                if (header->isSectionHidden(c)) continue;
                // The size hint is the width the header needs for the whole title; a narrower
                // section would cut it short.
                EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                    << where.toStdString() << ", column " << c;
            }
            // A date or a time cut short reads as nothing: they stay whole.
            const QFontMetrics digits(grid.font());
            // Sample values in the full form of a date, a time and both together, measured in the
            // grid's own font. Each has to fit with 6 pixels to spare.
            const std::pair<int, const char*> whole[] = {
                {0, "2026-12-17"}, {1, "10:00:00"}, {8, "2026-12-17 10:02:11"}};
            for (const auto& [column, text] : whole)
                EXPECT_GE(header->sectionSize(column),
                          digits.horizontalAdvance(QLatin1String(text)) + 6)
                    << where.toStdString() << ", column " << column;
            // The titles fit side by side here: so does the whole row.
            const int status = 6;
            // The right edge of column 6 is its left edge plus its width. Unless that lies within
            // the viewport, the status can be read only after scrolling.
            EXPECT_LE(header->sectionViewportPosition(status) + header->sectionSize(status),
                      grid.viewport()->width())
                << where.toStdString();
            // Scrolled to the end, the view must reach the last column. With 1300 pixels of
            // columns and a viewport of 1000, the scroll bar's maximum has to be at least 300.
            EXPECT_GE(grid.horizontalScrollBar()->maximum() + grid.viewport()->width(),
                      header->length())
                << where.toStdString();
        }
    }
}

TEST_F(MainWindowTest, LoggedOutTheToolPagesStayAtTheTop) {
    start();
    auto* pages = window->findChild<ToolPages*>();
    ASSERT_NE(pages, nullptr);
    // The test rests on this: only while the grid is hidden is there spare height that the pages
    // could be stretched or moved into.
    ASSERT_FALSE(window->grid().isVisible());
    // The space the hidden grid leaves stays empty below the pages.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pages->y() == 0 && pages->height() < window->centralWidget()->height() / 2; },
        2000))
        << pages->y() << " " << pages->height();
}

}  // namespace

namespace {

// "Opţiuni" follows the settings right; losing it closes the options unsaved.
TEST_F(MainWindowTest, OptionsNeedTheSettingsRightAndLosingItClosesThem) {
    start();
    // Timer3 can bring up the login prompt of a new installation, which would disturb the rights
    // set by hand below.
    window->timers().Timer3.stop();
    // Ends with the right granted, so that action 13 can open the options.
    for (const bool settingsRight : {false, true}) {
        window->Activare(true, true, settingsRight, false);
        EXPECT_EQ(window->action(13)->isEnabled(), settingsRight);
    }
    window->action(13)->trigger();
    TOptiuni& options = window->optionsWindow();
    ASSERT_TRUE(options.isVisible());
    EXPECT_EQ(options.windowTitle(), window->texts().GetTranslation(QStringLiteral("ID0010")));
    // The third argument, the settings right, is taken back while the options are open.
    window->Activare(true, true, false, false);
    EXPECT_FALSE(options.isVisible());
}

// Saved looks reach the grid at once, without a restart.
TEST_F(MainWindowTest, LooksSavedInTheOptionsReachTheGridAtOnce) {
    start();
    window->timers().Timer3.stop();
    window->Activare(true, true, true, false);
    window->action(13)->trigger();
    TOptiuni& options = window->optionsWindow();
    // Starts from the grid's present font, so that only the size and the slant change.
    QFont big = window->grid().font();
    big.setPointSize(21);
    big.setItalic(true);
    // The font goes to group 1 and the background to group 2, so the checks also show that each
    // look lands in its own group.
    options.setStyleFont(1, big);
    options.setStyleBackground(2, QColor(0x12, 0x34, 0x56));
    // Saving can be refused. The problems shown in the window are then printed with the failure,
    // and the checks below are not reached.
    ASSERT_TRUE(options.Salveaza()) << options.problemsShown().toStdString();
    // The size set for group 1 also becomes the size of the grid's own font.
    EXPECT_EQ(window->grid().font().pointSize(), 21);
    EXPECT_TRUE(window->grid().looks().group(1).font.italic());
    EXPECT_EQ(window->grid().looks().group(2).background, QColor(0x12, 0x34, 0x56));
}

}  // namespace
