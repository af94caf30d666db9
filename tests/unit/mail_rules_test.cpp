/*
 * Checks the rules that turn a mail into a text message, a stored message or nothing, together
 * with the port defaults and the mail parsing around them. MailText::parse yields a sender and a
 * text, the kind of input on which decide chooses a way according to the mode. For mail that is
 * forwarded unconditionally, unconditionalSubmission frames the number and the text, cut to the
 * length that the destination asks for.
 */
#include <gtest/gtest.h>

#include "intake/MailDecision.h"
#include "mail/MailPorts.h"
#include "mail/MailText.h"

namespace {

TEST(MailPorts, SwitchingTlsOrImapGivesTheUsualPorts) {
    struct Case {
        bool tls, imap;
        const char* incoming;
        const char* smtp;
    };
    // TLS alone decides the SMTP port, while the incoming port depends on both switches.
    for (const Case& c : {Case{true, true, "993", "465"}, Case{false, true, "143", "25"},
                          Case{true, false, "995", "465"}, Case{false, false, "110", "25"}}) {
        const mail_ports::Ports p = mail_ports::usual(c.tls, c.imap);
        EXPECT_EQ(p.incoming, QLatin1String(c.incoming)) << c.tls << c.imap;
        EXPECT_EQ(p.smtp, QLatin1String(c.smtp)) << c.tls << c.imap;
    }
}

TEST(MailDecision, UnconditionalTextIsCutAsTheDestinationsSuffixSays) {
    // Characters that fit one message: 160 in the plain encoding, 70 in the wide one.
    const SmsLimits limits{160, 70};
    const QString longPlain(200, QLatin1Char('a'));
    const QString longWide = QString(100, QChar(0x0103));  // needs the wide encoding
    struct Case {
        const char* destination;
        QString text;
        const char* number;
        qsizetype length;
    };
    // A number after the bar is the length to keep. A bar with nothing after it means one message,
    // 160 or 70 by encoding. No bar, a suffix that is no number, or a number beyond the text
    // leaves the text whole.
    for (const Case& c : {Case{"0744000333|50", longPlain, "0744000333", 50},
                          Case{"0744000333|", longPlain, "0744000333", 160},
                          Case{"0744000333|", longWide, "0744000333", 70},
                          Case{"0744000333", longPlain, "0744000333", 200},
                          Case{"0744000333|5000", longPlain, "0744000333", 200},
                          Case{"0744000333|x", longPlain, "0744000333", 200}}) {
        const QString s =
            mail_decision::unconditionalSubmission(QLatin1String(c.destination), c.text, limits);
        const QString head =
            QStringLiteral("<SMSBegin:") + QLatin1String(c.number) + QStringLiteral("\rMessage:");
        // Must stop here on failure, because the next check skips exactly this many characters.
        ASSERT_TRUE(s.startsWith(head)) << c.destination;
        EXPECT_EQ(s.mid(head.size()), c.text.left(c.length) + QStringLiteral("SMSEnd>"))
            << c.destination;
    }
}

TEST(MailDecision, EachMailGoesOneWay) {
    using mail_decision::Kind;
    // Shared by all cases: the loop resets the three switches each time, while the sender list and
    // destination stay.
    mail_decision::Mode m;
    m.authentication = false;
    // The second address follows a semicolon and a blank, and must match all the same.
    m.acceptedSenders = QStringLiteral("chief@city.example; ops@city.example");
    m.destination = QStringLiteral("0744000333");
    struct Case {
        const char* name;
        bool unconditional, submissions, storeOthers;
        const char* sender;
        QString text;
        Kind kind;
    };
    const QString comma = QStringLiteral("0722000111,Fire");
    const QString plain = QStringLiteral("Hello\tthere\nfriend");
    // With submissions off, a "number,text" mail is dropped even though storing is on; it does not
    // fall back to being stored. Blank text is dropped too. In unconditional mode only accepted
    // senders are forwarded, and plain mail from others is still stored.
    for (const Case& c : {
             Case{"comma", false, true, false, "a@b.c", comma, Kind::Submission},
             Case{"comma, submissions off", false, false, true, "a@b.c", comma, Kind::Dropped},
             Case{"other, stored", false, true, true, "a@b.c", plain, Kind::Stored},
             Case{"other, not stored", false, true, false, "a@b.c", plain, Kind::Dropped},
             Case{"blank", false, true, true, "a@b.c", QStringLiteral(" \r\n "), Kind::Dropped},
             Case{"accepted sender", true, true, true, "ops@city.example", plain, Kind::Submission},
             Case{"other sender", true, true, true, "x@y.z", plain, Kind::Stored},
             Case{"no sender", true, true, true, "", plain, Kind::Stored},
         }) {
        m.unconditional = c.unconditional;
        m.submissions = c.submissions;
        m.storeOthers = c.storeOthers;
        const auto d = mail_decision::decide(m, QLatin1String(c.sender), c.text);
        EXPECT_EQ(d.kind, c.kind) << c.name;
        if (d.kind == Kind::Stored) {
            // TAB and LF are removed with nothing in their place, so the words run together.
            EXPECT_EQ(d.text, QStringLiteral("Hellotherefriend")) << c.name;
        }
    }
    // The star accepts every sender, even an empty one.
    m.acceptedSenders = QStringLiteral("*");
    m.unconditional = true;
    EXPECT_EQ(mail_decision::decide(m, QString(), plain).kind, Kind::Submission);
}

TEST(MailText, SenderAndTextAreReadFromTheMail) {
    // Two layers have to be undone in order: base64 gives the byte E3, which is ă in ISO 8859-2
    // and C4 83 in the expected UTF-8.
    const MailText t = MailText::parse(
        "From: \"Desk\" <desk@city.example>\r\nSubject: x\r\nContent-Type: text/plain; "
        "charset=iso-8859-2\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        QByteArray("Str\xe3in").toBase64() + "\r\n");
    EXPECT_TRUE(t.readable);
    EXPECT_EQ(t.sender, QStringLiteral("desk@city.example"));
    EXPECT_EQ(t.text.trimmed(), QString::fromUtf8("Str\xc4\x83in"));
}

}  // namespace
