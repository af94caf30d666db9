#include <gtest/gtest.h>

#include <QSqlQuery>

#include "TempHome.h"
#include "store/RowKey.h"
#include "users/UserStore.h"

namespace {

struct UserStoreTest : ::testing::Test {
    TempHome home;
    RowKey keys;
    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys};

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

TEST_F(UserStoreTest, TwoRowsWithOneNameLogInAsTheRowWhosePasswordMatches) {
    UserRow first = user(QStringLiteral("desk"), QStringLiteral("Administrator"));
    UserRow second = user(QStringLiteral("desk"), QStringLiteral("Restricted"));
    second.fullName = QStringLiteral("Second Desk");
    ASSERT_TRUE(users.addUser(first, QStringLiteral("one")));
    ASSERT_TRUE(users.addUser(second, QStringLiteral("two")));
    EXPECT_EQ(users.CheckCredentials(QStringLiteral("desk"), QStringLiteral("one"))->type,
              QStringLiteral("Administrator"));
    EXPECT_EQ(users.CheckCredentials(QStringLiteral("desk"), QStringLiteral("two"))->fullName,
              QStringLiteral("Second Desk"));
    EXPECT_EQ(users.count(), 2);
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
