/*
 * Checks the path of an SMS text to the modem and back: choosing plain or wide (UCS2) coding,
 * converting to GSM codes or hexadecimal, applying the part limits, and building the modem
 * commands and the body. Later tests lean on functions that earlier ones check, such as
 * VerificaUnicode and ConverttoHEX, so when several fail, start with the first. The tables are
 * walked with EXPECT, so one failing row does not hide the rest. The tests share constants and
 * helpers but no changing state.
 */
#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>
#include <set>
#include <string>

#include "sms/SmsText.h"

namespace {

// Builds the string unit by unit so that a zero is kept as content: units({'a', 0, 'b'}) is three
// units long, where a C string would end after the first.
QString units(std::initializer_list<char16_t> values) {
    QString s;
    for (const char16_t v : values) s.append(QChar(v));
    return s;
}

// Adds byte 26, which ends the message text on the modem line. A literal passed in is read up to
// its first zero byte, so a body that holds GSM code 0 must come as a QByteArray with an explicit
// length.
QByteArray withCtrlZ(QByteArray bytes) {
    bytes.append(char(26));
    return bytes;
}

// Makes failure labels readable: units 32 to 126 stay as they are, others become their decimal
// value, so "é" prints as <233>. It works on UTF-16 units, so an emoji prints as two numbers.
std::string shown(const QString& s) {
    std::string out;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        out += (u >= 32 && u < 127) ? std::string(1, char(u)) : "<" + std::to_string(u) + ">";
    }
    return out;
}

// --- Classification -----------------------------------------------------------------

