#include <gtest/gtest.h>

#include "TempHome.h"
#include "settings/CurrentSettings.h"
#include "settings/SecretBox.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsCommand.h"
#include "store/ParamStore.h"

namespace {

struct SettingsCommandTest : ::testing::Test {
    TempHome home;
    ParamStore params{QString::fromLatin1(MainDatabase::kConnection)};
    SecretBox secrets{home.paths.secretKeyFile()};
    QString in, out, err;

    int run(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream i(&in), o(&out), e(&err);
        return settings_command::run(args, params, secrets, i, o, e);
    }
};

TEST_F(SettingsCommandTest, SetStoresTypedValuesAndGetReadsThemBack) {
    EXPECT_EQ(run({"--set", "Device GSM1=/dev/pts/3", "--set", "modem gsm1=on", "--set",
                   "Check SMS=20", "--set", "Max connections=10000"}),
              0)
        << err.toStdString();
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Max connections"), 0), 10000);
    EXPECT_EQ(params.GetParam_String(QStringLiteral("Device GSM1"), {}),
              QStringLiteral("/dev/pts/3"));
    EXPECT_TRUE(params.GetParam_Boolean(QStringLiteral("Modem GSM1"), false));
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Check SMS"), 0), 20);
    EXPECT_EQ(run({"--get", "Check SMS", "--get", "Modem GSM1", "--get", "Buffer"}), 0);
    EXPECT_EQ(out, QStringLiteral("20\non\n100\n"));  // Buffer was never stored: its initial value
}

TEST_F(SettingsCommandTest, UnknownKeysWrongTypesAndBadUsageAreRefusedWithAReason) {
    const QList<QStringList> refused{
        {"--set", "No Such Key=1"},
        {"--get", "No Such Key"},
        {"--set", "Check SMS=soon"},
        {"--set", "Modem GSM1=maybe"},
        {"--set", "Check SMS"},
        {"--get"},
        {"--set", QStringLiteral("Country code=") + QString(251, QLatin1Char('9'))},
        {"--set", "Max connections=0"},
        {"--set", "Max connections=10001"},
    };
    for (const QStringList& args : refused) {
        EXPECT_EQ(run(args), 1) << args.join(' ').toStdString();
        EXPECT_FALSE(err.isEmpty()) << args.join(' ').toStdString();
    }
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Check SMS")));
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Modem GSM1")));
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Max connections")));
}

TEST_F(SettingsCommandTest, TheMailPasswordIsStoredSealedAndNeverPrinted) {
    EXPECT_EQ(run({"--get", "MessageMail2"}), 0);
    EXPECT_EQ(out, QStringLiteral("(not set)\n"));
    EXPECT_EQ(run({"--set", "MessageMail2=hunter2 secret"}), 0);
    EXPECT_TRUE(SecretBox::isSealed(params.GetParam_String(settings::kMailPassword, {})));
    EXPECT_EQ(run({"--get", "MessageMail2", "--list"}), 0);
    EXPECT_TRUE(out.startsWith(QLatin1String("(set)\n")));
    EXPECT_FALSE(out.contains(QLatin1String("hunter2")));
    EXPECT_TRUE(out.contains(QLatin1String("\nMessageMail2=(set)\n")));

    in = QStringLiteral("from stdin\n");
    EXPECT_EQ(run({"--set", "MessageMail2=-"}), 0);
    CurrentSettings current;
    current.load(params, secrets);
    EXPECT_EQ(current.string(settings::kMailPassword), QStringLiteral("from stdin"));
}

}  // namespace
