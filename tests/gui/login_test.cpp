/*
 * Drives signing in from end to end: creating the first administrator, the login dialog, the
 * commands each user type gets and the password asked for on closing. The fixture answers modal
 * dialogs from a handler that types typedName and typedPassword, so a test sets them before the
 * dialog opens. start() builds the window, and addUser and logIn work only after it. The
 * hand-written rights table is checked twice, against command_rights alone and against the actions
 * of a running window. The growing pause after wrong tries is tested on a dialog of its own, with
 * a clock that the test moves.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QSqlQuery>
#include <QTest>

#include "ModalAnswerer.h"
#include "TempHome.h"
#include "app/TVelmoraSMS.h"
#include "i18n/Translator.h"
#include "users/CommandRights.h"
#include "users/ui/FirstAdministratorDialog.h"
#include "users/ui/TParola.h"

namespace {

// The window is declared after home and so is destroyed before it, while the paths and the
// database it was built on still exist.
struct LoginTest : ::testing::Test {
    ModalAnswerer dialogs;
    TempHome home;
    ParamStore params{QString::fromLatin1(MainDatabase::kConnection)};
    std::unique_ptr<TVelmoraSMS> window;
    // Read when a dialog opens, not when the handler is installed. They start empty, so a login
    // dialog that comes up before a test sets them is submitted with an empty name and password.
    QString typedName, typedPassword;

    void SetUp() override {
        // The login dialog gets whatever the test last chose to type; once
        // that is refused, the dialog is cancelled as an operator giving up would.
        dialogs.onDialog([this](QDialog* d) {
            if (auto* login = qobject_cast<TParola*>(d)) {
                // A visible error means that the last accept() was refused and the same dialog is
                // being offered again. Typing the same pair once more could not succeed, so the
                // dialog is given up here and the call that opened it can return.
                if (login->findChild<QLabel*>(QStringLiteral("error"))->isVisible())
                    return login->reject();
                login->nameBox()->setText(typedName);
                login->passwordBox()->setText(typedPassword);
                login->accept();
            } else {
                // The first-administrator dialog ends here in tests that keep this handler, which
                // is why they add their own users with addUser.
                d->reject();
            }
        });
    }
    // Returns void because ASSERT_TRUE can only be used in a function that returns nothing.
    void start() {
        window = std::make_unique<TVelmoraSMS>(home.paths, home.db);
        window->show();
        // show() does not finish the start-up. The wait keeps the event loop turning until the run
        // is counted, for at most 5 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->startupRuns() > 0; }, 5000));
        QTest::qWait(200);  // the automatic login attempt after start-up
    }
    // The password goes in as its own argument, not in the row. The full name is made from the
    // login: "ana" gives "ana Name".
    void addUser(const QString& login, const QString& type, const QString& pw) {
        ASSERT_TRUE(window->users().addUser(
            {login, {}, type, login + QStringLiteral(" Name"), {}, false, {}}, pw));
    }
    // The pair must be stored before Action1Execute, because the handler answers the dialog during
    // that call. On return the login has been accepted or given up, so a test can check the result
    // at once.
    void logIn(const QString& name, const QString& pw) {
        typedName = name;
        typedPassword = pw;
        window->Action1Execute();
    }
    void TearDown() override {
        // Tests that work on a dialog alone never call start() and have no window to close.
        if (!window) return;
        // The switch is turned off in the parameters and in the window's own settings, so that
        // close() does not stop to ask for a password.
        params.SetParam_Boolean(QStringLiteral("Close with password"), false);
        window->settings().set(QStringLiteral("Close with password"), false);
        window->close();
    }
};

TEST_F(LoginTest, AFreshInstallationAsksForTheFirstAdministratorBeforeTheLogin) {
    // Installed before start(), because both dialogs come up while it runs.
    dialogs.onDialog([](QDialog* d) {
        if (auto* first = qobject_cast<FirstAdministratorDialog*>(d)) {
            first->loginBox()->setText(QStringLiteral("root"));
            first->fullNameBox()->setText(QStringLiteral("Dispatch Chief"));
            first->passwordBox()->setText(QStringLiteral("s3cret!"));
            first->repeatBox()->setText(QStringLiteral("s3cret!"));
            // The account has to exist once this dialog is accepted: the login that follows uses
            // the same name and password.
            first->accept();
        } else if (auto* login = qobject_cast<TParola*>(d)) {
            login->nameBox()->setText(QStringLiteral("root"));
            login->passwordBox()->setText(QStringLiteral("s3cret!"));
            login->accept();
        }
    });
    start();
    EXPECT_EQ(dialogs.seen, QStringList({"FirstAdministratorDialog", "TParola"}));
    EXPECT_EQ(window->users().count(), 1);
    EXPECT_EQ(window->loginState.DisplayName, QStringLiteral("Dispatch Chief"));
    EXPECT_EQ(window->loginState.UserType, QStringLiteral("Administrator"));
    // Signed in, the window offers logging out (2) and no longer logging in (1).
    EXPECT_TRUE(window->action(2)->isEnabled());
    EXPECT_FALSE(window->action(1)->isEnabled());
}

TEST_F(LoginTest, MismatchedPasswordsOrAnEmptyNameCreateNoAdministrator) {
    RowKey keys;
    // Built straight on the connection, so the dialog can be tested without a window or a
    // start-up. accept() is called directly and the dialog is never shown.
    UserStore users(QString::fromLatin1(MainDatabase::kConnection), keys);
    FirstAdministratorDialog first(users);
    first.loginBox()->setText(QStringLiteral("root"));
    first.passwordBox()->setText(QStringLiteral("one"));
    first.repeatBox()->setText(QStringLiteral("two"));
    first.accept();
    EXPECT_FALSE(first.error().isEmpty());
    // The fault changes sides: the passwords now agree, "one" twice, and the name is empty.
    first.loginBox()->clear();
    first.repeatBox()->setText(QStringLiteral("one"));
    first.accept();
    EXPECT_FALSE(first.error().isEmpty());
    EXPECT_EQ(users.count(), 0);
}

// The commands each user type may use, written down from the rights table and
// not taken from the code under test. Command numbers are the main window's
// Action numbers.
struct ExpectedRights {
    const char* type;
    QSet<int> commands;  // with "Import Export" on
    // Whether the message grid shows phone numbers to this type; compared with gridShowsPhones().
    bool phones;
};

// Works on a copy, so the table keeps its full sets for the other round. Removing a number that is
// not there does nothing, which matters for "Restricted": it has 38 but not 39.
QSet<int> expectedWithoutImportExport(QSet<int> commands) {
    commands.remove(38);  // "Import mesaje"
    commands.remove(39);  // "Export mesaje"
    return commands;
}

const QSet<int> kQueueWork{2,  7,  8,  18, 19, 20, 21, 22,
                           23, 31, 32, 33, 35, 38, 40};  // every signed-in user
// 42, the modems' conversation, carries numbers and texts: never for a
// "Restricted" user.
const QSet<int> kOperator{4, 5, 6, 9, 10, 11, 24, 25, 26, 34, 37, 39, 41, 42};

// Each row widens the one below it: "User" adds kOperator to the queue work, "Supervisor" adds 13,
// "Administrator" adds 12 and 36 as well. The + is a set union. Globals of one file are
// initialised from top to bottom, so kQueueWork and kOperator must stay above this table.
const ExpectedRights kExpected[] = {
    {"Administrator", kQueueWork + kOperator + QSet<int>{13, 12, 36}, true},
    {"Supervisor", kQueueWork + kOperator + QSet<int>{13}, true},
    {"User", kQueueWork + kOperator, true},
    {"Restricted", kQueueWork, false},
};
// With nobody signed in, logging in is all that is left.
const QSet<int> kNobody{1};
// Every command whose state follows the login; the others never do.
const QSet<int> kFollowTheLogin = kQueueWork + kOperator + QSet<int>{1, 12, 13, 36};

TEST(CommandRights, EachUserTypeGetsTheCommandsOfTheRightsTable) {
    for (const bool importExport : {true, false}) {
        for (const ExpectedRights& e : kExpected) {
            // For "User" the full set has 15 + 14 = 29 commands, and 27 once 38 and 39 are taken
            // out. "Restricted" goes from 15 to 14.
            const QSet<int> expected =
                importExport ? e.commands : expectedWithoutImportExport(e.commands);
            EXPECT_EQ(command_rights::allowed(Rights::forType(QLatin1String(e.type)), importExport),
                      expected)
                << e.type << (importExport ? " with" : " without") << " Import Export";
        }
        // Empty rights stand for nobody signed in, and the import and export switch must make no
        // difference to them.
        EXPECT_EQ(command_rights::allowed({}, importExport), kNobody);
    }
    EXPECT_EQ(command_rights::governed(), kFollowTheLogin);
}

TEST_F(LoginTest, EachUserTypeGetsItsCommandsAndOnlyOperatorsSeeRecipients) {
    start();
    // Numbers without a QAction get no entry, so the comparisons below walk only over actions that
    // exist.
    const auto enabled = [&] {
        QMap<int, bool> states;
        for (int n = 1; n <= 41; ++n)
            if (QAction* a = window->action(n)) states.insert(n, a->isEnabled());
        return states;
    };
    // The state to return to after each logout, taken once the automatic login attempt in start()
    // has ended without a user.
    const QMap<int, bool> loggedOut = enabled();
    for (int n : kFollowTheLogin) {
        if (!window->action(n)) continue;
        EXPECT_EQ(loggedOut[n], kNobody.contains(n)) << "Action" << n;
    }

    for (const bool importExport : {true, false}) {
        // Changed while nobody is signed in; the logins that follow must reflect it.
        window->settings().set(QStringLiteral("Import Export"), importExport);
        for (const ExpectedRights& e : kExpected) {
            // The bool is written as 1 or 0, giving "u-User-1" and later "u-User-0". The logins
            // must differ because both rounds add users to the same database.
            const QString login =
                QStringLiteral("u-%1-%2").arg(QLatin1String(e.type)).arg(importExport);
            addUser(login, QLatin1String(e.type), QStringLiteral("pw"));
            logIn(login, QStringLiteral("pw"));
            const QSet<int> expected =
                importExport ? e.commands : expectedWithoutImportExport(e.commands);
            const QMap<int, bool> now = enabled();
            for (auto it = now.cbegin(); it != now.cend(); ++it) {
                const int n = it.key();
                // Three cases: an action that does not follow the login keeps its logged-out
                // state, a wired one must match the table, and one that is not wired stays
                // disabled even where the table would allow it.
                if (!kFollowTheLogin.contains(n))
                    EXPECT_EQ(it.value(), loggedOut[n]) << e.type << " Action" << n;
                else if (window->isWired(n))
                    EXPECT_EQ(it.value(), expected.contains(n)) << e.type << " Action" << n;
                else
                    EXPECT_FALSE(it.value()) << "a command without a window: Action" << n;
            }
            EXPECT_EQ(window->gridShowsPhones(), e.phones) << e.type;
            EXPECT_EQ(window->loginState.UserType, QLatin1String(e.type));
            // Logging out must restore the whole baseline, not just the governed commands. It also
            // gives the next user type the same starting point.
            window->Action2Execute();
            EXPECT_EQ(enabled(), loggedOut) << e.type;
            EXPECT_EQ(window->loginState.DisplayName, QStringLiteral("Fara utilizator"));
            EXPECT_EQ(window->loginState.UserType, QStringLiteral("Fara drepturi"));
            EXPECT_FALSE(window->gridShowsPhones());
        }
    }
}

TEST_F(LoginTest, WrongCredentialsOrAnUnknownTypeGiveNoRights) {
    start();
    addUser(QStringLiteral("ana"), QStringLiteral("User"), QStringLiteral("right"));
    logIn(QStringLiteral("ana"), QStringLiteral("wrong"));
    EXPECT_FALSE(window->action(2)->isEnabled());
    EXPECT_TRUE(window->loginState.DisplayName == QStringLiteral("Fara utilizator"));

    // Written straight into the table to get a type that differs from "Administrator" only in its
    // first letter. Types are matched with case, so the login is accepted, as the display name
    // shows, but brings no rights.
    QSqlQuery(home.db.db())
        .exec(QStringLiteral("INSERT INTO Users (C0, C1, C2, C3) VALUES ('odd', 'pw', "
                             "'administrator', 'Odd Case')"));
    logIn(QStringLiteral("odd"), QStringLiteral("pw"));
    EXPECT_FALSE(window->action(2)->isEnabled());
    EXPECT_EQ(window->loginState.DisplayName,
              QStringLiteral("Odd Case"));  // still taken from the row
}

// A refused login says so and leaves the dialog open with the name typed, so
// the next try needs only the password.
TEST_F(LoginTest, AWrongPasswordIsToldAndTheDialogStaysOpenForAnotherTry) {
    start();
    addUser(QStringLiteral("ana"), QStringLiteral("User"), QStringLiteral("right"));
    // Copied out by the handler, because the dialog has closed by the time Action1Execute returns
    // and the checks run.
    QString shownAfterFailure, nameAfterFailure, passwordAfterFailure;
    int tries = 0;
    // Called once for each offer of the dialog. The second call must read what the refusal left
    // behind before it types the right password over it.
    dialogs.onDialog([&](QDialog* d) {
        auto* login = qobject_cast<TParola*>(d);
        if (!login) return d->reject();
        if (++tries == 1) {
            login->nameBox()->setText(QStringLiteral("ana"));
            login->passwordBox()->setText(QStringLiteral("wrong"));
            QTest::keyClick(login->passwordBox(), Qt::Key_Return);
            return;
        }
        auto* error = login->findChild<QLabel*>(QStringLiteral("error"));
        shownAfterFailure = error && error->isVisible() ? error->text() : QString();
        nameAfterFailure = login->nameBox()->text();
        passwordAfterFailure = login->passwordBox()->text();
        login->passwordBox()->setText(QStringLiteral("right"));
        QTest::keyClick(login->passwordBox(), Qt::Key_Return);
    });
    window->Action1Execute();
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(shownAfterFailure, window->texts().GetTranslation(QStringLiteral("ID0055")));
    EXPECT_EQ(nameAfterFailure, QStringLiteral("ana"));
    EXPECT_TRUE(passwordAfterFailure.isEmpty());
    EXPECT_TRUE(window->action(2)->isEnabled());
    EXPECT_EQ(window->loginState.LoginName, QStringLiteral("ana"));
    EXPECT_EQ(window->loginState.Password, QStringLiteral("right"));
}

// Five wrong tries in a row, and the next must wait: OK is disabled and the
// seconds left are shown, Enter is not a try, and the pause outlives closing
// the dialog. Nothing blocks meanwhile: the count runs on a timer.
TEST(LoginDialog, RepeatedWrongTriesWaitWithTheSecondsLeftShown) {
    TempHome home;
    Translator texts(home.db.connectionName());
    ASSERT_TRUE(texts.loadShippedIfEmpty());
    texts.open();
    TParola dialog;
    dialog.applyLanguage(texts);
    qint64 now = 0;
    // Time stands still until the test raises now, so the seconds shown do not depend on the speed
    // of the machine.
    dialog.throttle().setClock([&] { return now; });
    int checks = 0;
    auto* error = dialog.findChild<QLabel*>(QStringLiteral("error"));
    ASSERT_NE(error, nullptr);
    const QString wrong = texts.GetTranslation(QStringLiteral("ID0055"));
    const QString wait = texts.GetTranslation(QStringLiteral("ID0612"));
    ASSERT_FALSE(wait.isEmpty());
    const auto tryPassword = [&] {
        dialog.passwordBox()->setText(QStringLiteral("guess"));
        QTest::keyClick(dialog.passwordBox(), Qt::Key_Return);
    };

    dialog.show();
    dialog.nameBox()->setText(QStringLiteral("ana"));
    QStringList passwordsTried;
    // Refuses whatever is typed by returning an empty optional. The counter tells tries that
    // reached the check from those the pause held back.
    dialog.check = [&](const QString&, const QString& password) {
        ++checks;
        passwordsTried << password;
        return std::optional<UserRow>{};
    };
    // Enter in the name box tries at once, with the password box as it is.
    QTest::keyClick(dialog.nameBox(), Qt::Key_Return);
    EXPECT_EQ(passwordsTried, QStringList{QString()});
    // With the Enter above these make four wrong tries, which still cost no wait. The fifth starts
    // the pause.
    for (int i = 0; i < 3; ++i) tryPassword();
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(error->text(), wrong);
    tryPassword();
    EXPECT_EQ(checks, 5);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    EXPECT_EQ(error->text(), wrong + QStringLiteral("\n") + wait + QStringLiteral(" 5"));
    // Neither Enter nor a direct accept() gets through during the pause, so the count stays at 5.
    tryPassword();
    dialog.accept();
    EXPECT_EQ(checks, 5);

    // Moving the clock shows nothing until the dialog's timer next fires, hence the wait. Of 5
    // seconds, 3 have gone and 2 are left.
    now += 3000;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return error->text().endsWith(QStringLiteral(" 2")); }, 2000));
    now += 2000;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.okButton()->isEnabled(); }, 2000));
    EXPECT_EQ(error->text(), wrong);
    // Sitting out the pause does not clear the count: the sixth refusal brings a new pause at
    // once, now of 10 seconds.
    tryPassword();
    EXPECT_EQ(checks, 6);
    EXPECT_EQ(error->text(), wrong + QStringLiteral("\n") + wait + QStringLiteral(" 10"));

    // Cancelled and opened again, the pause goes on.
    dialog.reject();
    dialog.show();
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    // The refusal is gone after reopening, but the wait and the typed name stay.
    EXPECT_EQ(error->text(), wait + QStringLiteral(" 10"));
    EXPECT_EQ(dialog.nameBox()->text(), QStringLiteral("ana"));
    now += 10000;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.okButton()->isEnabled(); }, 2000));
    // With no refusal left to show, the label disappears when the pause ends. Earlier, in the open
    // dialog, the refusal text stayed.
    EXPECT_FALSE(error->isVisible());
}

TEST_F(LoginTest, ClosingWithPasswordNeedsAnyValidUser) {
    start();
    addUser(QStringLiteral("ops"), QStringLiteral("Restricted"), QStringLiteral("pw"));
    window->settings().set(QStringLiteral("Close with password"), true);
    typedName = QStringLiteral("ops");
    typedPassword = QStringLiteral("nope");
    // The handler types the wrong password, sees the refusal and cancels, so close() returns with
    // the window still open.
    window->close();
    EXPECT_FALSE(window->isClosing());
    dialogs.onDialog([](QDialog* d) { d->reject(); });  // "Renunţă"
    window->close();
    EXPECT_FALSE(window->isClosing());

    // The handler still cancels whatever opens, so closing can succeed here only if no password is
    // asked for.
    window->restarting = true;  // a restart never asks
    window->close();
    EXPECT_TRUE(window->isClosing());
}

}  // namespace
