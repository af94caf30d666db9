#include <gtest/gtest.h>

#include <QTest>

#include <QSqlQuery>

#include "TempHome.h"
#include "store/RowKey.h"
#include "users/UserStore.h"

namespace {

// A budget of full checks that no test of these outruns, so every check is a real one.
CredentialGate::Limits roomy() {
    CredentialGate::Limits l;
    l.burst = 1000;
    return l;
}

struct UserStoreTest : ::testing::Test {
    TempHome home;
    RowKey keys;
    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys, roomy()};

    UserRow user(const QString& login, const QString& type = QStringLiteral("User")) {
        return {login, {}, type, login + QStringLiteral(" Full"), {}, false, {}};
    }
    QString storedPassword(const QString& login) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral("SELECT C1 FROM Users WHERE C0 = ?"));
        q.addBindValue(login);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
};

TEST_F(UserStoreTest, PasswordsAreStoredAsSaltedHashesAndCheckedExactly) {
    const QString password = QStringLiteral("păr0lă 'lungă\" %s ; DROP TABLE Users; --") +
                             QString(300, QLatin1Char('x'));
    ASSERT_TRUE(users.addUser(user(QStringLiteral("ana")), password));
    ASSERT_TRUE(users.addUser(user(QStringLiteral("ion")), password));
    const QString stored = storedPassword(QStringLiteral("ana"));
    EXPECT_TRUE(stored.startsWith(QLatin1String("$argon2id$"))) << stored.toStdString();
    EXPECT_NE(stored, storedPassword(QStringLiteral("ion")));  // salted

    const auto ok = users.CheckCredentials(QStringLiteral("ana"), password);
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->fullName, QStringLiteral("ana Full"));
    EXPECT_EQ(ok->type, QStringLiteral("User"));
    const std::pair<const char*, QString> refused[] = {
        {"ana", password.chopped(1)}, {"Ana", password},  {"ana ", password}, {"", password},
        {"nobody", password},         {"ana", QString()},
    };
    for (const auto& [name, pw] : refused)
        EXPECT_FALSE(users.CheckCredentials(QString::fromUtf8(name), pw).has_value()) << name;
}

TEST_F(UserStoreTest, AClearPasswordFromAnOlderDatabaseIsAcceptedOnceAndHashed) {
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "INSERT INTO Users (C0, C1, C2, C3) VALUES ('old', 'plain pw', 'Supervisor', 'Old One')")));
    EXPECT_FALSE(
        users.CheckCredentials(QStringLiteral("old"), QStringLiteral("wrong")).has_value());
    EXPECT_EQ(storedPassword(QStringLiteral("old")), QStringLiteral("plain pw"));
    ASSERT_TRUE(
        users.CheckCredentials(QStringLiteral("old"), QStringLiteral("plain pw")).has_value());
    EXPECT_TRUE(UserStore::isHash(storedPassword(QStringLiteral("old"))));
    EXPECT_TRUE(
        users.CheckCredentials(QStringLiteral("old"), QStringLiteral("plain pw")).has_value());
}

TEST_F(UserStoreTest, ARowWithoutAPasswordNeverLogsIn) {
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(
        QStringLiteral("INSERT INTO Users (C0, C1, C2) VALUES ('blank', '', 'Administrator')")));
    ASSERT_TRUE(
        q.exec(QStringLiteral("INSERT INTO Users (C0, C2) VALUES ('null', 'Administrator')")));
    EXPECT_FALSE(users.CheckCredentials(QStringLiteral("blank"), QString()).has_value());
    EXPECT_FALSE(users.CheckCredentials(QStringLiteral("null"), QString()).has_value());
}

TEST_F(UserStoreTest, TwoRowsWithOneNameFromAnOlderDatabaseLogInAsTheRowWhosePasswordMatches) {
    UserRow first = user(QStringLiteral("desk"), QStringLiteral("Administrator"));
    ASSERT_TRUE(users.addUser(first, QStringLiteral("one")));
    QSqlQuery q(home.db.db());
    q.prepare(QStringLiteral(
        "INSERT INTO Users (C0, C1, C2, C3) VALUES ('desk', ?, 'Restricted', 'Second Desk')"));
    q.addBindValue(UserStore::hashPassword(QStringLiteral("two")));
    ASSERT_TRUE(q.exec());
    EXPECT_EQ(users.CheckCredentials(QStringLiteral("desk"), QStringLiteral("one"))->type,
              QStringLiteral("Administrator"));
    EXPECT_EQ(users.CheckCredentials(QStringLiteral("desk"), QStringLiteral("two"))->fullName,
              QStringLiteral("Second Desk"));
    EXPECT_EQ(users.count(), 2);
}

