/*
 * Sends mails through an SmtpConnection to a local test server and checks both what arrived and
 * what the caller was told. The fixture makes a certificate authority, starts the server with it
 * and configures the connection with a working account; tests then change that account and call
 * configure again before sending. A result carries ok, connected and an error text, and the tests
 * keep a failed connection apart from a failed mail. Arrived mails are read back with GMime, so
 * the message format is judged by an independent parser.
 */
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "SmtpTestServer.h"
#include "TestCa.h"
#include "mail/SmtpConnection.h"

namespace {

const QString kUser = QStringLiteral("gateway@velmora.test");
// The space and the non-ASCII letters make a successful login show that the password reaches the
// server unaltered.
const QString kPassword = QStringLiteral("s3cret pass ăî");

struct ParsedMail {
    QString subject, from, to, body, contentType, encoding;
};

// Decodes a raw mail into plain strings. If GMime cannot build a message, the fields stay empty
// and the caller's comparisons fail.
ParsedMail parse(const QByteArray& raw) {
    g_mime_init();
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(raw.constData(), size_t(raw.size()));
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* m = g_mime_parser_construct_message(parser, nullptr);
    ParsedMail p;
    if (m) {
        p.subject = QString::fromUtf8(g_mime_message_get_subject(m));
        // These two calls return new strings that must be released with g_free. The subject, the
        // headers and the address lists belong to the message, so they are copied into QStrings
        // before it is released.
        char* from = internet_address_list_to_string(g_mime_message_get_from(m), nullptr, FALSE);
        char* to = internet_address_list_to_string(g_mime_message_get_to(m), nullptr, FALSE);
        p.from = QString::fromUtf8(from);
        p.to = QString::fromUtf8(to);
        g_free(from);
        g_free(to);
        GMimeObject* part = g_mime_message_get_mime_part(m);
        // The body is filled only when the top part is text; a multipart mail would leave it
        // empty. The text comes back with transfer encoding and charset already decoded.
        if (GMIME_IS_TEXT_PART(part)) {
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
            p.body = QString::fromUtf8(text);
            g_free(text);
        }
        p.contentType = QString::fromUtf8(g_mime_object_get_header(part, "Content-Type"));
        p.encoding = QString::fromUtf8(g_mime_object_get_header(part, "Content-Transfer-Encoding"));
        g_object_unref(m);
    }
    g_object_unref(parser);
    g_object_unref(stream);
    return p;
}

struct OutgoingMailTest : ::testing::Test {
    TestCa ca;
    SmtpTestServer server;
    SmtpConnection mailw1{QStringLiteral("Mailw1")};

    // The port is a parameter so that a test can aim the otherwise valid account at a different
    // server.
    MailAccount account(quint16 port) {
        MailAccount a = server.account();
        a.port = QString::number(port);
        a.displayName = QStringLiteral("Dispecerat Velmora");
        return a;
    }
    void SetUp() override {
        // The authority must exist before the server starts, because start() takes it as an
        // argument.
        ASSERT_TRUE(ca.make());
        ASSERT_TRUE(server.start(ca, kUser, kPassword));
        mailw1.configure(account(server.port()));
    }
};

TEST_F(OutgoingMailTest, AMailArrivesWithItsSenderRecipientsSubjectAndBody) {
    const QString body = QStringLiteral("Mesaj de test: ăâîşţ €\r\nA doua linie");
    const auto r = mailw1.send(QStringLiteral("ana@example.test, Ion <ion@example.test>"),
                               QStringLiteral("Mesaj ăî"), body);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const auto mails = server.mails();
    ASSERT_EQ(mails.size(), 1);
    EXPECT_EQ(mails[0].from, kUser);
    // The server's record holds bare addresses, without the name Ion. The From and To headers
    // parsed below are a separate matter and can carry display names.
    EXPECT_EQ(mails[0].to, QStringList({"ana@example.test", "ion@example.test"}));
    const ParsedMail p = parse(mails[0].data);
    EXPECT_EQ(p.subject, QStringLiteral("Mesaj ăî"));
    EXPECT_EQ(p.from, QStringLiteral("Dispecerat Velmora <gateway@velmora.test>"));
    EXPECT_TRUE(p.to.contains(QLatin1String("ana@example.test")));
    EXPECT_TRUE(p.to.contains(QLatin1String("ion@example.test")));
    // The line break and the letters outside ASCII must survive encoding and decoding exactly.
    EXPECT_EQ(p.body, body);
    EXPECT_TRUE(p.contentType.startsWith(QLatin1String("text/plain")));
    EXPECT_TRUE(p.contentType.contains(QLatin1String("charset=UTF-8"), Qt::CaseInsensitive));
    EXPECT_EQ(p.encoding.toLower(), QStringLiteral("base64"));
    // Header words that need it are encoded as UTF-8 base64.
    EXPECT_TRUE(mails[0].data.contains("Subject: Mesaj =?UTF-8?B?"))
        << mails[0].data.left(400).toStdString();
}

TEST_F(OutgoingMailTest, EveryFailureReachesTheCallerAndNothingArrives) {
    struct Case {
        const char* what;
        std::function<void(MailAccount&)> change;
        const char* reason;  // part of the error the caller gets
    };
    // This certificate is issued for mail.other.test only, so it does not fit the host name the
    // account connects to.
    TestCa otherName;
    ASSERT_TRUE(otherName.make({QStringLiteral("DNS:mail.other.test")}));
    SmtpTestServer mismatched;
    ASSERT_TRUE(mismatched.start(otherName, kUser, kPassword));
    const Case cases[] = {
        {"wrong password", [](MailAccount& a) { a.password = QStringLiteral("wrong"); },
         "Login denied"},
        {"untrusted certificate", [](MailAccount& a) { a.extraCaFile.clear(); }, "certificate"},
        {"host name mismatch",
         [&](MailAccount& a) {
             a.port = QString::number(mismatched.port());
             // Trusting this server's own authority lets the certificate chain pass, which leaves
             // the host name as the only reason to fail.
             a.extraCaFile = otherName.caFile;
         },
         "match"},
        {"server down", [](MailAccount& a) { a.port = QStringLiteral("1"); }, "connect"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh working account, so its single change is what causes the
        // failure and nothing carries over from the case before.
        MailAccount a = account(server.port());
        c.change(a);
        mailw1.configure(a);
        const auto r = mailw1.send(QStringLiteral("ana@example.test"), QStringLiteral("s"),
                                   QStringLiteral("b"));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason), Qt::CaseInsensitive))
            << c.what << ": " << r.error.toStdString();
        // Error texts may be shown or logged, so the password must not appear in them.
        EXPECT_FALSE(r.error.contains(QLatin1String("s3cret"))) << c.what;
        // Each of these fails before a session is up: the caller reports a
        // connection failure, not a failed mail.
        EXPECT_FALSE(r.connected) << c.what;
    }
    EXPECT_TRUE(server.mails().isEmpty());
    EXPECT_TRUE(mismatched.mails().isEmpty());
}

