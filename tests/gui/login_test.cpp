#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>

#include "ModalAnswerer.h"
#include "TempHome.h"
#include "app/TVelmoraSMS.h"
#include "users/CommandRights.h"
#include "users/ui/FirstAdministratorDialog.h"
#include "users/ui/TParola.h"

namespace {

struct LoginTest : ::testing::Test {
    ModalAnswerer dialogs;
    TempHome home;
    ParamStore params{QString::fromLatin1(MainDatabase::kConnection)};
    std::unique_ptr<TVelmoraSMS> window;
    QString typedName, typedPassword;

    void SetUp() override {
        // The login dialog gets whatever the test last chose to type.
        dialogs.onDialog([this](QDialog* d) {
            if (auto* login = qobject_cast<TParola*>(d)) {
                login->nameBox()->setText(typedName);
                login->passwordBox()->setText(typedPassword);
                login->accept();
            } else {
                d->reject();
            }
        });
    }
    void start() {
        window = std::make_unique<TVelmoraSMS>(home.paths, home.db);
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->startupRuns() > 0; }, 5000));
        QTest::qWait(200);  // the automatic login attempt after start-up
    }
    void addUser(const QString& login, const QString& type, const QString& pw) {
        ASSERT_TRUE(window->users().addUser(
            {login, {}, type, login + QStringLiteral(" Name"), {}, false, {}}, pw));
    }
    void logIn(const QString& name, const QString& pw) {
        typedName = name;
        typedPassword = pw;
        window->Action1Execute();
    }
    void TearDown() override {
        if (!window) return;
        params.SetParam_Boolean(QStringLiteral("Close with password"), false);
        window->settings().set(QStringLiteral("Close with password"), false);
        window->close();
    }
};

TEST_F(LoginTest, AFreshInstallationAsksForTheFirstAdministratorBeforeTheLogin) {
    dialogs.onDialog([](QDialog* d) {
        if (auto* first = qobject_cast<FirstAdministratorDialog*>(d)) {
            first->loginBox()->setText(QStringLiteral("root"));
            first->fullNameBox()->setText(QStringLiteral("Dispatch Chief"));
            first->passwordBox()->setText(QStringLiteral("s3cret!"));
            first->repeatBox()->setText(QStringLiteral("s3cret!"));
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
    EXPECT_TRUE(window->action(2)->isEnabled());
    EXPECT_FALSE(window->action(1)->isEnabled());
}

TEST_F(LoginTest, MismatchedPasswordsOrAnEmptyNameCreateNoAdministrator) {
    RowKey keys;
    UserStore users(QString::fromLatin1(MainDatabase::kConnection), keys);
    FirstAdministratorDialog first(users);
    first.loginBox()->setText(QStringLiteral("root"));
    first.passwordBox()->setText(QStringLiteral("one"));
    first.repeatBox()->setText(QStringLiteral("two"));
    first.accept();
    EXPECT_FALSE(first.error().isEmpty());
    first.loginBox()->clear();
    first.repeatBox()->setText(QStringLiteral("one"));
    first.accept();
    EXPECT_FALSE(first.error().isEmpty());
    EXPECT_EQ(users.count(), 0);
}

TEST_F(LoginTest, EachUserTypeGetsItsCommandsAndOnlyOperatorsSeeRecipients) {
    start();
    struct Case {
        const char* type;
        bool phones;
    };
    for (const Case& c : {Case{"Administrator", true}, Case{"Supervisor", true}, Case{"User", true},
                          Case{"Restricted", false}}) {
        const QString login = QStringLiteral("u-") + QLatin1String(c.type);
        addUser(login, QLatin1String(c.type), QStringLiteral("pw"));
        logIn(login, QStringLiteral("pw"));
        const QSet<int> allowed =
            command_rights::allowed(Rights::forType(QLatin1String(c.type)), true);
        for (int n : command_rights::governed()) {
            if (!window->action(n)) continue;
            EXPECT_EQ(window->action(n)->isEnabled(), allowed.contains(n) && window->isWired(n))
                << c.type << " Action" << n;
        }
        EXPECT_EQ(window->gridShowsPhones(), c.phones) << c.type;
        EXPECT_EQ(window->loginState.UserType, QLatin1String(c.type));
        window->Action2Execute();
        EXPECT_EQ(window->loginState.DisplayName, QStringLiteral("Fara utilizator"));
        EXPECT_EQ(window->loginState.UserType, QStringLiteral("Fara drepturi"));
        EXPECT_TRUE(window->action(1)->isEnabled());
        EXPECT_FALSE(window->action(2)->isEnabled());
        EXPECT_FALSE(window->gridShowsPhones());
    }
}

TEST_F(LoginTest, WrongCredentialsOrAnUnknownTypeGiveNoRights) {
    start();
    addUser(QStringLiteral("ana"), QStringLiteral("User"), QStringLiteral("right"));
    logIn(QStringLiteral("ana"), QStringLiteral("wrong"));
    EXPECT_FALSE(window->action(2)->isEnabled());
    EXPECT_TRUE(window->loginState.DisplayName == QStringLiteral("Fara utilizator"));

    QSqlQuery(home.db.db())
        .exec(QStringLiteral("INSERT INTO Users (C0, C1, C2, C3) VALUES ('odd', 'pw', "
                             "'administrator', 'Odd Case')"));
    logIn(QStringLiteral("odd"), QStringLiteral("pw"));
    EXPECT_FALSE(window->action(2)->isEnabled());
    EXPECT_EQ(window->loginState.DisplayName,
              QStringLiteral("Odd Case"));  // still taken from the row
}

TEST_F(LoginTest, CommandsOfTheRightsTableAreTheOnesItNames) {
    const QSet<int> restricted =
        command_rights::allowed(Rights::forType(QStringLiteral("Restricted")), true);
    EXPECT_TRUE(restricted.contains(38));   // import
    EXPECT_FALSE(restricted.contains(39));  // but no export
    EXPECT_FALSE(restricted.contains(24));  // nor delete
    EXPECT_FALSE(
        command_rights::allowed(Rights::forType(QStringLiteral("User")), false).contains(38));
    const QSet<int> user = command_rights::allowed(Rights::forType(QStringLiteral("User")), true);
    EXPECT_FALSE(user.contains(13) || user.contains(12) || user.contains(36));
    EXPECT_EQ(command_rights::allowed({}, true), QSet<int>({1}));
}

TEST_F(LoginTest, ClosingWithPasswordNeedsAnyValidUser) {
    start();
    addUser(QStringLiteral("ops"), QStringLiteral("Restricted"), QStringLiteral("pw"));
    window->settings().set(QStringLiteral("Close with password"), true);
    typedName = QStringLiteral("ops");
    typedPassword = QStringLiteral("nope");
    window->close();
    EXPECT_FALSE(window->isClosing());
    dialogs.onDialog([](QDialog* d) { d->reject(); });  // "Renunţă"
    window->close();
    EXPECT_FALSE(window->isClosing());

    window->restarting = true;  // a restart never asks
    window->close();
    EXPECT_TRUE(window->isClosing());
}

}  // namespace
