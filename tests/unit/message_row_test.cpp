/*
 * Checks how a stored message is flattened into a list of strings, and how its state number leads
 * to a text identifier.
 */
#include <gtest/gtest.h>

#include "store/MessageRow.h"

// CR alone makes the bar, so CR LF gives one bar, not two, and a CR at the end leaves a bar there.
TEST(FaraReturn, TurnsCarriageReturnsIntoBarsAndDropsTabsAndLineFeeds) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("a|bc")},
        {QStringLiteral("line1\rline2\r"), QStringLiteral("line1|line2|")},
        {QStringLiteral("\n\t\n"), QString()},
        {QStringLiteral("plain ăîşţ"), QStringLiteral("plain ăîşţ")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(FaraReturn(in), out) << in.toStdString();
}

TEST(MessageRow, RemoteFieldsAreTheFourteenColumnsInOrderWithTheTextFlattened) {
    // Filled by position, so the order of the struct's members matters here as much as the order
    // of the output.
    MessageRow r{QStringLiteral("2026-12-16"),
                 QStringLiteral("10:11:12"),
                 QStringLiteral("0722"),
                 QStringLiteral("Ana"),
                 QStringLiteral("note"),
                 QStringLiteral("Op"),
                 QStringLiteral("queued"),
                 1,
                 QStringLiteral("hi\r\nthere"),
                 2,
                 QStringLiteral("17"),
                 QStringLiteral("t"),
                 1,
                 QStringLiteral("K")};
    EXPECT_EQ(r.remoteFields(), QStringList({"2026-12-16", "10:11:12", "0722", "Ana", "note", "Op",
                                             "queued", "1", "hi|there", "2", "17", "t", "1", "K"}));
}

TEST(MessageState, EachStateHasItsTextIdentifier) {
    // Indexed by state number. The identifiers do not rise with the states, so inserting a state
    // moves every later pair.
    const char* expected[] = {"ID0060", "ID0061", "ID0057", "ID0056", "ID0059", "ID0058", "ID0340",
                              "ID0341", "ID0393", "ID0395", "ID0392", "ID0396", "ID0397", "ID0394"};
    for (int s = 0; s <= 13; ++s) EXPECT_EQ(state::textId(s), QLatin1String(expected[s]));
    // Numbers on either side of the range 0 to 13 give an empty identifier.
    EXPECT_TRUE(state::textId(14).isEmpty());
    EXPECT_TRUE(state::textId(-1).isEmpty());
    EXPECT_FALSE(state::isMail(state::SmsNotDelivered));
    EXPECT_TRUE(state::isMail(state::MailSent));
}
