/*
 * Runs the settings command in-process, with argument lists and string-backed streams in place of
 * a shell, and checks the exit code, both outputs and what reached the parameter store. The
 * fixture gives each test its own temporary home, store and secret box, while calls within one
 * test share them, so a later call sees what an earlier one stored. Refusals are checked by
 * reading a value before and after the attempt. Some tests go on to load the stored values into
 * CurrentSettings, as the program would, and one calls the value check directly without the
 * fixture.
 */
#include <gtest/gtest.h>

#include "TempHome.h"
#include "i18n/Translator.h"
#include "settings/CurrentSettings.h"
#include "settings/SecretBox.h"
#include "settings/SettingCheck.h"
#include "settings/SettingKeys.h"
#include "settings/SettingsCommand.h"
#include "sms/SmsAddress.h"
#include "store/ParamStore.h"

namespace {

// Members are built in the order written and destroyed in reverse. The secret box takes its key
// file path from home, so home has to stay above it.
struct SettingsCommandTest : ::testing::Test {
    TempHome home;
    ParamStore params{QString::fromLatin1(MainDatabase::kConnection)};
    SecretBox secrets{home.paths.secretKeyFile()};
    // A test fills in before calling run(), which leaves it alone. out and err hold only what the
    // latest call wrote.
    QString in, out, err;