TEST(SmsWideText, FollowsTheWideCharacterRule) {
    struct Row {
        QString text;
        bool wide;
    };
    // The wide units up to 255 are 91 to 94, 123 to 126 and 128; from 256 up the tested units are
    // all wide. The rule goes by value and not by the GSM table: "Ω" is wide although it has a GSM
    // code, and "{" is wide although an escape pair exists for it.
    const Row rows[] = {
        {QString(), false},
        {QStringLiteral("Pay €5"), true},
        {QStringLiteral("Café"), false},
        {QStringLiteral("a[b"), true},
        {QStringLiteral("a\\b"), true},
        {QStringLiteral("a]b"), true},
        {QStringLiteral("a^b"), true},
        {QStringLiteral("{"), true},
        {QStringLiteral("|"), true},
        {QStringLiteral("}"), true},
        {QStringLiteral("~"), true},
        {QStringLiteral("Z_`z"), false},  // 90, 95, 96, 122 border the escaped ranges
        {units({127}), false},
        {units({128}), true},
        {units({129}), false},
        {units({255}), false},
        {units({256}), true},
        {QStringLiteral("Ω"), true},
        {QStringLiteral("@$£¥èéùìòÇØøÅåÆæßÉÄÖÑÜ§¿¡äöñüà¤\t\r\n"), false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(VerificaUnicode(row.text), row.wide) << shown(row.text);
    }
}

// --- GSM default alphabet -----------------------------------------------------------

struct GsmPair {
    char16_t character;
    // As wide as the character because CaractereGSM returns its codes as units of a QString, not
    // as bytes.
    char16_t code;
};

// Every character whose GSM code differs from its Latin-1 value.
const GsmPair kGsmTable[] = {
    {u'@', 0},  {u'£', 1},  {u'$', 2},  {u'¥', 3},  {u'è', 4},  {u'é', 5},  {u'ù', 6},
    {u'ì', 7},  {u'ò', 8},  {u'Ç', 9},  {u'Ø', 11}, {u'ø', 12}, {u'Å', 14}, {u'å', 15},
    {u'Δ', 16}, {u'_', 17}, {u'Φ', 18}, {u'Γ', 19}, {u'Λ', 20}, {u'Ω', 21}, {u'Π', 22},
    {u'Ψ', 23}, {u'Σ', 24}, {u'Θ', 25}, {u'Ξ', 26}, {u'Æ', 28}, {u'æ', 29}, {u'ß', 30},
    {u'É', 31}, {u'Ä', 91}, {u'Ö', 92}, {u'Ñ', 93}, {u'Ü', 94}, {u'§', 95}, {u'¿', 96},
};

// One table serves both directions, so no code may appear twice in it. The conversions do not ask
// VerificaUnicode first: "Ω" becomes 21 and comes back although it counts as wide. For "@" the
// expected string is one unit of value 0, not an empty string.
TEST(GsmAlphabet, EveryTableCharacterBecomesItsCodeAndComesBack) {
    for (const GsmPair& p : kGsmTable) {
        EXPECT_EQ(CaractereGSM(QString(QChar(p.character))), units({p.code}))
            << "character " << int(p.character);
        EXPECT_EQ(VerificaGSM(units({p.code})), QString(QChar(p.character)))
            << "code " << int(p.code);
    }
}

// A character without a table entry keeps its Latin-1 value, so "ä" stays 228, while "a@b$c_d"
// becomes 97, 0, 98, 2, 99, 17, 100.
TEST(GsmAlphabet, CharactersOutsideTheTablePassThroughWhenSent) {
    struct Row {
        QString text;
        QString codes;
    };
    const Row rows[] = {
        {QStringLiteral("Café"), QStringLiteral("Caf") + units({5})},
        {QStringLiteral("¡"), QStringLiteral("¡")},  // not 64: the at sign already is 0
        {QStringLiteral("äöñüà¤"), QStringLiteral("äöñüà¤")},
        {QStringLiteral("Hi there 123 #%&*+-./:;<=>?!\"'()\r\n"),
         QStringLiteral("Hi there 123 #%&*+-./:;<=>?!\"'()\r\n")},
        {QStringLiteral("a@b$c_d"), units({'a', 0, 'b', 2, 'c', 17, 'd'})},
        {QString(), QString()},
    };
    for (const Row& row : rows) EXPECT_EQ(CaractereGSM(row.text), row.codes) << shown(row.text);
}

// An ESC (27) that starts no known pair vanishes and the unit after it is read alone. In 27, 20,
// 'x', 27, 20 the first pair becomes "^"; the second loses its ESC and its 20 reads as "Λ", which
// gives "^xΛ".
TEST(GsmAlphabet, ReceivedCodesResolveEscapePairs) {
    struct Row {
        QString codes;
        QString text;
    };
    const Row rows[] = {
        {units({27, 40}), QStringLiteral("{")},
        {units({27, 41}), QStringLiteral("}")},
        {units({27, 47}), QStringLiteral("\\")},
        {units({27, 60}), QStringLiteral("[")},
        {units({27, 61}), QStringLiteral("~")},
        {units({27, 62}), QStringLiteral("]")},
        {units({27, 0}), QStringLiteral("|")},
        {units({27, 64}), QStringLiteral("|")},  // 64 is read as the at sign too
        {units({27, 'e'}), QStringLiteral("€")},
        {units({27, 20}), QStringLiteral("^")},
        {units({20}), QStringLiteral("Λ")},
        // The ESC + 20 pair is matched on the received value, not on the letter it reads as.
        {units({27, u'Λ'}), QStringLiteral("Λ")},
        {units({'a', 27, 40, 'b', 27, 20, 'c'}), QStringLiteral("a{b^c")},
        {units({27, 40, 27, 20}), QStringLiteral("{^")},
        // Only the first occurrence of each pair is replaced; the ESCs left are dropped.
        {units({27, 40, 27, 40}), QStringLiteral("{(")},
        {units({27, 20, 'x', 27, 20}), QStringLiteral("^xΛ")},
        {units({27, 'e', 27, 41, 27, 'e'}), QStringLiteral("€}e")},
        {units({27}), QString()},
        {units({'a', 'b', 27}), QStringLiteral("ab")},
        {units({27, 27, 40}), QStringLiteral("{")},
        {units({27, 10}), QStringLiteral("\n")},
        {units({27, 'x'}), QStringLiteral("x")},
        {units({36, 64, 161, 10, 13}), QStringLiteral("$@¡\n\r")},
        {units({123, 124, 125, 126, 127}), units({123, 124, 125, 126, 127})},
        {units({'H', 'i', 1, 0}), QStringLiteral("Hi£@")},
        {QString(), QString()},
    };
    for (const Row& row : rows) EXPECT_EQ(VerificaGSM(row.codes), row.text) << shown(row.codes);
}

// A plain character sent as GSM codes and read back is itself, except where its own value
// is a code the receiving side reads as something else.
TEST(GsmAlphabet, PlainCharactersRoundTripExceptKnownCollisions) {
    std::set<int> expected;
    // Control characters share their values with GSM letters (1 is "£", 26 is "Ξ", ...),
    // 0 is read as the at sign, and ESC is dropped as an escape that starts no pair.
    // LF and CR are the same in both directions.
    for (int u = 0; u < 32; ++u) {
        if (u != '\n' && u != '\r') expected.insert(u);
    }
    expected.insert('`');  // its value, 96, is the GSM code of "¿"

    std::set<int> failed;
    QString survivors;
    for (int u = 0; u <= 255; ++u) {
        const QString c = units({char16_t(u)});
        // Wide characters travel as hexadecimal, not as GSM codes, so this round trip does not
        // apply to them.
        if (VerificaUnicode(c)) continue;
        if (VerificaGSM(CaractereGSM(c)) == c) {
            survivors.append(c);
        } else {
            failed.insert(u);
        }
    }
    // Comparing whole sets catches both a new collision and an expected one that has gone.
    EXPECT_EQ(failed, expected);
    // 30 control characters and the backquote make 31 collisions, so 256 - 9 - 31 leaves 216
    // survivors for the joined text below.
    EXPECT_EQ(survivors.size(), 256 - 9 - int(expected.size()));  // 9 units are wide
    // Together in one text too: nothing depends on the neighbours.
    EXPECT_EQ(VerificaGSM(CaractereGSM(survivors)), survivors);
}

// --- UCS2 hexadecimal ---------------------------------------------------------------

TEST(Ucs2Hex, TextBecomesUpperCaseHexCutToSeventyUnits) {
    struct Row {
        QString text;
        QString hex;
    };
    // Each UTF-16 unit gives four digits, zeros included, and the cut counts units: the emoji uses
    // two of the seventy.
    const Row rows[] = {
        {QStringLiteral("A"), QStringLiteral("0041")},
        {QStringLiteral("Pay €5"), QStringLiteral("005000610079002020AC0035")},
        {QStringLiteral("é\r\n"), QStringLiteral("00E9000D000A")},
        {QStringLiteral("😀"), QStringLiteral("D83DDE00")},
        {units({0xABCD, 0, 0xFFFF}), QStringLiteral("ABCD0000FFFF")},
        {QString(), QString()},
        {QString(70, u'x'), QStringLiteral("0078").repeated(70)},
        {QString(71, u'x'), QStringLiteral("0078").repeated(70)},
    };
    for (const Row& row : rows) EXPECT_EQ(ConverttoHEX(row.text), row.hex) << shown(row.text);
}

// TABs, CRs and LFs are ignored; what remains must be ASCII hexadecimal digits in a multiple of
// four. An empty text passes, and so does a word like "cafe", so a true result means only that the
// text can be read as hexadecimal.
TEST(Ucs2Hex, RecognisesHexadecimalTexts) {
    struct Row {
        QString text;
        bool hex;
    };
    const Row rows[] = {
        {QStringLiteral("0041\t0042"), true},
        {QStringLiteral("0041\r\n0042\n"), true},
        {QStringLiteral("cafe"), true},
        {QStringLiteral("CAFE"), true},
        {QString(), true},
        {QStringLiteral("\r\n"), true},
        {QStringLiteral("004"), false},
        {QStringLiteral("00410"), false},
        {QStringLiteral("00G1"), false},
        {QStringLiteral("00 41"), false},
        {QStringLiteral("+041"), false},
        {QStringLiteral("Hello world!"), false},
        {QStringLiteral("٠٠٤١"), false},  // Arabic-Indic digits are not hexadecimal
    };
    for (const Row& row : rows) EXPECT_EQ(VerificaHex(row.text), row.hex) << shown(row.text);
}

// Line breaks and TABs go first, then the text is read in groups of four. A bad group is dropped
// whole, which keeps the later ones aligned: "00410G420043" splits into 0041, 0G42 and 0043 and
// gives "AC". A last group of fewer than four digits is ignored.
TEST(Ucs2Hex, HexBecomesTextSkippingBadGroupsAndDroppingTheTail) {
    struct Row {
        QString hex;
        QString text;
    };
    const Row rows[] = {
        {QStringLiteral("0041\t0042"), QStringLiteral("AB")},
        {QStringLiteral("CAFE"), units({0xCAFE})},
        {QStringLiteral("00e9"), QStringLiteral("é")},
        {QStringLiteral("00\r\n41"), QStringLiteral("A")},
        {QStringLiteral("0041ZZZZ0043"), QStringLiteral("AC")},
        {QStringLiteral("00410G420043"), QStringLiteral("AC")},
        {QStringLiteral("0041004"), QStringLiteral("A")},
        {QStringLiteral("004"), QString()},
        {QStringLiteral("+041"), QString()},
        {QStringLiteral("D83DDE00"), QStringLiteral("😀")},
        {QString(), QString()},
    };
    for (const Row& row : rows) EXPECT_EQ(ConverttoString(row.hex), row.text) << shown(row.hex);
}

TEST(Ucs2Hex, EveryCodeUnitRoundTrips) {
    // Chunks of 64 stay below the cut at seventy units, so nothing is lost on the way. The counter
    // is an int because a 16-bit one would wrap after 0xFFFF and never end the loop.
    for (int start = 0; start <= 0xFFFF; start += 64) {
        QString chunk;
        for (int u = start; u < start + 64; ++u) chunk.append(QChar(char16_t(u)));
        const QString hex = ConverttoHEX(chunk);
        ASSERT_TRUE(VerificaHex(hex)) << "from " << start;
        ASSERT_EQ(ConverttoString(hex), chunk) << "from " << start;
    }
}

// --- Part lengths -------------------------------------------------------------------

TEST(SmsLength, PartLimitsComeFromTheOptions) {
    struct Row {
        bool on;
        QString len1, len2;
        int plain, wide;
        // What the two option fields hold after the call: partLimits takes them by reference and
        // writes the default over a value it cannot use.
        QString len1After, len2After;
    };
    // With the option on, a text that is no whole number, or a number below 1, gives the default
    // 160 or 70 and is overwritten. A number above 1000 is lowered to 1000 but its field keeps the
    // text, so "5000" stays. Twenty nines count as too large, not as unreadable.
    const Row rows[] = {
        {false, "200", "100", 160, 70, "200", "100"},
        {false, "abc", "xyz", 160, 70, "abc", "xyz"},  // off: the fields are left alone
        {true, "200", "100", 200, 100, "200", "100"},
        {true, "abc", "100", 160, 100, "160", "100"},
        {true, "200", "xyz", 200, 70, "200", "70"},
        {true, "", "", 160, 70, "160", "70"},
        {true, "12a", "7.5", 160, 70, "160", "70"},
        {true, "5000", "1001", 1000, 1000, "5000", "1001"},
        {true, "1000", "999", 1000, 999, "1000", "999"},
        {true, "99999999999999999999", "70", 1000, 70, "99999999999999999999", "70"},
        {true, " 120 ", "+60", 120, 60, " 120 ", "+60"},
        {true, "0", "-5", 160, 70, "160", "70"},
    };
    for (const Row& row : rows) {
        // Copies, because the call may change them and the label below needs the original values.
        QString len1 = row.len1, len2 = row.len2;
        const SmsLimits limits = partLimits(row.on, len1, len2);
        const std::string what = row.len1.toStdString() + " / " + row.len2.toStdString();
        EXPECT_EQ(limits.plain, row.plain) << what;
        EXPECT_EQ(limits.wide, row.wide) << what;
        EXPECT_EQ(len1, row.len1After) << what;
        EXPECT_EQ(len2, row.len2After) << what;
    }
}

// --- Submissions --------------------------------------------------------------------

TEST(SmsSubmission, EncodingTypeShapesTheCommands) {
    struct Row {
        int type;
        bool wide;
        QByteArray charset;
        int dcs;
    };
    // The charset command depends on both type and width; an empty one means there is none to
    // send. The last number of AT+CSMP is 0 for plain and 8 for wide text, and type 4 adds 16,
    // which gives 16 or 24.
    const Row rows[] = {
        {0, false, "", 0},
        {0, true, "", 8},
        {1, false, "AT+CSCS=\"GSM\"\r", 0},
        {2, false, "AT+CSCS=\"GSM\"\r", 0},
        {3, false, "AT+CSCS=\"GSM\"\r", 0},
        {1, true, "AT+CSCS=\"GSM\"\r", 8},
        {2, true, "AT+CSCS=\"HEX\"\r", 8},
        {3, true, "AT+CSCS=\"UCS2\"\r", 8},
        {4, false, "AT+CSCS=\"GSM\"\r", 16},
        {4, true, "", 24},
        {5, false, "", 0},  // an unknown type is taken as "ASCII"
        {-1, true, "", 8},
    };
    for (const Row& row : rows) {
        // The confirmation changes only the first number of AT+CSMP: 49 is 17 plus 32, the bit
        // that asks for a status report.
        for (const bool confirm : {true, false}) {
            const QString text = row.wide ? QStringLiteral("Pay €5") : QStringLiteral("Café");
            const SmsSubmission s = prepareSubmission(text, row.type, confirm, SmsLimits{});
            const std::string what = "type " + std::to_string(row.type) +
                                     (row.wide ? " wide" : " plain") +
                                     (confirm ? " with" : " without") + " confirmation";
            EXPECT_EQ(s.wide, row.wide) << what;
            EXPECT_EQ(s.charsetCommand, row.charset) << what;
            EXPECT_EQ(s.parametersCommand, QByteArray("AT+CSMP=") + (confirm ? "49" : "17") +
                                               ",167,0," + QByteArray::number(row.dcs) + "\r")
                << what;
            // The type shapes the commands only; the body depends on the text, so it is the same
            // in every row of equal width.
            EXPECT_EQ(s.body,
                      row.wide ? withCtrlZ("005000610079002020AC0035") : withCtrlZ("Caf\x05"))
                << what;
        }
    }
}

TEST(SmsSubmission, BodyIsCleanedConvertedAndCut) {
    const QString plain200 = QStringLiteral("0123456789").repeated(20);
    const QString wide100 = QStringLiteral("€123456789").repeated(10);
    struct Row {
        const char* name;
        QString text;
        SmsLimits limits;
        QByteArray body;
    };
    // Cleaning comes before conversion and cutting. TABs and LFs are removed first, then a single
    // CR at the end: "Hi\r\n\n" becomes "Hi\r" and then "Hi", while "end\r\r" keeps one CR. Inner
    // CRs stay, so "[\r\n]\r\n" is sent as 005B, 000D, 005D.
    const Row rows[] = {
        {"plain with a GSM letter", QStringLiteral("Café"), {}, withCtrlZ("Caf\x05")},
        {"at sign is byte 0", QStringLiteral("a@b"), {}, withCtrlZ(QByteArray("a\0b", 3))},
        {"trailing CR LF", QStringLiteral("Hello\r\n"), {}, withCtrlZ("Hello")},
        {"CR LF between lines", QStringLiteral("one\r\ntwo"), {}, withCtrlZ("one\rtwo")},
        {"only one trailing CR", QStringLiteral("end\r\r"), {}, withCtrlZ("end\r")},
        {"CR exposed by LF removal", QStringLiteral("Hi\r\n\n"), {}, withCtrlZ("Hi")},
        {"tabs removed", QStringLiteral("a\tb\t"), {}, withCtrlZ("ab")},
        {"empty", QString(), {}, withCtrlZ("")},
        {"plain cut to 160", plain200, {}, withCtrlZ(plain200.left(160).toLatin1())},
        {"plain limit raised", plain200, {1000, 70}, withCtrlZ(plain200.toLatin1())},
        {"plain limit lowered", QStringLiteral("abcdefgh"), {5, 70}, withCtrlZ("abcde")},
        {"wide cut to 70", wide100, {}, withCtrlZ(ConverttoHEX(wide100.left(70)).toLatin1())},
        {"wide stays at 70 with a raised limit",
         wide100,
         {1000, 1000},
         withCtrlZ(ConverttoHEX(wide100.left(70)).toLatin1())},
        {"wide with line breaks", QStringLiteral("[\r\n]\r\n"), {}, withCtrlZ("005B000D005D")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(prepareSubmission(row.text, 0, false, row.limits).body, row.body) << row.name;
    }
    // The cut of a wide body is its hexadecimal of 70 units, 280 digits.
    EXPECT_EQ(prepareSubmission(wide100, 3, true, {}).body.size(), 281);
}

// A sender's text must never end or cancel the submission on the modem line: the
// only Ctrl-Z in a body is its last byte, and no ESC is ever in it.
bool bodyIsSealed(const QByteArray& body) {
    // The end check alone would accept a second Ctrl-Z in the middle, and the count alone one that
    // is not last.
    return body.endsWith('\x1a') && body.count('\x1a') == 1 && !body.contains('\x1b');
}

TEST(SmsSubmission, NoTextCanEndOrCancelTheSubmissionEarly) {
    // The literals are split after \x1a and \x1b because a hexadecimal escape takes in every hex
    // digit that follows, and the "A" of "AT" is one. Only the control character is removed; the
    // rest of the text is sent as ordinary content.
    const struct {
        const char* name;
        QString text;
        QByteArray body;
    } injections[] = {
        {"a second submission after Ctrl-Z",
         QStringLiteral("Hello\x1a"
                        "AT+CMGS=\"0900123456\"\r\nPAID SMS"),
         withCtrlZ("HelloAT+CMGS=\"0900123456\"\rPAID SMS")},
        {"a dial command after ESC",
         QStringLiteral("Hi\x1b"
                        "ATD0900123456;"),
         withCtrlZ("HiATD0900123456;")},
        {"both in a wide text", QStringLiteral("€\x1a\x1b"), withCtrlZ("20AC")},
    };
    for (const auto& c : injections)
        EXPECT_EQ(prepareSubmission(c.text, 0, true, {}).body, c.body) << c.name;

    // Every code unit, alone and between plain letters, under every encoding type:
    // whatever the GSM conversion makes of it ("Ξ" has the GSM code 26), the body
    // stays sealed.
    for (int unit = 0; unit <= 0xFFFF; ++unit) {
        const QChar c{char16_t(unit)};
        const QString texts[] = {QString(c), QStringLiteral("a") + c + QStringLiteral("b")};
        for (const QString& text : texts) {
            // The remainders rotate the type through 0 to 4 and switch the confirmation from unit
            // to unit, so each unit meets one combination: 26 is tried as type 1 without
            // confirmation.
            const QByteArray body = prepareSubmission(text, unit % 5, unit % 2, {}).body;
            ASSERT_TRUE(bodyIsSealed(body)) << "code unit " << unit;
        }
    }
}

// --- Length counters ----------------------------------------------------------------

TEST(SmsLength, CountersShowCountAndLimit) {
    const QString id0416 = QStringLiteral("Characters:");
    const QString id0417 = QStringLiteral("With signature:");
    const QString signature = QStringLiteral("\r\rAna Pop.");  // two CRs, the name and "."
    const SmsLimits limits{};

    // A signature that is not empty selects the second caption and is counted even when the text
    // is empty: two CRs and eight characters make 10.
    EXPECT_EQ(VerificaLungime("", signature, limits, id0416, id0417),
              QStringLiteral("With signature: 10 / 160"));
    EXPECT_EQ(VerificaLungime("Hi", "", limits, id0416, id0417),
              QStringLiteral("Characters: 2 / 160"));
    // The signature alone can make the text wide.
    EXPECT_EQ(VerificaLungime("Hi", "\r\r{Ana}", limits, id0416, id0417),
              QStringLiteral("With signature: 9 / 70"));
    // The short form has no caption; 6 units of text and 10 of signature make 16, and the "€"
    // brings the limit down to 70.
    EXPECT_EQ(VerificaLungimeScurt("Pay €5", signature, limits), QStringLiteral("16 / 70"));
    EXPECT_EQ(VerificaLungimeScurt("", "", limits), QStringLiteral("0 / 160"));
    // TABs and LFs are not sent, so they are not counted; CRs are.
    EXPECT_EQ(VerificaLungimeFara("a\tb\r\nc", limits), QStringLiteral("4 / 160"));
    EXPECT_EQ(VerificaLungimeFara("a\tb\r\nc", {300, 100}), QStringLiteral("4 / 300"));
    // "~" makes the text wide, so the second limit, 100, applies and not 300.
    EXPECT_EQ(VerificaLungimeFara("a~b", {300, 100}), QStringLiteral("3 / 100"));
    EXPECT_EQ(VerificaLungimeEditare("Café", limits, id0416),
              QStringLiteral("Characters: 4 / 160"));
    EXPECT_EQ(VerificaLungimeEditare("", limits, id0416), QStringLiteral("Characters: 0 / 160"));
}

TEST(SmsLength, MessageFitsWhenCountIsWithinTheLimit) {
    struct Row {
        QString text;
        SmsLimits limits;
        bool fits;
    };
    // The limit itself still fits. TABs and LFs are left out of the count, so 70 "€" with three of
    // them pass. The width is settled before the comparison: 100 letters and a "[" make 101 units,
    // which is under 160 but over the wide limit of 70.
    const Row rows[] = {
        {QString(70, u'€'), {}, true},
        {QString(71, u'€'), {}, false},
        {QString(70, u'€') + QStringLiteral("\t\n\n"), {}, true},
        {QString(160, u'a'), {}, true},
        {QString(161, u'a'), {}, false},
        {QString(161, u'a'), {161, 70}, true},
        {QString(100, u'a') + QStringLiteral("["), {}, false},
        {QString(), {}, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(VerificaLungimeMesaj(row.text, row.limits), row.fits)
            << row.text.size() << " characters, wide " << VerificaUnicode(row.text);
    }
}

}  // namespace
