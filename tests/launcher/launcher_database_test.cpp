#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TempHome.h"
#include "i18n/Translator.h"
#include "launcher/LauncherDatabase.h"
#include "launcher/LauncherTexts.h"
#include "launcher/StartSettings.h"
#include "store/ParamStore.h"

namespace {

QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database as the main program leaves it: its shipped texts installed and
// settings written through its own connection, which stays open (WAL).
struct LauncherOnMainDatabase : ::testing::Test {
    TempHome home;
    ParamStore mainParams{QString::fromLatin1(MainDatabase::kConnection)};
    LauncherDatabase launcher;

    void SetUp() override {
        ASSERT_TRUE(Translator(QString::fromLatin1(MainDatabase::kConnection)).installShipped());
    }
    void openLauncher() { ASSERT_TRUE(launcher.open(home.paths.databaseFile())); }
};

TEST_F(LauncherOnMainDatabase, ReadsTheStoredSettingsAndOnlyThose) {
    openLauncher();
    const auto fresh = start_plan::readSettings(ParamStore(launcher.connectionName()));
    EXPECT_FALSE(fresh.automatic.has_value());
    EXPECT_FALSE(fresh.delay.has_value());
    EXPECT_EQ(fresh.transparent, 2);

    ASSERT_TRUE(mainParams.SetParam_Boolean(QStringLiteral("Automatic"), false));
    ASSERT_TRUE(mainParams.SetParam_Integer(QStringLiteral("Delay"), 45));
    ASSERT_TRUE(mainParams.SetParam_Integer(QStringLiteral("Transparent"), 7));
    const auto stored = start_plan::readSettings(ParamStore(launcher.connectionName()));
    EXPECT_EQ(stored.automatic, std::optional<bool>(false));
    EXPECT_EQ(stored.delay, std::optional<int>(45));
    EXPECT_EQ(stored.transparent, 7);
}

TEST_F(LauncherOnMainDatabase, TextsFollowTheLanguageAndAreReversedForRightToLeft) {
    openLauncher();
    struct Case {
        int language;
        bool rightToLeft;
        QString start, resume, caption;
    };
    const Case cases[] = {
        {0, false, "Start now", "Resume", "Starting Velmora SMS"},
        {1, false, "Pornește", "Continuă", "Pornire Velmora SMS"},
        {1, true, "etșenroP", "ăunitnoC", "SMS aromleV erinroP"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(mainParams.SetParam_Integer(QStringLiteral("Language"), c.language));
        ASSERT_TRUE(
            mainParams.SetParam_Boolean(QStringLiteral("Force right to left"), c.rightToLeft));
        const StartTexts texts = LauncherTexts(launcher.connectionName()).startTexts();
        EXPECT_EQ(texts.start, c.start);
        EXPECT_EQ(texts.resume, c.resume);
        EXPECT_EQ(texts.caption, c.caption);
        EXPECT_FALSE(texts.pause.isEmpty() || texts.close.isEmpty() || texts.hide.isEmpty());
    }
}

TEST(LauncherTextsReversal, KeepsAccentsOnTheirLettersAndWideCharactersWhole) {
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {"abc", "cba"},
        {QString::fromUtf8("s\u0326a"), QString::fromUtf8("as\u0326")},  // s with comma below
        {QString::fromUtf8("a\U0001F600b"), QString::fromUtf8("b\U0001F600a")},
    };
    for (const auto& [text, reversed] : cases) EXPECT_EQ(LauncherTexts::reversed(text), reversed);
}

TEST_F(LauncherOnMainDatabase, NeverWritesTheMainDatabase) {
    ASSERT_TRUE(mainParams.SetParam_Integer(QStringLiteral("Delay"), 45));
    openLauncher();
    ParamStore launcherParams(launcher.connectionName());
    EXPECT_FALSE(launcherParams.SetParam_Integer(QStringLiteral("Delay"), 15));
    EXPECT_FALSE(launcherParams.SetParam_Integer(QStringLiteral("Not yet stored"), 1));
    EXPECT_EQ(mainParams.GetParam_Integer(QStringLiteral("Delay"), 0), 45);
    EXPECT_FALSE(mainParams.Param_Exists(QStringLiteral("Not yet stored")));
}

// Without a database, or with a file that is none, the launcher still counts
// its full 120 seconds with blank texts, and leaves the folder as it was.
TEST(LauncherWithoutDatabase, DefaultsHoldAndNothingIsCreatedOrChanged) {
    QTemporaryDir folder;
    const AppPaths paths = AppPaths::forFolder(folder.path());
    ASSERT_TRUE(QDir().mkpath(paths.dataDir + QStringLiteral("junk")));
    const QByteArray junk("this is no database\n\x01\x02", 22);
    const QString junkFile = paths.dataDir + QStringLiteral("junk/MainDatabase.dbe");
    {
        QFile f(junkFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    for (const QString& file : {paths.databaseFile(), junkFile}) {
        LauncherDatabase launcher;
        launcher.open(file);
        const auto settings = start_plan::readSettings(ParamStore(launcher.connectionName()));
        EXPECT_EQ(start_plan::countdownFor({}, settings).seconds, 120);
        EXPECT_EQ(settings.transparent, 2);
        const StartTexts texts = LauncherTexts(launcher.connectionName()).startTexts();
        for (const QString& t :
             {texts.start, texts.pause, texts.close, texts.hide, texts.resume, texts.caption})
            EXPECT_TRUE(t.isEmpty()) << t.toStdString();
    }
    EXPECT_FALSE(QFile::exists(paths.databaseFile()));
    EXPECT_EQ(contents(junkFile), junk);
}

}  // namespace