    // Returns the command's exit code, 0 when the whole call was carried out and 1 when it was
    // refused. Because out is cleared here, a test that compares the output of two calls must copy
    // the first. Each call also opens a new stream on in, so reading starts again at its first
    // character.
    int run(const QStringList& args) {
        out.clear();
        err.clear();
        QTextStream i(&in), o(&out), e(&err);
        return settings_command::run(args, params, secrets, i, o, e);
    }
};

TEST_F(SettingsCommandTest, SetStoresTypedValuesAndGetReadsThemBack) {
    // "modem gsm1" is typed in lower case on purpose: key names match in any case, and the value
    // is looked up below under the key's own spelling.
    EXPECT_EQ(run({"--set", "Device GSM1=/dev/pts/3", "--set", "modem gsm1=on", "--set",
                   "Check SMS=20", "--set", "Max connections=10000"}),
              0)
        << err.toStdString();
    // The fallbacks passed here and below differ from the expected values, so a key that was not
    // stored fails the check instead of passing by its default.
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Max connections"), 0), 10000);
    EXPECT_EQ(params.GetParam_String(QStringLiteral("Device GSM1"), {}),
              QStringLiteral("/dev/pts/3"));
    EXPECT_TRUE(params.GetParam_Boolean(QStringLiteral("Modem GSM1"), false));
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Check SMS"), 0), 20);
    // Answers come one per line in the order of the arguments, and a boolean is printed as on or
    // off whichever way it was typed.
    EXPECT_EQ(run({"--get", "Check SMS", "--get", "Modem GSM1", "--get", "Buffer"}), 0);
    EXPECT_EQ(out, QStringLiteral("20\non\n100\n"));  // Buffer was never stored: its initial value
}

TEST_F(SettingsCommandTest, UnknownKeysWrongTypesAndBadUsageAreRefusedWithAReason) {
    // Covers unknown keys, text of the wrong type, missing parts of an argument, an overlong
    // string and numbers just outside a range. For "Max connections" the test above stores 10000,
    // so 10001 is the first value too high.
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
    // Checked once after the loop, since the rows share one store: a value let through by any of
    // them would still be there.
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Check SMS")));
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Modem GSM1")));
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Max connections")));
}

// What each key accepts: the edges of its range and step and the form of its
// string, on both sides.
TEST_F(SettingsCommandTest, ValuesOutsideWhatAKeyAcceptsAreRefusedAndStoreNothing) {
    // One row holds a value the key takes and one it refuses. Accepted values must already be in
    // their stored form, because the output is compared with the text as given.
    struct Case {
        const char* key;
        const char* accepted;
        const char* refused;
    };
    // In the device settings strings the refused value breaks one rule at a time. They are 17
    // characters long; counted from 1, characters 5 and 6 hold the speed, 7 the data bits, 8 the
    // parity and 10 the DTR choice. So "00011640011000000" is refused for its 16, while the row's
    // other string shows that 15 is taken.
    const Case cases[] = {
        {"Check SMS", "10", "5"},
        {"Check SMS", "995", "1000"},
        {"Check SMS", "65", "61"},
        {"Check Mail", "30", "12"},
        {"Buffer", "0", "1000"},
        {"Buffer", "995", "7"},
        {"Delay", "300", "0"},
        {"Delay", "5", "301"},
        {"Send message after", "1", "0"},
        {"Send message after", "999", "1000"},
        {"Message CDS", "4", "5"},
        {"Minimum gap between messages (ms)", "0", "-1"},
        {"Minimum gap between messages (ms)", "60000", "60001"},
        {"Column9", "50", "51"},
        {"Restart delay", "90", "95"},
        {"Restart Time4Day7", "24", "25"},
        {"Transparent", "10", "-1"},
        {"Color Background2", "16777215", "16777216"},
        {"MessageSocket1", "65535", "0"},
        {"MessageSocket1", "1", "65536"},
        {"MessageSocket2", "3001", "smtp"},
        {"MessageSocket2", "3001", ""},
        {"MessageMail5", "995", " 110"},
        {"MessageMail6", "587", "-25"},
        {"Length SMS1", "1000", "1001"},
        {"Length SMS2", "1", "0"},
        {"Length SMS2", "70", "7O"},
        {"Settings GSM1", "00031340011000000", "0003134001100000"},     // one short
        {"Settings GSM1", "00000140021111111", "000314000110000000"},   // one long
        {"Settings GSM2", "99991540021111111", "00011640011000000"},    // speed 16
        {"Settings GSM2", "00010744011000000", "00010745011000000"},    // parity 5
        {"Settings GSM2", "00010714011000000", "00010750011000000"},    // data bits 5
        {"Settings Serial", "00010740223000000", "00010740031000000"},  // DTR 3
        {"Settings Serial", "00010740011000001", "00010740011000002"},  // a flag of 2
        {"Settings Serial", "00010740011000000", "0001074001100000x"},
        {"Language", "1", "2"},
        {"Language", "0", "-1"},
        {"Max connections per address", "1", "0"},
        {"Max connections per address", "10000", "10001"},
        {"Submission deadline", "10", "9"},
        {"Submission deadline", "3600", "3601"},
        {"Listen address", "127.0.0.1", "::1"},
        {"Listen address", "", "192.0.2.7"},
        {"Listen address", "localhost", "no-such-host.invalid"},
        {"Device GSM1", "ttyUSB0", "tmp/velmora-modem1"},
        {"Device GSM2", "/dev/serial/by-id/usb-modem", "./modem"},
        {"Device Serial", "/dev/ttyS%d", ""},
        {"Device Serial", "ttyACM%d", ".."},
    };
    // The refused value goes first, so the state it must not disturb is the one left by earlier
    // rows. For "Check SMS" the first row starts with nothing stored, the second with the 10 that
    // the first row stored.
    for (const Case& c : cases) {
        const QString key = QLatin1String(c.key);
        // Stops the test if the key cannot be read, as the comparisons below would then have
        // nothing valid to compare with.
        ASSERT_EQ(run({"--get", key}), 0);
        const QString before = out;
        // Existence is compared as well as the printed value: a key never stored prints its
        // initial value, so a refusal that stored exactly that value would not show in the output.
        const bool existed = params.Param_Exists(key);
        const QString refused = key + QLatin1Char('=') + QLatin1String(c.refused);
        EXPECT_EQ(run({"--set", refused}), 1) << refused.toStdString();
        EXPECT_TRUE(err.contains(key)) << refused.toStdString() << ": " << err.toStdString();
        EXPECT_EQ(params.Param_Exists(key), existed) << refused.toStdString();
        EXPECT_EQ(run({"--get", key}), 0);
        EXPECT_EQ(out, before) << refused.toStdString();

        const QString accepted = key + QLatin1Char('=') + QLatin1String(c.accepted);
        // Setting and reading in one call shows that --get sees the value set just before it. For
        // "Check SMS" and 10 the output is "Check SMS=10" and then "10"; an empty "Listen address"
        // gives "Listen address=" and then an empty line.
        EXPECT_EQ(run({"--set", accepted, "--get", key}), 0)
            << accepted.toStdString() << ": " << err.toStdString();
        EXPECT_EQ(out, accepted + QLatin1Char('\n') + QLatin1String(c.accepted) + QLatin1Char('\n'))
            << accepted.toStdString();
    }
}

// Values as people type them: what is taken, the one form it is stored in
// (printed back by --set), and for a refusal the rule in words exact enough to
// get the next try right.
TEST_F(SettingsCommandTest, TypedValuesAreStoredInOneFormOrRefusedWithTheExactRule) {
    // A null stored selects the refusal branch of the loop, and only those rows need said.
    struct Case {
        const char* set;
        const char* stored;  // what --set prints and --get then shows; nullptr: refused
        const char* said;    // part of the refusal
    };
    // A country code is stored as 00 and the calling code, so "40" and "+40" both become "0040".
    // Spaces around the value are dropped, but one inside it, as in "+ 40", is refused. Some
    // expected refusals end before ", not ..." because only a part of the message has to match.
    const Case cases[] = {
        // Stepped numbers: the multiples of the step within the range, by their real ends.
        {"Delay=1", nullptr, "\"Delay\" takes a multiple of 5 from 5 to 300, not 1"},
        {"Delay=5", "Delay=5", nullptr},
        {"Delay=302", nullptr, "\"Delay\" takes a multiple of 5 from 5 to 300, not 302"},
        {"Buffer=7", nullptr, "\"Buffer\" takes a multiple of 5 from 0 to 995, not 7"},
        {"Buffer=999", nullptr, "\"Buffer\" takes a multiple of 5 from 0 to 995"},
        {"Buffer=0", "Buffer=0", nullptr},
        {"Check SMS=12", nullptr, "\"Check SMS\" takes a multiple of 5 from 10 to 995"},
        {"Check Mail=995", "Check Mail=995", nullptr},
        {"Restart delay=95", nullptr, "\"Restart delay\" takes a multiple of 5 from 10 to 90"},
        {"Send message after=0", nullptr,
         "\"Send message after\" takes a whole number from 1 to 999"},
        // The home country's prefix: three ways of writing it, one stored form.
        {"Country code=40", "Country code=0040", nullptr},
        {"Country code=+40", "Country code=0040", nullptr},
        {"Country code=0040", "Country code=0040", nullptr},
        {"Country code= +1 ", "Country code=001", nullptr},
        {"Country code=+380", "Country code=00380", nullptr},
        {"Country code=", "Country code=", nullptr},  // no prefix at all
        {"Country code=abc", nullptr, "\"Country code\" takes a country calling code"},
        {"Country code=4O", nullptr, "\"Country code\" takes a country calling code"},
        {"Country code=+4000", nullptr, "\"Country code\" takes a country calling code"},
        {"Country code=00", nullptr, "\"Country code\" takes a country calling code"},
        {"Country code=040", nullptr, "\"Country code\" takes a country calling code"},
        {"Country code=+0040", nullptr, "\"Country code\" takes a country calling code"},
        {"Country code=+ 40", nullptr, "\"Country code\" takes a country calling code"},
        // Booleans in every usual spelling, any case.
        {"Modem GSM1=YES", "Modem GSM1=on", nullptr},
        {"Modem GSM1=no", "Modem GSM1=off", nullptr},
        {"Modem GSM1=On", "Modem GSM1=on", nullptr},
        {"Modem GSM1=FALSE", "Modem GSM1=off", nullptr},
        {"Modem GSM1=true", "Modem GSM1=on", nullptr},
        {"Modem GSM1=0", "Modem GSM1=off", nullptr},
        {"Modem GSM1= 1 ", "Modem GSM1=on", nullptr},
        {"Modem GSM1=y", nullptr, "\"Modem GSM1\" takes yes/no, on/off, true/false or 1/0"},
        {"modem gsm1=maybe", nullptr, "\"Modem GSM1\" takes yes/no, on/off, true/false or 1/0"},
    };
    for (const Case& c : cases) {
        const QString set = QLatin1String(c.set);
        // The key is taken as typed, so "modem gsm1=maybe" also reads through the lower-case name,
        // while the refusal must give the key's own spelling.
        const QString key = set.left(set.indexOf(QLatin1Char('='))).trimmed();
        ASSERT_EQ(run({"--get", key}), 0);
        const QString before = out;
        if (!c.stored) {
            EXPECT_EQ(run({"--set", set}), 1) << c.set;
            EXPECT_TRUE(err.contains(QLatin1String(c.said))) << c.set << ": " << err.toStdString();
            // A refused call prints its reason to err only; anything in out would look like a
            // value that was stored.
            EXPECT_TRUE(out.isEmpty()) << c.set << ": " << out.toStdString();
            EXPECT_EQ(run({"--get", key}), 0);
            EXPECT_EQ(out, before) << c.set;
            continue;
        }
        EXPECT_EQ(run({"--set", set}), 0) << c.set << ": " << err.toStdString();
        EXPECT_EQ(out, QLatin1String(c.stored) + QLatin1Char('\n')) << c.set;
        const QString stored = QLatin1String(c.stored);
        EXPECT_EQ(run({"--get", key}), 0);
        // Takes what follows the first "=" in the stored form. "Country code= +1 " prints "Country
        // code=001" when set and "001" when read, and "Country code=" reads back as an empty line.
        EXPECT_EQ(out, stored.mid(stored.indexOf(QLatin1Char('=')) + 1) + QLatin1Char('\n'))
            << c.set;
    }
}

// Whichever way the prefix was typed, the program running on the stored value
// turns an international number from home into the national one.
TEST_F(SettingsCommandTest, TheStoredCountryCodeIsThePrefixTheProgramWorksWith) {
    for (const char* typed : {"40", "+40", "0040"}) {
        ASSERT_EQ(run({"--set", QStringLiteral("Country code=") + QLatin1String(typed)}), 0);
        // A new object for each spelling, so the prefix comes from this load and not from an
        // earlier pass.
        CurrentSettings current;
        current.load(params, secrets);
        EXPECT_EQ(current.countryPrefix(), QStringLiteral("0040")) << typed;
        // The stored prefix is written with 00 and the number with +, and they still have to
        // match: +40 is taken off and the national 0 put in front of 722000100.
        EXPECT_EQ(sms_address::localNumber(QStringLiteral("+40722000100"), current.countryPrefix()),
                  QStringLiteral("0722000100"))
            << typed;
    }
}

// Only a call that stores everything it was given says what it stored.
TEST_F(SettingsCommandTest, SetPrintsEachStoredValueOnlyWhenTheWholeCallIsStored) {
    in = QStringLiteral("pass from stdin\n");
    // "-" as the password's value means that it is read from standard input. The set line then
    // shows "(set)" in its place, and "check sms" is printed under the key's own spelling.
    EXPECT_EQ(run({"--set", "check sms=20", "--get", "Check SMS", "--set", "MessageMail2=-"}), 0)
        << err.toStdString();
    EXPECT_EQ(out, QStringLiteral("Check SMS=20\n20\nMessageMail2=(set)\n"));
    EXPECT_FALSE(out.contains(QLatin1String("pass from stdin")));
    // The bad value comes last, after a listing and a valid setting, so empty output shows that
    // nothing is printed before the whole call has been accepted.
    EXPECT_EQ(run({"--list", "--set", "Check Mail=40", "--set", "Delay=1"}), 1);
    EXPECT_TRUE(out.isEmpty()) << out.toStdString();
}

TEST_F(SettingsCommandTest, OneRefusedValueLeavesEveryOtherValueOfTheCallUnstored) {
    // Stored beforehand so that the refused 12 below has an earlier value to leave in place.
    EXPECT_EQ(run({"--set", "Check Mail=40"}), 0);
    // The refused value stands third of four, so the test covers valid settings both before and
    // after it.
    EXPECT_EQ(run({"--set", "Check SMS=20", "--set", "Modem GSM1=on", "--set", "Check Mail=12",
                   "--set", "Buffer=200"}),
              1);
    EXPECT_TRUE(err.contains(QLatin1String("multiple of 5"))) << err.toStdString();
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Check SMS")));
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Modem GSM1")));
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Buffer")));
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Check Mail"), 0), 40);
    // The mail password read from standard input goes the same way.
    in = QStringLiteral("not kept\n");
    // The password is accepted first and the port 0 refused after it, so a password stored as soon
    // as it was read would be found by the next check.
    EXPECT_EQ(run({"--set", "MessageMail2=-", "--set", "MessageSocket1=0"}), 1);
    EXPECT_FALSE(params.Param_Exists(settings::kMailPassword));
}

// A value that cannot work is refused with what is wrong with it, not stored
// to fail later where nobody sees it.
TEST_F(SettingsCommandTest, AnAddressOrDeviceThatCannotWorkIsRefusedWithTheReason) {
    // Each pair is an argument and a piece of the reason it must give. The numeric IPv4 address is
    // from a range reserved for documentation and the host name ends in a reserved domain, so
    // neither is expected to work on a real machine.
    const std::pair<const char*, const char*> cases[] = {
        {"Listen address=::1", "IPv4"},
        {"Listen address=fe80::1", "IPv4"},
        {"Listen address=192.0.2.7", "not an address of this machine"},
        {"Listen address=no-such-host.invalid", "no IPv4 address"},
        {"Device GSM1=tmp/velmora-modem1", "relative path"},
        {"Device GSM1=", "empty"},
    };
    for (const auto& [set, why] : cases) {
        EXPECT_EQ(run({"--set", QLatin1String(set)}), 1) << set;
        EXPECT_TRUE(err.contains(QLatin1String(why))) << set << ": " << err.toStdString();
    }
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Listen address")));
    EXPECT_FALSE(params.Param_Exists(QStringLiteral("Device GSM1")));
}

TEST_F(SettingsCommandTest, TheLimitsOfOneSenderAreListedWithTheirDefaults) {
    EXPECT_EQ(run({"--list"}), 0);
    // The line breaks on both sides make the match cover a whole line, so neither a longer key
    // name nor a value such as 100 can satisfy it.
    EXPECT_TRUE(out.contains(QLatin1String("\nMax connections per address=10\n")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("\nSubmission deadline=60\n"))) << out.toStdString();
}

// The languages are those the texts table names, not a fixed list.
TEST_F(SettingsCommandTest, TheLanguageIsOneNamedByTheTextsTable) {
    // Uses the same database connection as the fixture's store, which is how the command comes to
    // see the imported table.
    Translator texts{QString::fromLatin1(MainDatabase::kConnection)};
    // The header row names the languages, numbered from 0 after the ID column: 0 English, 1
    // Română, 2 Magyar. That makes 2 the last number taken and 3 the first refused.
    ASSERT_TRUE(texts.importReplace(
        QStringLiteral("ID0000\tEnglish\tRomână\tMagyar\r\nID0001\tOne\tUnu\tEgy\r\n")));
    EXPECT_EQ(run({"--set", "Language=2"}), 0) << err.toStdString();
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Language"), 0), 2);
    EXPECT_EQ(run({"--set", "Language=3"}), 1);
    // The refusal lists the choices by number and name, so the user can pick a valid one from the
    // message.
    EXPECT_TRUE(err.contains(QLatin1String("2 Magyar"))) << err.toStdString();
}

// Every key's own initial value passes its check, but for the server ports
// whose "0" means that none was chosen yet.
TEST(SettingCheck, EveryInitialValueIsAcceptedButAPortNotChosenYet) {
    // One language is enough for the check to accept the initial language number; no store or
    // database is needed here.
    const settings::CheckContext context{{QStringLiteral("English")}};
    QStringList refusedInitials;
    for (const settings::Key& k : settings::allKeys())
        if (!settings::refusal(k, k.initial, context).isEmpty()) refusedInitials << k.name;
    // The comparison is exact and in the order of allKeys(), so it fails both when another key's
    // initial value is refused and when one of these ports starts to accept its own.
    EXPECT_EQ(refusedInitials, (QStringList{"MessageSocket1", "MessageSocket2"}));
}

TEST_F(SettingsCommandTest, TheMailPasswordIsStoredSealedAndNeverPrinted) {
    // A password that was never stored has its own wording, so a user can tell whether one is set
    // without seeing it.
    EXPECT_EQ(run({"--get", "MessageMail2"}), 0);
    EXPECT_EQ(out, QStringLiteral("(not set)\n"));
    EXPECT_EQ(run({"--set", "MessageMail2=hunter2 secret"}), 0);
    // Reads the raw parameter, past the command, to show that the stored text itself is sealed and
    // not merely hidden when printed.
    EXPECT_TRUE(SecretBox::isSealed(params.GetParam_String(settings::kMailPassword, {})));
    EXPECT_EQ(run({"--get", "MessageMail2", "--list"}), 0);
    // The answer to --get comes before the listing, so the output has to begin with it; the
    // listing's own line for the key is checked separately below.
    EXPECT_TRUE(out.startsWith(QLatin1String("(set)\n")));
    EXPECT_FALSE(out.contains(QLatin1String("hunter2")));
    EXPECT_TRUE(out.contains(QLatin1String("\nMessageMail2=(set)\n")));

    in = QStringLiteral("from stdin\n");
    // Replaces the password set above. Loading with the same secret box opens the sealed text, and
    // the result shows that neither the "-" nor the line's closing newline became part of the
    // password.
    EXPECT_EQ(run({"--set", "MessageMail2=-"}), 0);
    CurrentSettings current;
    current.load(params, secrets);
    EXPECT_EQ(current.string(settings::kMailPassword), QStringLiteral("from stdin"));
}

}  // namespace