// The counterpart of the failures above: here the login succeeds and the refusal comes later, so
// connected is true while ok is false.
TEST_F(OutgoingMailTest, ARecipientRefusedAfterTheLoginIsAFailedMailNotAFailedConnection) {
    const auto r = mailw1.send(QStringLiteral("nobody@refused.test"), QStringLiteral("s"),
                               QStringLiteral("b"));
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.connected) << r.error.toStdString();
    EXPECT_TRUE(server.mails().isEmpty());
}

TEST_F(OutgoingMailTest, UnsafeRecipientsOrAnIncompleteAccountSendNothing) {
    // Line breaks could smuggle in extra SMTP commands or headers, so they are refused even at the
    // very end of the text. Empty input, a word without an at sign and group syntax are refused
    // too.
    const char* unsafe[] = {
        "ana@example.test\r\nRCPT TO:<spy@evil.test>",
        "ana@example.test\nBcc: spy@evil.test",
        "",
        "no-at-sign",
        "ana@example.test, \"Spy\" <spy@evil.test>\r\n",
        "group: a@b.test;",
    };
    for (const char* r : unsafe) {
        // One bad piece voids the whole list. The first entry begins with a good address, yet the
        // result is empty rather than cut down to that address.
        EXPECT_TRUE(outgoing_mail::recipientAddresses(QString::fromUtf8(r)).isEmpty()) << r;
        EXPECT_FALSE(mailw1.send(QString::fromUtf8(r), QStringLiteral("s"), QStringLiteral("b")).ok)
            << r;
    }
    // Each function spoils one field of a working account, so every one of these fields is shown
    // to be required by itself.
    for (auto clear : std::initializer_list<std::function<void(MailAccount&)>>{
             [](MailAccount& a) { a.host.clear(); }, [](MailAccount& a) { a.user.clear(); },
             [](MailAccount& a) { a.password.clear(); }, [](MailAccount& a) { a.port.clear(); },
             [](MailAccount& a) { a.enabled = false; }}) {
        MailAccount a = account(server.port());
        clear(a);
        mailw1.configure(a);
        EXPECT_FALSE(mailw1.send(QStringLiteral("ana@example.test"), {}, {}).ok);
    }
    EXPECT_TRUE(server.mails().isEmpty());
}

TEST_F(OutgoingMailTest, ASilentServerEndsAsAFailureWhileTheWindowThreadKeepsRunning) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QList<QTcpSocket*> held;  // accepted and never answered
    // This handler runs only if the event loop does, so held can fill up only while send() is
    // waiting.
    QObject::connect(&silent, &QTcpServer::newConnection,
                     [&] { held << silent.nextPendingConnection(); });
    MailAccount a = account(silent.serverPort());
    // Bounds the wait for a reply to one second, so the test does not depend on the default
    // timeout.
    a.readTimeoutMs = 1000;
    mailw1.configure(a);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(20);
    const auto r =
        mailw1.send(QStringLiteral("ana@example.test"), QStringLiteral("s"), QStringLiteral("b"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(held.isEmpty());  // it did connect, then gave up
    EXPECT_FALSE(r.connected);     // but no session came of it
    // About 50 ticks of 20 ms fit into the one second wait. Asking for more than 5 leaves room for
    // a slow machine, while a send() that blocked this thread would give none.
    EXPECT_GT(ticks, 5);           // timers went on during the transfer
}

// The domain is trimmed before it is joined on, and ignored when the user already has an at sign.
// With an empty domain the user name stays as it is, without a trailing at sign.
TEST(MailAccount, SenderAddressGetsTheDomainOnlyWhenItHasNoAtSign) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"dispatch", "", "dispatch"},
        {"dispatch", "  velmora.test ", "dispatch@velmora.test"},
        {"dispatch@own.test", "velmora.test", "dispatch@own.test"},
    };
    for (const auto& [user, domain, sender] : cases) {
        MailAccount a;
        a.user = QLatin1String(user);
        a.domain = QLatin1String(domain);
        EXPECT_EQ(a.senderAddress(), QLatin1String(sender));
    }
}

}  // namespace
