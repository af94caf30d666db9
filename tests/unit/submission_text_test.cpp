/*
 * Checks how a received text is recognised as a submission and taken apart, in a tagged form with
 * keywords and in a shorter comma form. commaToTagged rewrites the comma form as the tagged one,
 * so parseTagged can read both, and the tests also run the two in that order. The boolean passed
 * to recognition and rewriting says whether user and password stand between the destination and
 * the message.
 */
#include <gtest/gtest.h>

#include "intake/SubmissionText.h"

using namespace submission;

TEST(SubmissionText, RecognitionOfASubmission) {
    // With authentication the comma form needs three commas, without it one is enough. A comma
    // alone does not make a submission: "Dear sir, thanks" has one, but no number before it.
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
    // Two start tags and two end markers compete here: the later start tag gives the destination,
    // and the first end marker closes the body, so " trailing " is lost.
    const Tagged t = parseTagged(QStringLiteral(
        "noise\r\n<SMSBegin:0711\r\n<smsbegin: 0722000111\r\nuser:ana\r\nPassword:p w\r\n"
        "Message:line one\r\nline two\r\nSMSEnd> trailing SMSEND>"));
    EXPECT_EQ(t.destination, QStringLiteral(" 0722000111"));  // the last one, verbatim
    EXPECT_EQ(t.user, QStringLiteral("ana"));
    EXPECT_EQ(t.password, QStringLiteral("p w"));
    // The CR LF inside the body comes out as a single CR.
    EXPECT_EQ(cleanBody(t.body), QStringLiteral("line one\rline two"));
    EXPECT_TRUE(parseTagged(QStringLiteral("<SMSBEGIN:0722\r\nMESSAGE:no end")).body.isEmpty());
    EXPECT_EQ(cleanBody(QStringLiteral("\r\nfirst\r\n\tsecond\r\n")),
              QStringLiteral("first\rsecond"));
}

TEST(SubmissionText, CommaFormKeepsCommasInTheMessage) {
    // Only the first three commas separate fields, so the one in "Hello, world" survives. Blanks
    // around each field go, and "|" becomes a line break.
    EXPECT_EQ(
        commaToTagged(QStringLiteral(" 0722 , ana , pw , Hello, world|bye "), true),
        QStringLiteral("<SMSBEGIN:0722\rUSER:ana\rPASSWORD:pw\rMESSAGE:Hello, world\rbyeSMSEND>"));
    EXPECT_EQ(commaToTagged(QStringLiteral("0722,Hello, world"), false),
              QStringLiteral("<SMSBEGIN:0722\rUSER:\rPASSWORD:\rMESSAGE:Hello, worldSMSEND>"));
    EXPECT_TRUE(commaToTagged(QStringLiteral("no comma here"), false).isEmpty());
    // No destination is still a submission: its row says the destination is missing.
    EXPECT_EQ(parseTagged(commaToTagged(QStringLiteral(",message"), false)).body,
              QStringLiteral("message"));
    // Two commas cannot fill four fields, so the result is empty rather than a guess at which one
    // is absent.
    EXPECT_TRUE(commaToTagged(QStringLiteral("0722,only,two"), true).isEmpty());
    const Tagged t = parseTagged(commaToTagged(QStringLiteral("0722,ana,pw,Hi, there"), true));
    EXPECT_EQ(t.destination, QStringLiteral("0722"));
    EXPECT_EQ(t.password, QStringLiteral("pw"));
    EXPECT_EQ(t.body, QStringLiteral("Hi, there"));
}