TEST_F(UserStoreTest, ANameThatExistsIsRefusedWhateverItsCaseOrSurroundingBlanks) {
    ASSERT_TRUE(users.addUser(user(QStringLiteral("ana")), QStringLiteral("pw")));
    ASSERT_TRUE(users.addUser(user(QStringLiteral("Ştefan")), QStringLiteral("pw")));
    for (const char* taken : {"ana", "ANA", " Ana\t", "ştefan", "ŞTEFAN "}) {
        QString reason;
        EXPECT_TRUE(users.loginTaken(QString::fromUtf8(taken))) << taken;
        EXPECT_FALSE(users.addUser(user(QString::fromUtf8(taken)), QStringLiteral("pw"), &reason))
            << taken;
        EXPECT_EQ(reason, users.nameTakenText()) << taken;
    }
    EXPECT_TRUE(users.nameTakenText().contains(QLatin1String("already exists")));
    EXPECT_EQ(users.count(), 2);
    for (const char* free : {"ana2", "an a", "stefan"}) {
        EXPECT_FALSE(users.loginTaken(QString::fromUtf8(free))) << free;
        EXPECT_TRUE(users.addUser(user(QString::fromUtf8(free)), QStringLiteral("pw"))) << free;
    }
}

TEST_F(UserStoreTest, BadUsersAreRefusedWithAReason) {
    const std::pair<UserRow, QString> cases[] = {
        {user(QString()), QStringLiteral("pw")},
        {user(QStringLiteral("   ")), QStringLiteral("pw")},
        {user(QString(51, QLatin1Char('n'))), QStringLiteral("pw")},
        {user(QStringLiteral("ok")), QString()},
        {user(QStringLiteral("ok"), QStringLiteral("administrator")), QStringLiteral("pw")},
    };
    for (const auto& [u, pw] : cases) {
        QString reason;
        EXPECT_FALSE(users.addUser(u, pw, &reason)) << u.login.toStdString();
        EXPECT_FALSE(reason.isEmpty());
    }
    EXPECT_EQ(users.count(), 0);
}

// Full checks on a clock the test moves by hand: three at once, one more per second.
struct CredentialCostTest : ::testing::Test {
    TempHome home;
    RowKey keys;
    qint64 nowMs = 0;
    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys, limits(),
                    [this] { return nowMs; }};

    static CredentialGate::Limits limits() {
        CredentialGate::Limits l;
        l.burst = 3;
        l.checksPerSecond = 1;
        l.failureLifetimeMs = 60000;
        return l;
    }
    void SetUp() override {
        ASSERT_TRUE(users.addUser({QStringLiteral("ana"),
                                   {},
                                   QStringLiteral("User"),
                                   QStringLiteral("Ana"),
                                   {},
                                   false,
                                   {}},
                                  QStringLiteral("right")));
    }
    bool check(const QString& password, UserStore::Asker asker = UserStore::Asker::Network) {
        return users.CheckCredentials(QStringLiteral("ana"), password, asker).has_value();
    }
    int slow() const { return users.gate().slowChecks(); }
    void setStoredPassword(const QString& password) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral("UPDATE Users SET C1 = ? WHERE C0 = 'ana'"));
        q.addBindValue(UserStore::hashPassword(password));
        ASSERT_TRUE(q.exec());
    }
};

TEST_F(CredentialCostTest, ACorrectPairIsVerifiedOnceThenAnsweredFromMemory) {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(check(QStringLiteral("right"))) << i;
    EXPECT_EQ(slow(), 1);
    // Not by name alone: another password of the same user is checked in full.
    EXPECT_FALSE(check(QStringLiteral("Right")));
    EXPECT_EQ(slow(), 2);
}

TEST_F(CredentialCostTest, WrongPasswordsRunNoMoreFullChecksThanTheBudget) {
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(check(QStringLiteral("guess")));
    EXPECT_EQ(slow(), 1);  // the failure is remembered
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(check(QStringLiteral("guess %1").arg(i)));
    EXPECT_EQ(slow(), 3);  // the bucket holds three
    EXPECT_EQ(users.gate().refused(), 998);

    // Over the budget even the right password is turned away from the network,
    // but not from the keyboard; once known it no longer needs the budget.
    EXPECT_FALSE(check(QStringLiteral("right")));
    EXPECT_TRUE(check(QStringLiteral("right"), UserStore::Asker::Keyboard));
    EXPECT_TRUE(check(QStringLiteral("right")));
    EXPECT_EQ(slow(), 4);

    nowMs += 1000;  // one more check
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(check(QStringLiteral("again %1").arg(i)));
    EXPECT_EQ(slow(), 5);

    nowMs += 60000;  // the failure is forgotten, the bucket full again
    EXPECT_FALSE(check(QStringLiteral("guess")));
    EXPECT_EQ(slow(), 6);
}

