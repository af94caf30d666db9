#include <gtest/gtest.h>

#include "intake/SubmissionText.h"

using namespace submission;

TEST(SubmissionText, DestinationTests) {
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

TEST(SubmissionText, RecognitionOfASubmission) {
    const std::tuple<const char*, bool, bool> cases[] = {
        // text, with authentication, without
        {"hello <smsbegin:0722", true, true},
        {"0722000111,ana,pw,hello", true, true},
        {"0722000111,hello", false, true},
        {"0722000111,hello, world", false, true},
        {"Dear sir, thanks", false, false},
        {"l1\nl2\nl3\nl4\nl5\nl6\n0722,a,b,c", false, false},  // only the first six lines
        {"l1\n0722,a,b,c", true, true},
    };
    for (const auto& [text, withAuth, without] : cases) {
        EXPECT_EQ(VerificaMesajSMS(QString::fromUtf8(text), true), withAuth) << text;
        EXPECT_EQ(VerificaMesajSMS(QString::fromUtf8(text), false), without) << text;
    }
}

TEST(SubmissionText, TaggedFormKeywordsAnyCaseAndTheBodyUpToTheFirstEndMarker) {
    const Tagged t = parseTagged(QStringLiteral(
        "noise\r\n<SMSBegin:0711\r\n<smsbegin: 0722000111\r\nuser:ana\r\nPassword:p w\r\n"
        "Message:line one\r\nline two\r\nSMSEnd> trailing SMSEND>"));
    EXPECT_EQ(t.destination, QStringLiteral(" 0722000111"));  // the last one, verbatim
    EXPECT_EQ(t.user, QStringLiteral("ana"));
    EXPECT_EQ(t.password, QStringLiteral("p w"));
    EXPECT_EQ(cleanBody(t.body), QStringLiteral("line one\rline two"));
    EXPECT_TRUE(parseTagged(QStringLiteral("<SMSBEGIN:0722\r\nMESSAGE:no end")).body.isEmpty());
    EXPECT_EQ(cleanBody(QStringLiteral("\r\nfirst\r\n\tsecond\r\n")),
              QStringLiteral("first\rsecond"));
}

TEST(SubmissionText, DestinationRewriting) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"+40722000111", "0040", "0722000111"}, {"+447700900123", "0044", "07700900123"},
        {"+40722000111", "", "0040722000111"},  {"0040722000111", "0040", "0722000111"},
        {"0722000111", "0040", "0722000111"},   {"+40@example.test", "0040", "+40@example.test"},
    };
    for (const auto& [in, prefix, out] : cases)
        EXPECT_EQ(rewriteDestination(QLatin1String(in), QLatin1String(prefix)), QLatin1String(out))
            << in;
}

TEST(SubmissionText, CommaFormKeepsCommasInTheMessage) {
    EXPECT_EQ(
        commaToTagged(QStringLiteral(" 0722 , ana , pw , Hello, world|bye "), true),
        QStringLiteral("<SMSBEGIN:0722\rUSER:ana\rPASSWORD:pw\rMESSAGE:Hello, world\rbyeSMSEND>"));
    EXPECT_EQ(commaToTagged(QStringLiteral("0722,Hello, world"), false),
              QStringLiteral("<SMSBEGIN:0722\rUSER:\rPASSWORD:\rMESSAGE:Hello, worldSMSEND>"));
    EXPECT_TRUE(commaToTagged(QStringLiteral("no comma here"), false).isEmpty());
    // No destination is still a submission: its row says the destination is missing.
    EXPECT_EQ(parseTagged(commaToTagged(QStringLiteral(",message"), false)).body,
              QStringLiteral("message"));
    EXPECT_TRUE(commaToTagged(QStringLiteral("0722,only,two"), true).isEmpty());
    const Tagged t = parseTagged(commaToTagged(QStringLiteral("0722,ana,pw,Hi, there"), true));
    EXPECT_EQ(t.destination, QStringLiteral("0722"));
    EXPECT_EQ(t.password, QStringLiteral("pw"));
    EXPECT_EQ(t.body, QStringLiteral("Hi, there"));
}

TEST(SubmissionText, LongTextsSplitIntoAtMostTenNumberedParts) {
    const Parts one = splitBody(QString(160, QLatin1Char('a')), 160, QStringLiteral("Part"));
    EXPECT_EQ(one.texts.size(), 1);
    EXPECT_FALSE(one.cutShort);

    const Parts two = splitBody(QString(161, QLatin1Char('x')), 160, QStringLiteral("Part"));
    ASSERT_EQ(two.texts.size(), 2);
    EXPECT_TRUE(two.texts[0].startsWith(QStringLiteral("Part 1\r")));
    EXPECT_TRUE(two.texts[1].startsWith(QStringLiteral("Part 2\r")));
    EXPECT_EQ(two.texts[0].size(), 160);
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
    EXPECT_EQ(Semnatura_user(QStringLiteral("Ana"), true), QStringLiteral("\r\rAna."));
    EXPECT_TRUE(Semnatura_user(QStringLiteral("Ana"), false).isEmpty());
    EXPECT_TRUE(Semnatura_user(QString(), true).isEmpty());
}
