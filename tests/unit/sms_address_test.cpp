/*
 * Checks with tables of inputs how a destination is classed as a phone number or a mail address,
 * and how its international prefix is rewritten. The two steps depend on order: a number that
 * still starts with "+" fails both checks, so it has to be rewritten first.
 */
#include <gtest/gtest.h>

#include "sms/SmsAddress.h"

using namespace sms_address;

TEST(SmsAddress, PhoneNumbersAndMailAddresses) {
    const std::tuple<QString, bool, bool> cases[] = {
        // text, phone, mail
        {QStringLiteral("0722000111"), true, false},
        {QStringLiteral(" 0722000111"), true, false},  // a blank after the colon is accepted
        {QStringLiteral("*100#"), true, false},
        {QStringLiteral("+40722000111"), false, false},  // "+" is rewritten before the test
        {QStringLiteral("07 22"), false, false},
        {QString(), false, false},
        {QStringLiteral("   "), false, false},
        // The whole value is examined, however long.
        {QString(51, QLatin1Char('1')) + QLatin1Char('x'), false, false},
        {QString(60, QLatin1Char('1')), true, false},
        {QStringLiteral("ana@example.test"), false, true},
        {QStringLiteral("a.b@c"), false, true},
        {QStringLiteral("ana@localhost"), false, false},
    };
    for (const auto& [text, phone, mail] : cases) {
        EXPECT_EQ(TelefonValid(text), phone) << text.toStdString();
        EXPECT_EQ(MailValid(text), mail) << text.toStdString();
    }
}

// With the prefix "0044", "+447700900123" is read as "00447700900123" and ends as "07700900123".
// An empty prefix stops at the "00" form, and a text with "@" keeps its "+".
TEST(SmsAddress, DestinationRewriting) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"+40722000111", "0040", "0722000111"}, {"+447700900123", "0044", "07700900123"},
        {"+40722000111", "", "0040722000111"},  {"0040722000111", "0040", "0722000111"},
        {"0722000111", "0040", "0722000111"},   {"+40@example.test", "0040", "+40@example.test"},
    };
    for (const auto& [in, prefix, out] : cases)
        EXPECT_EQ(rewriteDestination(QLatin1String(in), QLatin1String(prefix)), QLatin1String(out))
            << in;
}