TEST_F(CredentialCostTest, AChangedPasswordOrUserIsSeenAtOnce) {
    ASSERT_TRUE(check(QStringLiteral("right")));
    ASSERT_FALSE(check(QStringLiteral("next")));
    setStoredPassword(QStringLiteral("next"));
    nowMs += 10000;  // budget for the checks below
    EXPECT_FALSE(check(QStringLiteral("right")));
    EXPECT_TRUE(check(QStringLiteral("next")));

    // Another type, or the user made again under the same name.
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("UPDATE Users SET C2 = 'Restricted' WHERE C0 = 'ana'")));
    const auto restricted = users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("next"));
    ASSERT_TRUE(restricted.has_value());
    EXPECT_EQ(restricted->type, QStringLiteral("Restricted"));
    ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM Users")));
    EXPECT_FALSE(check(QStringLiteral("next")));
    ASSERT_TRUE(users.addUser({QStringLiteral("ana"),
                               {},
                               QStringLiteral("Supervisor"),
                               QStringLiteral("Ana Again"),
                               {},
                               false,
                               {}},
                              QStringLiteral("right")));
    nowMs += 10000;
    const auto again = users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("right"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->fullName, QStringLiteral("Ana Again"));
}

// A check asked for in the background never runs on the asking thread: the
// answer is "not yet" until the worker has ended, then it comes from memory;
// the budget and the memory are the same as for a check made at once.
TEST_F(CredentialCostTest, ABackgroundCheckRunsOnAWorkerAndIsThenAnsweredFromMemory) {
    int told = 0;
    users.setCheckAnswered([&] { ++told; });
    const auto ask = [&](const QString& password) {
        return users.CheckCredentialsInBackground(QStringLiteral("ana"), password);
    };
    EXPECT_FALSE(ask(QStringLiteral("right")));
    EXPECT_TRUE(users.lastCheckWasDeferred());
    EXPECT_EQ(users.gate().running(), 1);
    EXPECT_FALSE(ask(QStringLiteral("right")));  // asked again while it runs: no second check
    EXPECT_EQ(slow(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 20000));
    const auto ana = ask(QStringLiteral("right"));
    ASSERT_TRUE(ana);
    EXPECT_EQ(ana->fullName, QStringLiteral("Ana"));
    EXPECT_FALSE(users.lastCheckWasDeferred());

    // Two wrong ones use up the rest of the bucket (it holds three); the third waits for budget.
    EXPECT_FALSE(ask(QStringLiteral("wrong 1")));
    EXPECT_FALSE(ask(QStringLiteral("wrong 2")));
    EXPECT_FALSE(ask(QStringLiteral("wrong 3")));
    EXPECT_TRUE(users.lastCheckWasDeferred());
    EXPECT_EQ(users.gate().running(), 2);
    EXPECT_EQ(users.gate().refused(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 3; }, 20000));
    EXPECT_FALSE(ask(QStringLiteral("wrong 1")));
    EXPECT_FALSE(users.lastCheckWasDeferred());  // a known wrong password
    EXPECT_EQ(slow(), 3);
}

// Eight guessers ask on every round with whatever password they hold, a new
// one as soon as the last was answered; an honest sender asks only every
// fifth round. The bucket gives one check a second, and the guessers always
// ask first, so without turns the honest sender would never get one.
TEST_F(CredentialCostTest, AnAskerWaitingLongestGoesFirstWhateverTheOthersAsk) {
    const auto ask = [&](const QString& password) {
        return users.CheckCredentialsInBackground(QStringLiteral("ana"), password);
    };
    for (int i = 0; i < 3; ++i) ask(QStringLiteral("empties the bucket %1").arg(i));
    std::vector<int> guess(8, 0);
    bool honest = false;
    int round = 0;
    for (; round < 300 && !honest; ++round) {
        nowMs += 100;
        for (std::size_t g = 0; g < guess.size(); ++g) {
            ask(QStringLiteral("guesser %1 try %2").arg(g).arg(guess[g]));
            if (!users.lastCheckWasDeferred()) ++guess[g];
        }
        if (round % 5 == 0) honest = ask(QStringLiteral("right")).has_value();
        ASSERT_TRUE(QTest::qWaitFor([&] { return users.gate().running() == 0; }, 20000));
    }
    EXPECT_TRUE(honest) << "after " << round << " rounds and " << slow() << " full checks";
    // Its turn comes after at most one check for each asker ahead of it,
    // and its answer needs one more round to be fetched.
    EXPECT_LE(slow(), 3 + 8 + 1 + 8);
}

TEST(Rights, EachTypeGivesItsSwitchesAndAnyOtherTextNone) {
    const std::pair<const char*, Rights> cases[] = {
        {"Administrator", {true, true, true, true}},
        {"Supervisor", {true, true, true, false}},
        {"User", {true, true, false, false}},
        {"Restricted", {true, false, false, false}},
        {"administrator", {}},
        {"", {}},
        {"USER", {}},
    };
    for (const auto& [type, rights] : cases)
        EXPECT_EQ(Rights::forType(QLatin1String(type)), rights) << type;
}

}  // namespace
