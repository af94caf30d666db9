/*
 * Feeds scripted console answers to the command that adds an administrator, then checks its exit
 * code, its output and the stored account. The fixture's run() turns one string into the input
 * stream and records what the command writes and each echo switch. The tests then ask the same
 * UserStore whether the login works or how many users exist.
 */
#include <gtest/gtest.h>

#include "TempHome.h"
#include "store/RowKey.h"
#include "users/AddUserCommand.h"
#include "users/UserStore.h"

namespace {

struct AddUserCommandTest : ::testing::Test {
    TempHome home;
    RowKey keys;
    // Members are built in declaration order, so keys must stay above users, which takes it.
    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys};
    QString out, err;
    QList<bool> echoes;

    // The input is a by-value copy because QTextStream needs a modifiable string. The output
    // streams flush into out and err when they are destroyed on return, and append to what earlier
    // runs left there.
    int run(QString input, bool remote = false) {
        QTextStream in(&input), o(&out), e(&err);
        return add_user_command::run(
            users, in, o, e, [this](bool on) { echoes << on; }, remote);
    }
};

TEST_F(AddUserCommandTest, MakesAnAdministratorWithThePasswordReadWithoutEcho) {
    EXPECT_EQ(run(QStringLiteral("root\nDispatch Chief\ns3cret ă\ns3cret ă\n")), 0)
        << err.toStdString();
    const auto admin = users.CheckCredentials(QStringLiteral("root"), QStringLiteral("s3cret ă"));
    ASSERT_TRUE(admin.has_value());
    EXPECT_EQ(admin->type, QStringLiteral("Administrator"));
    EXPECT_EQ(admin->fullName, QStringLiteral("Dispatch Chief"));
    EXPECT_EQ(echoes, QList<bool>({false, true, false, true}));  // off for each password, then on
    EXPECT_FALSE(out.contains(QLatin1String("s3cret")));
    EXPECT_FALSE(admin->remote);
}

// A gateway without its window has no users window to tick the remote flag in.
TEST_F(AddUserCommandTest, WithRemoteTheAdministratorMayAlsoLogInFromARemoteClient) {
    EXPECT_EQ(run(QStringLiteral("watch\nNight Desk\npw\npw\n"), true), 0) << err.toStdString();
    const auto admin = users.CheckCredentials(QStringLiteral("watch"), QStringLiteral("pw"));
    ASSERT_TRUE(admin.has_value());
    EXPECT_TRUE(admin->remote);
    EXPECT_TRUE(out.contains(QLatin1String("remote client"))) << out.toStdString();
}

TEST_F(AddUserCommandTest, DifferentPasswordsOrBadNamesCreateNobody) {
    // In turn: passwords that differ, an empty login name, an empty password, and input that ends
    // at once.
    for (const char* input :
         {"root\nChief\none\ntwo\n", "\nChief\npw\npw\n", "root\nChief\n\n\n", ""}) {
        EXPECT_EQ(run(QString::fromUtf8(input)), 1) << input;
        EXPECT_FALSE(err.isEmpty());
    }
    EXPECT_EQ(users.count(), 0);
}

TEST_F(AddUserCommandTest, ANameThatExistsIsRefusedBeforeAnyPasswordIsAsked) {
    ASSERT_EQ(run(QStringLiteral("Root\nChief\npw\npw\n")), 0) << err.toStdString();
    echoes.clear();
    // Without this, the password prompts of the first run would still be in out and fail the check
    // below.
    out.clear();
    // Differs from "Root" only in case and outer spaces, so it must count as the same name.
    EXPECT_EQ(run(QStringLiteral("  rOOT \nOther\npw2\npw2\n")), 1);
    EXPECT_TRUE(err.contains(users.nameTakenText())) << err.toStdString();
    EXPECT_TRUE(echoes.isEmpty());  // no password was read
    EXPECT_FALSE(out.contains(QLatin1String("Password")));
    EXPECT_EQ(users.count(), 1);
    EXPECT_FALSE(
        users.CheckCredentials(QStringLiteral("  rOOT "), QStringLiteral("pw2")).has_value());
}

}  // namespace
