/*
 * Checks how CurrentSettings fills itself from the SMSParameters table, falls back to initial
 * values and derives limits from its keys, and how the mail password is kept sealed. Most tests
 * write through ParamStore, call load() and read the values back by key name. load() also writes:
 * it replaces a clear password with a sealed one, so the password test looks at the table row
 * itself as well.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlQuery>

#include "TempHome.h"
#include "settings/CurrentSettings.h"
#include "settings/SecretBox.h"
#include "settings/SettingKeys.h"
#include "store/ParamStore.h"

namespace {

// home comes first because secrets takes its path from home.paths and params uses the connection
// of that database; members are built in the order of declaration.
struct SettingsTest : ::testing::Test {
    TempHome home;
    ParamStore params{QString::fromLatin1(MainDatabase::kConnection)};
    SecretBox secrets{home.paths.dataDir + QStringLiteral("secret.key")};
    CurrentSettings current;

    // Reads the column past SecretBox, so a test sees what is really stored. The literal name must
    // stay the one behind settings::kMailPassword, or no row is found and the result is a null
    // string.
    QString storedPassword() {
        QSqlQuery q(home.db.db());
        q.exec(QStringLiteral("SELECT cx1 FROM SMSParameters WHERE cxn = 'MessageMail2'"));
        return q.next() ? q.value(0).toString() : QString();
    }
};

TEST_F(SettingsTest, AFreshDatabaseGivesEveryInitialValue) {
    current.load(params, secrets);
    for (const settings::Key& k : settings::allKeys()) {
        if (k.kind == settings::Kind::DateTime) continue;  // "now" when never stored
        EXPECT_EQ(current.value(k.name), k.initial) << k.name.toStdString();
    }
    // Literal values from here on: the loop compares with the key list's own initial values and
    // would not notice a wrong one there.
    EXPECT_TRUE(current.boolean(QStringLiteral("Delivery confirmation")));
    // A new installation shows its rows without the state colours; the README says so.
    EXPECT_FALSE(current.boolean(QStringLiteral("Display colors")));
    EXPECT_EQ(current.integer(QStringLiteral("Buffer")), 100);
    EXPECT_EQ(current.string(QStringLiteral("Settings GSM1")), QStringLiteral("00010740011000000"));
    EXPECT_EQ(current.string(QStringLiteral("MessageMail6")), QStringLiteral("25"));
    EXPECT_EQ(current.integer(QStringLiteral("Column3")), 25);
    EXPECT_EQ(current.integer(QStringLiteral("Restart Time4Day7")), 0);
    EXPECT_TRUE(current.dateTime(QStringLiteral("Last restart")).isValid());
}

TEST_F(SettingsTest, StoredKeysAreReadAndAbsentOnesKeepTheirInitialValues) {
    // Stored in another case than it is read below: key names match whatever their case.
    params.SetParam_Boolean(QStringLiteral("delivery CONFIRMATION"), false);
    params.SetParam_Integer(QStringLiteral("Buffer"), 250);
    params.SetParam_String(QStringLiteral("MessageMail4"), QStringLiteral("smtp.velmora.test"));
    params.SetParam_Integer(QStringLiteral("Color Font3"), 42);
    current.load(params, secrets);
    EXPECT_FALSE(current.boolean(QStringLiteral("Delivery confirmation")));
    EXPECT_EQ(current.integer(QStringLiteral("Buffer")), 250);
    EXPECT_EQ(current.string(QStringLiteral("MessageMail4")), QStringLiteral("smtp.velmora.test"));
    EXPECT_EQ(current.integer(QStringLiteral("Color Font3")), 42);
    // Neither this key nor "Check SMS" was stored, so load() leaves their initial values.
    EXPECT_TRUE(current.boolean(QStringLiteral("Authentification")));
    EXPECT_EQ(current.integer(QStringLiteral("Check SMS")), 60);
    EXPECT_FALSE(current.set(QStringLiteral("No such key"), 1));
}

TEST_F(SettingsTest, PartLimitsAndCountryPrefixAreDerivedFromTheirKeys) {
    struct Case {
        bool on;
        const char *len1, *len2;
        int plain, wide;
        const char *shown1, *shown2;
    };
    // With the switch off, "100" and "50" are ignored and the limits are 160 and 70. With it on, a
    // number counts up to 1000: "2000" limits to 1000 but still reads back as "2000". A text that
    // is no number falls back to the default and reads back as that: "abc" becomes "70" or "160".
    const Case cases[] = {
        {false, "100", "50", 160, 70, "100", "50"},
        {true, "100", "50", 100, 50, "100", "50"},
        {true, "2000", "abc", 1000, 70, "2000", "70"},
        {true, "abc", "5000", 160, 1000, "160", "5000"},
    };
    // One object serves all cases, so each round sets all three keys and nothing is left over from
    // the case before.
    for (const Case& c : cases) {
        current.set(QStringLiteral("Length SMS"), c.on);
        current.set(QStringLiteral("Length SMS1"), QLatin1String(c.len1));
        current.set(QStringLiteral("Length SMS2"), QLatin1String(c.len2));
        const SmsLimits l = current.partLimits();
        EXPECT_EQ(l.plain, c.plain) << c.len1;
        EXPECT_EQ(l.wide, c.wide) << c.len2;
        EXPECT_EQ(current.string(QStringLiteral("Length SMS1")), QLatin1String(c.shown1));
        EXPECT_EQ(current.string(QStringLiteral("Length SMS2")), QLatin1String(c.shown2));
    }
    // "40" as an older database may hold it means the same prefix.
    for (const auto& [code, prefix] :
         {std::pair{"+40", "0040"}, {"0040", "0040"}, {"40", "0040"}, {"", ""}}) {
        // An empty code must give an empty prefix, not a bare "00".
        current.set(QStringLiteral("Country code"), QLatin1String(code));
        EXPECT_EQ(current.countryPrefix(), QLatin1String(prefix)) << code;
    }
}

TEST_F(SettingsTest, TheMailPasswordIsStoredSealedAndAClearOneFromAnOlderDatabaseIsSealedOnLoad) {
    params.SetParam_String(settings::kMailPassword, QStringLiteral("old clear pass"));
    current.load(params, secrets);
    EXPECT_EQ(current.string(settings::kMailPassword), QStringLiteral("old clear pass"));
    // load() gave out the clear text above, yet by now the row itself must hold the sealed form.
    const QString stored = storedPassword();
    EXPECT_TRUE(SecretBox::isSealed(stored)) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QLatin1String("old clear")));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(secrets.keyFile()).constData(), &st), 0);
    // The mask drops the file type bits of st_mode; what remains must be read and write for the
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second object has nothing in memory, so its password can only come from opening the sealed
    // row.
    CurrentSettings again;
    again.load(params, secrets);
    EXPECT_EQ(again.string(settings::kMailPassword), QStringLiteral("old clear pass"));
    EXPECT_EQ(storedPassword(), stored);  // a sealed value is left as it is

    ASSERT_TRUE(CurrentSettings::storeMailPassword(params, secrets, QStringLiteral("new ţ")));
    EXPECT_NE(storedPassword(), stored);
    again.load(params, secrets);
    EXPECT_EQ(again.string(settings::kMailPassword), QStringLiteral("new ţ"));
}

TEST_F(SettingsTest, ASealedPasswordIsUselessWithoutItsKeyFile) {
    ASSERT_TRUE(CurrentSettings::storeMailPassword(params, secrets, QStringLiteral("pw")));
    // Another key file stands for a database that was copied without its own secret.key.
    SecretBox otherKey(home.paths.dataDir + QStringLiteral("other.key"));
    current.load(params, otherKey);
    EXPECT_EQ(current.string(settings::kMailPassword), QString());
    // Neither a "sealed:" text with an undecodable body nor a text without that mark is handed
    // back as if it were the password.
    EXPECT_FALSE(otherKey.open(QStringLiteral("sealed:not base64 at all")).has_value());
    EXPECT_FALSE(otherKey.open(QStringLiteral("plain")).has_value());
}

}  // namespace
