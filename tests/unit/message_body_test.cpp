/*
 * Checks how a long text is split into numbered parts, what is reported when ten parts do not
 * suffice, and how the signature is formed.
 */
#include <gtest/gtest.h>

#include "sms/MessageBody.h"

using namespace message_body;

TEST(MessageBody, LongTextsSplitIntoAtMostTenNumberedParts) {
    const Parts one = splitBody(QString(160, QLatin1Char('a')), 160, QStringLiteral("Part"));
    EXPECT_EQ(one.texts.size(), 1);
    EXPECT_FALSE(one.cutShort);

    // One character too many for a single message. Each part now loses 7 to its label, so they
    // carry 153 and 8.
    const Parts two = splitBody(QString(161, QLatin1Char('x')), 160, QStringLiteral("Part"));
    ASSERT_EQ(two.texts.size(), 2);
    EXPECT_TRUE(two.texts[0].startsWith(QStringLiteral("Part 1\r")));
    EXPECT_TRUE(two.texts[1].startsWith(QStringLiteral("Part 2\r")));
    EXPECT_EQ(two.texts[0].size(), 160);
    // No label contains an "x", so the count shows that no text was lost or doubled.
    EXPECT_EQ(two.texts.join(QString()).count(QLatin1Char('x')), 161);

    const Parts many = splitBody(QString(5000, QLatin1Char('a')), 160, QStringLiteral("Part"));
    EXPECT_EQ(many.texts.size(), 10);
    EXPECT_TRUE(many.cutShort);
    // Parts 1 to 9 carry 153 characters of text ("Part n" and CR take 7), part 10 carries 152.
    const int tenParts = 9 * (160 - 7) + (160 - 8);
    EXPECT_EQ(many.leftOver, 5000 - tenParts);

    // Exactly ten parts: still cut short, nothing left over.
    const Parts ten = splitBody(QString(tenParts, QLatin1Char('a')), 160, QStringLiteral("Part"));
    EXPECT_EQ(ten.texts.size(), 10);
    EXPECT_TRUE(ten.cutShort);
    EXPECT_EQ(ten.leftOver, 0);
    // Needs both the switch and a name.
    EXPECT_EQ(Semnatura_user(QStringLiteral("Ana"), true), QStringLiteral("\r\rAna."));
    EXPECT_TRUE(Semnatura_user(QStringLiteral("Ana"), false).isEmpty());
    EXPECT_TRUE(Semnatura_user(QString(), true).isEmpty());
}
