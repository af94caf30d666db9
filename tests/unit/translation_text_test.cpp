/*
 * Checks the reading and writing of translation tables: lines of TAB-separated fields, an
 * identifier starting with "ID" and then one text for each language. Recognition looks at the
 * first line alone, while parsing goes through every line and drops those that do not fit. The
 * round trip ties format and parse together.
 */
#include <gtest/gtest.h>

#include "i18n/TranslationText.h"

using namespace translation_text;

TEST(TranslationText, WholeTextIsInTheFormatOnlyWhenItsFirstLineIs) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"ID0000 English", false},    // no TAB
        {"XX0001\tone\ttwo", false},  // first field lacks "ID"
        {"ID0000\tEnglish\tRomana", true},
        {"id0001\tlower case\r\nID0002\tx", true},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(isWellFormed(QString::fromUtf8(text)), ok) << text;
}

TEST(TranslationText, ParseSkipsForeignLinesAndUpperCasesIdentifiers) {
    // Two of the five lines are dropped, "not a line" for want of a TAB and "XY" for want of the
    // "ID" prefix, which leaves three entries.
    const QList<Entry> e = parse(QStringLiteral(
        "ID0000\tEnglish\tRomână\r\nnot a line\r\nid0001\tLog in\tDeschide\nXY\tz\r\nID0002\t\tB"));
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0].texts, QStringList({"English", "Română"}));
    EXPECT_EQ(e[1].id, QStringLiteral("ID0001"));
    EXPECT_EQ(e[1].texts, QStringList({"Log in", "Deschide"}));
    EXPECT_EQ(e[2].texts, QStringList({"", "B"}));  // an empty language text stays in its place
}

TEST(TranslationText, FormatAndParseRoundTrip) {
    // The leading blanks in the second entry are deliberate test data: neither direction may trim
    // a text.
    const QList<Entry> in{{QStringLiteral("ID0000"), {"English", "Română"}},
                          {QStringLiteral("ID0040"), {" Velmora SMS Basic", " Velmora SMS Basic"}}};
    const QString text = format(in);
    EXPECT_TRUE(text.endsWith(QLatin1String("\r\n")));
    const QList<Entry> out = parse(text);
    // The CR LF after the last line must not produce an empty third entry.
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[1].texts, in[1].texts);
}
