/*
 * Checks how tab-separated text is read into message records and how messages are written back as
 * such text. A table of cases goes through one parameterized test, which drains a reader and
 * compares the records with the expected ones in order. Order matters because the reader carries
 * phone and name over to later lines that lack them. Separate tests cover control characters, line
 * counts, reading cost, the export format and the round trip.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "exchange/ExchangeText.h"

namespace mx = message_exchange;

namespace {

// The header lines in the cases have a third column and are still recognised, so a header has to
// begin with this text, not equal it.
const QString kHeader = QStringLiteral("Telefon\tNume");

struct Expected {
    int line;
    const char* phone;
    const char* name;
    const char* text;
    mx::Record::Problem problem = mx::Record::None;
};

struct Case {
    const char* what;
    const char* text;
    std::vector<Expected> records;
};

// Refused records are collected too, so indexes and counts include them.
std::vector<mx::Record> readAll(const QString& text) {
    mx::Reader reader(text, kHeader);
    std::vector<mx::Record> out;
    while (std::optional<mx::Record> r = reader.next()) out.push_back(*r);
    return out;
}

using P = mx::Record::Problem;

const Case kCases[] = {
    {"quoted text", "0722\tIon\t\"Salut\"", {{1, "0722", "Ion", "Salut"}}},
    {"fields are trimmed, quotes optional",
     " 0722 \t Ion \t  Salut  ",
     {{1, "0722", "Ion", "Salut"}}},
    {"header before data is skipped",
     "Telefon\tNume\tMesaj\r\n0722\tIon\tSalut",
     {{2, "0722", "Ion", "Salut"}}},
    {"a header alone is a message", "Telefon\tNume\tMesaj", {{1, "Telefon", "Nume", "Mesaj"}}},
    {"a header followed by blank lines only is a message",
     "Telefon\tNume\tMesaj\r\n\r\n  \r\n",
     {{1, "Telefon", "Nume", "Mesaj"}}},
    {"phone and text keep the previous name",
     "0722\tIon\tA\n0733\tB",
     {{1, "0722", "Ion", "A"}, {2, "0733", "Ion", "B"}}},
    {"a line without TAB keeps phone and name",
     "0722\tIon\tA\nB",
     {{1, "0722", "Ion", "A"}, {2, "0722", "Ion", "B"}}},
    {"bar and LF inside quotes become line breaks",
     "0722\tIon\t\"A|B\"",
     {{1, "0722", "Ion", "A\rB"}}},
    {"a quoted text runs over lines to its closing quote",
     "0722\tIon\t\"A\nB\r\nC\"\r\n0733\tAna\t\"D\"",
     {{1, "0722", "Ion", "A\rB\rC"}, {4, "0733", "Ana", "D"}}},
    {"blank lines inside quotes belong to the text",
     "0722\tIon\t\"A\n\nB\"",
     {{1, "0722", "Ion", "A\r\rB"}}},
    {"a doubled quote stands for one",
     "0722\tIon\t\"He said \"\"hi\"\"\"",
     {{1, "0722", "Ion", "He said \"hi\""}}},
    {"a quote inside a quoted text that ends no line is kept",
     "0722\tIon\t\"5\" screen\"",
     {{1, "0722", "Ion", "5\" screen"}}},
    {"blanks after the closing quote",
     "0722\tIon\t\"A\"  \nB",
     {{1, "0722", "Ion", "A"}, {2, "0722", "Ion", "B"}}},
    {"a text that only begins with a quote does not swallow the next message",
     "0722\tIon\t\"Best\" offer\n0733\tAna\t\"Hello\"",
     {{1, "0722", "Ion", "Best\" offer"}, {2, "0733", "Ana", "Hello"}}},
    {"a quote never closed ends with its line",
     "0722\tIon\t\"A\nB\n0733\tAna\t\"C",
     {{1, "0722", "Ion", "A"}, {2, "0722", "Ion", "B"}, {3, "0733", "Ana", "C"}}},
    {"blank lines are skipped",
     "\r\n0722\tIon\tA\r\n   \r\n\t\r\nB\r\n",
     {{2, "0722", "Ion", "A"}, {5, "0722", "Ion", "B"}}},
    {"bare CR ends lines", "0722\tIon\tA\rB", {{1, "0722", "Ion", "A"}, {2, "0722", "Ion", "B"}}},
    {"a text before any phone",
     "Hello\n0722\tIon\tA",
     {{1, "", "", "Hello", P::NoPhone}, {2, "0722", "Ion", "A"}}},
    {"an empty text", "0722\tIon\t\"\"", {{1, "0722", "Ion", "", P::NoText}}},
    {"an e-mail address is taken as it is", "a@b.ro\tIon\tA", {{1, "a@b.ro", "Ion", "A"}}},
};

class ReaderCases : public ::testing::TestWithParam<Case> {};

TEST_P(ReaderCases, ReadsTheMessages) {
    const Case& c = GetParam();
    const std::vector<mx::Record> got = readAll(QString::fromUtf8(c.text));
    // A wrong count ends the case here, since the loop uses one index for both lists.
    ASSERT_EQ(got.size(), c.records.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
        const Expected& e = c.records[i];
        EXPECT_EQ(got[i].line, e.line) << c.what << " #" << i;
        EXPECT_EQ(got[i].problem, e.problem) << c.what << " #" << i;
        // A refused record is judged by its line and problem alone.
        if (e.problem != P::None) continue;
        EXPECT_EQ(got[i].phone.toStdString(), e.phone) << c.what << " #" << i;
        EXPECT_EQ(got[i].name.toStdString(), e.name) << c.what << " #" << i;
        EXPECT_EQ(got[i].text.toStdString(), e.text) << c.what << " #" << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Clipboard, ReaderCases, ::testing::ValuesIn(kCases));

TEST(ExchangeReader, ALineOfControlCharactersIsRefusedAndSetsNothing) {
    const std::vector<mx::Record> got = readAll(
        QStringLiteral("0722\tIon\tA\n0733\x01\x02\tX\tjunk\nB\n0744\tAna\t\"C\x1b\nD\"\nE\xFFFD"));
    // Six lines make five records, as the quoted text takes two of them.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1].problem, P::ControlCharacters);
    // The junk line's phone and name were not taken.
    EXPECT_EQ(got[2].problem, P::None);
    EXPECT_EQ(got[2].phone, QStringLiteral("0722"));
    EXPECT_EQ(got[2].name, QStringLiteral("Ion"));
    EXPECT_EQ(got[2].text, QStringLiteral("B"));
    // A control character on a later line of a quoted text refuses the whole text.
    EXPECT_EQ(got[3].problem, P::ControlCharacters);
    // U+FFFD, which a decoder puts in place of bytes it could not read, is refused like a control
    // character.
    EXPECT_EQ(got[4].problem, P::ControlCharacters);
}

TEST(ExchangeReader, CountsLinesAsTheyAreSplit) {
    // A break ends a line without opening another, so a lone LF is one line. CR, LF and CRLF count
    // once each: a, b, c and a blank line make 4.
    const std::pair<const char*, int> cases[] = {
        {"", 0}, {"a", 1}, {"a\r\n", 1}, {"a\r\nb", 2}, {"a\rb\nc\r\n\r\n", 4}, {"\n", 1}};
    for (const auto& [text, lines] : cases)
        EXPECT_EQ(mx::Reader(QString::fromLatin1(text), kHeader).lines(), lines) << text;
}

TEST(ExchangeReader, ManyUnclosedQuotesAreReadInLinearTime) {
    // Every line opens a quote that never closes: each must end with its line,
    // and the text must not be read to its end once per line.
    QString text;
    // Scanning to the end from each line would visit about 1.25 billion lines in total, against
    // 50000 when each is read once.
    for (int i = 0; i < 50000; ++i) text += QStringLiteral("0722\tIon\t\"A\n");
    mx::Reader reader(text, kHeader);
    int n = 0;
    while (std::optional<mx::Record> r = reader.next()) {
        ASSERT_EQ(r->text, QStringLiteral("A"));
        ++n;
    }
    EXPECT_EQ(n, 50000);
}

TEST(ExchangeText, ExportLineFlattensTheTextAndQuotesIt) {
    // CR becomes LF, the TAB and the final LF are dropped, and the inner quote is doubled.
    EXPECT_EQ(mx::exportLine(QStringLiteral("0722"), QStringLiteral("Ion"),
                             QStringLiteral("A\rB\tC\"D\n")),
              QStringLiteral("0722\tIon\t\"A\nBC\"\"D\""));
    // A TAB or a line break in the phone or name would shift the fields.
    EXPECT_EQ(mx::exportLine(QStringLiteral("07\t22"), QStringLiteral("I\r\non"), {}),
              QStringLiteral("07 22\tI  on\t\"\""));
}

TEST(ExchangeText, WhatIsExportedIsReadBackAsTheSameMessages) {
    // The samples avoid what does not survive the trip: a TAB or final break is dropped by the
    // export, and a bar is read back as a line break.
    const QStringList texts{
        QStringLiteral("plain"),
        QStringLiteral("two\rlines"),
        QStringLiteral("three\r\rlines with a blank one"),
        QStringLiteral("He said \"hi\" and left \""),
        QStringLiteral("Ştefan, ţară: Привет"),
        QStringLiteral("\"quoted\""),
        QString(200, QLatin1Char('x')),
    };
    QStringList lines;
    for (const QString& t : texts)
        lines << mx::exportLine(QStringLiteral("0722"), QStringLiteral("Ion"), t);
    // A text ending in a quote is exported with three at its end, which must be read as one
    // doubled quote and the closing one.
    mx::Reader reader(lines.join(QStringLiteral("\r\n")), kHeader);
    for (const QString& t : texts) {
        const std::optional<mx::Record> r = reader.next();
        ASSERT_TRUE(r.has_value()) << t.toStdString();
        EXPECT_EQ(r->problem, P::None);
        EXPECT_EQ(r->text, t);
    }
    EXPECT_FALSE(reader.next().has_value());
}

TEST(ExchangeText, BinaryDataIsNoText) {
    EXPECT_FALSE(mx::isText({}));
    EXPECT_FALSE(mx::isText(QStringLiteral(" \r\n")));
    // The explicit length of 5 keeps the NUL in the string; without it the conversion would stop
    // after PNG.
    EXPECT_FALSE(mx::isText(QString::fromLatin1("PNG\x00\x01", 5)));
    EXPECT_TRUE(mx::isText(QStringLiteral("0722\tIon\tA")));
}

}  // namespace
