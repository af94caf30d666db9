/*
 * Delivers mails to a Dovecot server on this machine, polls them over IMAP or POP3, and checks the
 * resulting message rows, the event lines and what is left in the mailbox. The poll hands a
 * fetched mail to the intake through its take callback, and scan() then lets the rig's scanner
 * turn waiting submissions into rows. The Dovecot server is shared by the tests of a suite, so
 * SetUp empties its mailbox first. Two small TCP servers stand in for a network that breaks and
 * for a server that hangs. The last test drives the same path through a whole Gateway and its mail
 * timer.
 */
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "CommitRefusal.h"
#include "DovecotServer.h"
#include "IntakeRig.h"
#include "TestCa.h"
#include "contacts/ContactStore.h"
#include "engine/Gateway.h"
#include "intake/MailIntake.h"
#include "mail/HandledMail.h"
#include "mail/MailPoll.h"
#include "mail/MailText.h"
#include "modem/ModemEvents.h"
#include "settings/SettingKeys.h"
#include "store/MessageRow.h"

namespace {

// The headers argument must end with its own CRLF, because the code adds just the blank line that
// separates headers from body. Leave that CRLF out and the body would run into the header block.
QByteArray plainMail(const QByteArray& from, const QByteArray& body,
                     const QByteArray& headers = "Content-Type: text/plain; charset=utf-8\r\n") {
    return "From: Sender <" + from + ">\r\nTo: gateway@localhost\r\nSubject: test\r\n" +
           "MIME-Version: 1.0\r\n" + headers + "\r\n" + body + "\r\n";
}

// A part brings its own headers, blank line and body. The CRLF added after it belongs to the next
// boundary, not to the part. The word "preamble" stands before the first boundary, so a reader
// must skip it.
QByteArray multipart(const QList<QByteArray>& parts, const QByteArray& from = "desk@localhost") {
    QByteArray m = "From: <" + from +
                   ">\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
                   "Content-Type: multipart/mixed; boundary=\"b0\"\r\n\r\npreamble\r\n";
    for (const QByteArray& p : parts) m += "--b0\r\n" + p + "\r\n";
    return m + "--b0--\r\n";
}

const QByteArray kHtmlPart = "Content-Type: text/html; charset=utf-8\r\n\r\n<p>Gas leak</p>";
const QByteArray kTextPart = "Content-Type: text/plain; charset=utf-8\r\n\r\nPlain words";
const QByteArray kAttachment =
    "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
    "filename=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAECAwQF";
// The body has the comma form of a submission, so reading this attachment as the mail's text would
// show up as an extra queued row.
const QByteArray kTextAttachment =
    "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"n.txt\"\r\n\r\n"
    "0722000111,not from an attachment";

// QueuedMailTest derives from this fixture and forms a suite of its own, so the suite set-up and
// tear-down run once for either suite on the same two static pointers.
struct MailGatewayTest : IntakeRig {
    static inline TestCa* ca = nullptr;
    static inline DovecotServer* server = nullptr;

    static void SetUpTestSuite() {
        // Leaves server null; SetUp makes the same check and skips the test before it looks at the
        // pointer.
        if (!DovecotServer::canRun()) return;
        ca = new TestCa;
        server = new DovecotServer;
        if (!ca->make() ||
            !server->start(*ca, QStringLiteral("gateway"), QStringLiteral("m@il-pw"))) {
            // The log has to be read before the server object is deleted. The null pointer then
            // makes SetUp fail with a message, where an absent Dovecot merely skips.
            qWarning("Dovecot did not start: %s", qPrintable(server->log()));
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        delete ca;
        // Cleared because the next suite in this process shares these statics, and SetUp tells by
        // a null pointer that no server is running.
        server = nullptr;
        ca = nullptr;
    }

    // The intake is given this timer, but no test connects its timeout: scan() calls the scanner
    // directly, so a test decides when submissions become rows.
    QTimer scannerTimer;
    ModemEvents eventLines{translator, texts, events};
    ContactStore contacts{home.db.db()};
    // Declared before feeder and poll, since members are built in this order and both take a
    // reference to it or its value in their initialisers.
    HandledMail handled{home.db.db()};
    MailIntake feeder{mail, scannerTimer, store, contacts, handled, texts};
    MailPoll poll{handled};
    // Tests may change this until they call pollOnce(), which passes it to feeder.
    mail_decision::Mode mode;

    void SetUp() override {
        if (!DovecotServer::canRun()) GTEST_SKIP() << "Dovecot needs root and /usr/sbin/dovecot";
        ASSERT_NE(server, nullptr) << "the Dovecot fixture did not start";
        loadTexts();
        // Mails that an earlier test left behind on purpose would otherwise be fetched here and
        // spoil the row and mail counts.
        server->emptyMailbox();
        // The scanner works from settings and the intake from mode, so a switch that both know has
        // to be set on both.
        settings.authentication = false;
        settings.sendUserName = false;
        settings.countryPrefix = QStringLiteral("0040");
        mode.authentication = false;
        ASSERT_TRUE(contacts.StartApp());
        wire(poll, feeder);
    }
    // Both callbacks refer to objects outside the poll: f must live as long as p may call take. A
    // test that builds a second poll and intake has to wire them itself.
    void wire(MailPoll& p, MailIntake& f) {
        p.take = [&f](const QString& account, const QString& id, const MailText& m) {
            return f.take(account, id, m);
        };
        p.event = [this](const QString& id) { eventLines.unlabelled(id); };
    }
    // Runs one whole poll on the event loop.
    bool pollOnce(const IncomingAccount& account, MailPoll* p = nullptr) {
        // Without an argument the fixture's own poll runs.
        p = p ? p : &poll;
        // Reaches the fixture's feeder even when another poll is passed in, so a test with its own
        // intake must call setMode() on that one itself.
        feeder.setMode(mode);
        QEventLoop loop;
        bool ended = false;
        p->start(account, [&] {
            ended = true;
            loop.quit();
        });
        // With the loop as context object, the pending shot is dropped when the loop goes out of
        // scope and cannot fire into a later test.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        // True means that the poll reported its end, not that it succeeded: a refused login or a
        // broken connection also returns true here. False means that 60 seconds passed first.
        return ended;
    }
    void scan() {
        // Repeats until the scanner returns false; the limit of 100 keeps one that goes on
        // returning true from hanging the test.
        for (int i = 0; i < 100 && scanner.Timer4Timer(settings); ++i) {
        }
    }
    // Ordered by CNP, so the tests can tell rows apart by position.
    QList<MessageRow> rows() { return store.select(QStringLiteral("ORDER BY CNP")); }
    // Compares beginnings, because an event line goes on after its text with the date and time.
    int eventsOf(const char* id) {
        const QString text = texts.text(QLatin1String(id));
        // An empty text is a prefix of any string, so a missing translation would count all the
        // lines as hits.
        EXPECT_FALSE(text.isEmpty()) << id << " has no text";
        int n = 0;
        for (const QString& l : events.lines()) n += l.startsWith(text) ? 1 : 0;
        return n;
    }
};

// Mails that become exactly one queued SMS, over IMAP and over POP3.
struct QueuedCase {
    // Becomes part of the generated test name, so it may hold just letters, digits and
    // underscores.
    const char* name;
    QByteArray mail;
    // Copied to both mode and settings by the test.
    bool unconditional;
    // For example "0744000333|50": the number to send to, and the length the text is cut to.
    const char* destinationSetting;
    QString destination;
    // A null string means that the text is not compared, as for the unknown character set, where
    // the case asks no more than that the mail is queued.
    QString text;
};

// Builds the whole list anew on each call. It is called for the number of cases, for the test
// names and again in the running test, so it must give the same order each time.
QList<QueuedCase> queuedCases() {
    // 61 characters long, so the cut at 50 is visible: the expected text ends with "all crews" and
    // loses " report now".
    const QByteArray fifty = "Storm warning for the northern district, all crews report now";
    QList<QByteArray> thousand;
    // 999 attachments put the one readable part in thousandth place, so a reader that stops at
    // some lower number of parts would queue nothing.
    for (int i = 0; i < 999; ++i) thousand << kAttachment;
    thousand << "Content-Type: text/plain\r\n\r\n0722000111,Part one thousand";
    // In the quoted-printable case, "=C3=A9" has to come out as one é, and the "=" at the end of
    // the line joins "closed" and " today" without a line break. That shows the tags are looked
    // for after the decoding.
    return {
        {"Tagged",
         plainMail("desk@localhost",
                   "<SMSBEGIN:0722000111\r\nMESSAGE:Ambulance to sector 3\r\nSMSEND>"),
         false, "", QStringLiteral("0722000111"), QStringLiteral("Ambulance to sector 3")},
        {"CommaForm", plainMail("desk@localhost", "0733000222,Fire at the depot"), false, "",
         QStringLiteral("0733000222"), QStringLiteral("Fire at the depot")},
        {"QuotedPrintableTagged",
         plainMail("desk@localhost",
                   "<SMSBEGIN:0722000111\r\nMESSAGE:Caf=C3=A9 closed=\r\n today\r\nSMSEND>",
                   "Content-Type: text/plain; charset=utf-8\r\n"
                   "Content-Transfer-Encoding: quoted-printable\r\n"),
         false, "", QStringLiteral("0722000111"), QStringLiteral("Café closed today")},
        {"UnconditionalFirstFifty", plainMail("chief@localhost", fifty), true, "0744000333|50",
         QStringLiteral("0744000333"), QString::fromLatin1(fifty.left(50))},
        {"ThousandParts", multipart(thousand), false, "", QStringLiteral("0722000111"),
         QStringLiteral("Part one thousand")},
        // An unknown character set and bytes that are not UTF-8: still read, still queued.
        {"UnknownCharset",
         plainMail("desk@localhost", "0722000111,Ma\xe9ri \xff ok",
                   "Content-Type: text/plain; charset=x-no-such-set\r\n"),
         false,
         "",
         QStringLiteral("0722000111"),
         {}},
    };
}

// The tuple holds the index into queuedCases() and whether to poll over IMAP (true) or POP3
// (false).
struct QueuedMailTest : MailGatewayTest, ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(QueuedMailTest, BecomesOneQueuedMessageAndLeavesTheServer) {
    const auto [index, imap] = GetParam();
    const QueuedCase c = queuedCases()[index];
    mode.unconditional = c.unconditional;
    mode.destination = QLatin1String(c.destinationSetting);
    // The sender of the unconditional case is on this list. The other cases come from
    // desk@localhost, which is not, and have to be queued all the same.
    mode.acceptedSenders = QStringLiteral("chief@localhost, other@localhost");
    settings.unconditional = c.unconditional;
    ASSERT_TRUE(server->deliver(c.mail));
    ASSERT_TRUE(pollOnce(server->account(imap)));
    scan();
    const auto all = rows();
    // Has to stop the test on failure, since the checks below read the first row.
    ASSERT_EQ(all.size(), 1) << events.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(all[0].c7n, state::SmsQueued);
    EXPECT_EQ(all[0].c3, c.destination);
    if (!c.text.isNull()) {
        EXPECT_EQ(all[0].c8, c.text);
    }
    EXPECT_EQ(server->mailCount(), 0);
    EXPECT_TRUE(events.lines().isEmpty()) << events.lines().join(QLatin1Char('\n')).toStdString();
}

// The end of Range is exclusive, so six cases with two protocols give twelve tests, with names
// such as TaggedImap and TaggedPop3.
INSTANTIATE_TEST_SUITE_P(Mails, QueuedMailTest,
                         ::testing::Combine(::testing::Range(0, int(queuedCases().size())),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& p) {
                             return std::string(queuedCases()[std::get<0>(p.param)].name) +
                                    (std::get<1>(p.param) ? "Imap" : "Pop3");
                         });

TEST_F(MailGatewayTest, OtherMailIsStoredWithTheContactsNameAndTheFirstTextPartWins) {
    mode.storeOthers = true;
    Contact c;
    c.phone = QStringLiteral("0722999888");
    c.name = QStringLiteral("Dana Ionescu");
    c.address = QStringLiteral("dana@localhost");
    // This address is what links the first mail to the contact: its sender has to match for the
    // name to appear in the row.
    ASSERT_TRUE(contacts.insert(c, keys));
    ASSERT_TRUE(server->deliver(plainMail("dana@localhost", "Call me\tback\r\nplease")));
    // HTML first: its text is taken, though a plain part follows.
    ASSERT_TRUE(server->deliver(multipart({kHtmlPart, kTextPart}, "stranger@localhost")));
    // Attachments only: nothing becomes of it.
    ASSERT_TRUE(server->deliver(multipart({kAttachment, kTextAttachment})));
    ASSERT_TRUE(pollOnce(server->account(true)));
    scan();
    const auto all = rows();
    // Three mails went in. The third, with nothing but attachments, leaves no row, although one of
    // them holds a complete submission.
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].c7n, 9);
    EXPECT_EQ(all[0].c3, QStringLiteral("dana@localhost"));
    EXPECT_EQ(all[0].c4, QStringLiteral("Dana Ionescu"));
    EXPECT_EQ(all[0].c7, texts.text(QStringLiteral("ID0395")));
    EXPECT_EQ(all[0].c8, QStringLiteral("Call meback\rplease"));  // no TAB, no LF
    EXPECT_EQ(all[1].c3, QStringLiteral("stranger@localhost"));
    // The sender is not among the contacts, so the name stays empty while the address is still
    // stored.
    EXPECT_EQ(all[1].c4, QString());
    EXPECT_EQ(all[1].c8, QStringLiteral("<p>Gas leak</p>"));
    EXPECT_TRUE(mail.text().trimmed().isEmpty());
    EXPECT_EQ(server->mailCount(), 0);  // every fetched mail is deleted
}

TEST_F(MailGatewayTest, SubmissionsAreNeitherQueuedNorStoredWhenMailSubmissionsAreOff) {
    mode.submissions = false;
    // Switched on so that the test also shows that a refused submission does not slip through as
    // ordinary mail to be stored.
    mode.storeOthers = true;
    ASSERT_TRUE(server->deliver(plainMail("desk@localhost", "0722000111,Not wanted")));
    ASSERT_TRUE(pollOnce(server->account(false)));
    scan();
    EXPECT_TRUE(rows().isEmpty());
    // Refused, but still removed from the server, so it does not come back at the next poll.
    EXPECT_EQ(server->mailCount(), 0);
}

// A loopback relay to the server that the test can cut at a chosen moment,
// as a network that fails or a program killed mid-poll would.
class CuttableRelay {
public:
    bool listen(quint16 upstream) {
        upstream_ = upstream;
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
        // Port 0 lets the system pick a free port, which port() reports once this has succeeded.
        return server_.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return server_.serverPort(); }
    void cut() {
        // Set before the sockets are aborted, because abort() can run the handlers below at once
        // and they must already see the relay as cut.
        cut_ = true;
        for (QTcpSocket* s : sockets_) s->abort();
    }
    // Lets in new connections; those that were cut stay dead, so the client has to connect again.
    void heal() { cut_ = false; }

private:
    void accept() {
        // One newConnection signal may stand for several waiting connections, so the loop goes on
        // until there are none left.
        while (QTcpSocket* in = server_.nextPendingConnection()) {
            if (cut_) {
                in->abort();
                continue;
            }
            // Owned by the incoming socket, which in turn belongs to server_, so a pair lives
            // until the relay goes.
            auto* out = new QTcpSocket(in);
            sockets_ << in << out;
            // Joins one direction; the two calls below make the connection work both ways.
            const auto pipe = [this](QTcpSocket* from, QTcpSocket* to) {
                QObject::connect(from, &QTcpSocket::readyRead, [this, from, to] {
                    if (!cut_) to->write(from->readAll());
                });
                // disconnectFromHost() first sends what is still waiting to be written, so a
                // normal close loses none of the last bytes.
                QObject::connect(from, &QTcpSocket::disconnected, to,
                                 [to] { to->disconnectFromHost(); });
            };
            pipe(in, out);
            pipe(out, in);
            // Only starts the connection. Bytes from the client that arrive in the meantime wait
            // in the write buffer of out.
            out->connectToHost(QHostAddress::LocalHost, upstream_);
        }
    }
    QTcpServer server_;
    quint16 upstream_ = 0;
    bool cut_ = false;
    // Closed sockets stay in the list. That is harmless, because they are not deleted before
    // server_ and a second abort() does nothing.
    QList<QTcpSocket*> sockets_;
};

// A mail whose deletion failed (the connection broke right after the mail
// was taken, as it would if the program were killed then) is deleted at the
// next poll, by a fresh program too, and never queued a second time.
TEST_F(MailGatewayTest, AMailWhoseDeletionFailedIsNotQueuedAgain) {
    for (const bool imap : {true, false}) {
        SCOPED_TRACE(imap ? "IMAP" : "POP3");
        events.clear();
        // Rows of the IMAP round are still there in the POP3 round, so the totals are compared
        // with this count.
        const int before = int(rows().size());
        CuttableRelay relay;
        IncomingAccount account = server->account(imap);
        ASSERT_TRUE(relay.listen(account.port.toUShort()));
        account.port = QString::number(relay.port());
        ASSERT_TRUE(server->deliver(plainMail("desk@localhost", "0722000111,Only once")));
        ASSERT_TRUE(server->deliver(plainMail("desk@localhost", "0733000222,Behind it")));
        // Lets the intake finish first and then cuts the line, which places the break between
        // taking the mail and deleting it.
        poll.take = [&](const QString& key, const QString& id, const MailText& m) {
            const bool taken = feeder.take(key, id, m);
            relay.cut();
            return taken;
        };
        ASSERT_TRUE(pollOnce(account));
        EXPECT_EQ(eventsOf("ID0200"), 1) << events.lines().join(QLatin1Char('\n')).toStdString();
        // The first mail is taken but not deleted, and the second is still behind it, so both
        // remain.
        EXPECT_EQ(server->mailCount(), 2);
        relay.heal();

        // A new start of the program: new objects on the same database.
        HandledMail handledAgain{home.db.db()};
        MailIntake feederAgain{mail, scannerTimer, store, contacts, handledAgain, texts};
        // pollOnce() sets the mode on the fixture's feeder, not on this one.
        feederAgain.setMode(mode);
        MailPoll pollAgain{handledAgain};
        wire(pollAgain, feederAgain);
        ASSERT_TRUE(pollOnce(account, &pollAgain));
        scan();
        QStringList bodies;
        // The first mail must have come from the broken poll alone and the second from this one. A
        // repeated first mail would raise the number of rows above before + 2.
        for (const MessageRow& r : rows()) bodies << r.c8;
        EXPECT_EQ(int(bodies.size()), before + 2);
        EXPECT_EQ(bodies.count(QStringLiteral("Only once")), imap ? 1 : 2);  // one a round
        EXPECT_EQ(bodies.count(QStringLiteral("Behind it")), imap ? 1 : 2);
        EXPECT_EQ(server->mailCount(), 0);
        // Once the server no longer holds them, their ids are forgotten.
        ASSERT_TRUE(pollOnce(account, &pollAgain));
        // The ids are kept per account key, so the same account, with the relay's port, has to be
        // used for the polls and for this question.
        EXPECT_TRUE(handledAgain.ids(account.key()).isEmpty());
        // The take callback set above refers to this round's relay, so the normal wiring is put
        // back before the relay is destroyed.
        wire(poll, feeder);
    }
}

// When the database refuses what a mail would write, nothing of it is kept,
// not even in the buffer's memory, and it stays on the server for later.
TEST_F(MailGatewayTest, AMailThatCannotBeWrittenStaysOnTheServerAndIsTakenLater) {
    ASSERT_TRUE(server->deliver(plainMail("desk@localhost", "0722000111,Kept for later")));
    handled.ids(QString());  // the table exists from the first use on
    refuseCommitsWhen(home.db.db(), QStringLiteral("MailHandled"), QStringLiteral("1"));
    ASSERT_TRUE(pollOnce(server->account(true)));
    EXPECT_EQ(eventsOf("ID0201"), 1);
    EXPECT_EQ(server->mailCount(), 1);
    EXPECT_TRUE(mail.text().trimmed().isEmpty()) << mail.text().toStdString();
    // The second half of the test writes over this same connection, so the refused commit must not
    // leave it stuck.
    expectConnectionUsable(home.db.db());

    stopRefusingCommits(home.db.db(), QStringLiteral("MailHandled"));
    // The mail is taken now, which also shows that the refused attempt did not leave its id behind
    // as handled.
    ASSERT_TRUE(pollOnce(server->account(true)));
    scan();
    const auto all = rows();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].c8, QStringLiteral("Kept for later"));
    EXPECT_EQ(server->mailCount(), 0);
}

// A mail above the size limit (set low here) is left on the server with an
// event; the session stays in step and the mails behind it are taken.
TEST_F(MailGatewayTest, AMailAboveTheSizeLimitIsLeftOnTheServer) {
    for (const bool imap : {true, false}) {
        SCOPED_TRACE(imap ? "IMAP" : "POP3");
        // The oversized mail of the IMAP round is still on the server and would be counted again
        // in the POP3 round.
        server->emptyMailbox();
        events.clear();
        const int before = int(rows().size());
        IncomingAccount account = server->account(imap);
        // 262144 bytes, while the first mail has a body of 409600. It is delivered first, so the
        // small one is reached only if the poll carries on after it.
        account.maxMailBytes = 256 * 1024;
        ASSERT_TRUE(server->deliver(plainMail("big@localhost", QByteArray(400 * 1024, 'z'))));
        ASSERT_TRUE(server->deliver(plainMail("desk@localhost", "0722000111,Small one")));
        ASSERT_TRUE(pollOnce(account));
        scan();
        EXPECT_EQ(eventsOf("ID0650"), 1);
        EXPECT_EQ(server->mailCount(), 1);
        ASSERT_EQ(int(rows().size()), before + 1);
        EXPECT_EQ(rows().constLast().c8, QStringLiteral("Small one"));
    }
}

TEST_F(MailGatewayTest, LoginAndCertificateFailuresAreConnectionEventsAndTouchNothing) {
    ASSERT_TRUE(server->deliver(plainMail("desk@localhost", "0722000111,Waiting")));
    IncomingAccount wrongPassword = server->account(true);
    wrongPassword.password = QStringLiteral("not-it");
    IncomingAccount untrusted = server->account(false);
    untrusted.extraCaFile.clear();  // the throwaway authority is not trusted
    // A host that would smuggle another address or login into the request.
    IncomingAccount smuggling = server->account(true);
    // Put into a URL as it stands, this host would bring its own port, folder and message number,
    // and the "#" would turn whatever is appended into a fragment.
    smuggling.host =
        QStringLiteral("localhost:") + smuggling.port + QStringLiteral("/INBOX;UID=1#");
    for (const IncomingAccount& a : {wrongPassword, untrusted, smuggling}) {
        events.clear();
        ASSERT_TRUE(pollOnce(a));
        EXPECT_EQ(eventsOf("ID0199"), 1) << events.lines().join(QLatin1Char('\n')).toStdString();
        // Together with the check above, this says that the connection event is the sole one.
        EXPECT_EQ(events.lines().size(), 1);
    }
    // The event reads: text, two blanks, date and time, two blanks.
    EXPECT_TRUE(events.lines().constLast().endsWith(QStringLiteral("  ")));
    // The events are cleared in each round, so this line comes from the last account, the one with
    // the odd host name.
    EXPECT_TRUE(events.lines().constLast().contains(texts.text(QStringLiteral("ID0062"))));
    EXPECT_EQ(server->mailCount(), 1);
    EXPECT_TRUE(mail.isEmpty());
}

// Accepts connections and never says a word: a mail server that hangs.
struct SilentServer {
    QTcpServer server;
    // Taking the connections keeps them open and unanswered, and a filled list tells a test that
    // the client has arrived. The sockets belong to server.
    QList<QTcpSocket*> held;
    SilentServer() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection,
                         [this] { held << server.nextPendingConnection(); });
    }
    bool listening() const { return server.isListening(); }
    quint16 port() const { return server.serverPort(); }
};

// A server that accepts the connection and then says nothing: the poll gives
// up after the read time-out, and the event loop turns all the while.
TEST_F(MailGatewayTest, ASilentServerEndsThePollWithoutHoldingTheEventLoop) {
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    IncomingAccount a = server->account(true);
    a.port = QString::number(silent.port());
    // Short enough for the test, yet long enough for about 40 ticks of the 50 ms timer below. A
    // blocked loop would give hardly any, because a timer does not make up for missed ticks.
    a.readTimeoutMs = 2000;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    ASSERT_TRUE(pollOnce(a));
    EXPECT_EQ(eventsOf("ID0199"), 1);
    EXPECT_GT(ticks, 10);  // the loop ran while the transfer waited
    // Proves that the poll did connect, so the event comes from the silence and not from a refused
    // connection.
    EXPECT_FALSE(silent.held.isEmpty());
}

// A closing program cuts a transfer short: with a read time-out of an hour,
// waiting for it would hold the close (and this test) for that hour.
TEST_F(MailGatewayTest, AbandoningAPollCutsTheTransferShortInsteadOfWaitingForTheServer) {
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    IncomingAccount a = server->account(true);
    a.port = QString::number(silent.port());
    a.readTimeoutMs = 3600 * 1000;
    bool ended = false;
    // Started directly, since pollOnce() would wait for an end that must not come.
    poll.start(a, [&] { ended = true; });
    // Waits until the server holds the connection, so that the poll is abandoned in the middle of
    // a transfer and not before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !silent.held.isEmpty(); }, 10000));
    poll.abandon();
    EXPECT_FALSE(poll.running());
    // Gives a callback that might still be queued the chance to run, or the check below would
    // prove little.
    QTest::qWait(50);
    EXPECT_FALSE(ended);  // an abandoned poll tells nobody it ended
}

TEST_F(MailGatewayTest, LargeAndBrokenMailsCostNothingToTheMailsAroundThem) {
    mode.storeOthers = true;
    // 20 MB of text in base64: read whole and stored, not a submission.
    QByteArray big(20 * 1024 * 1024, 'x');
    ASSERT_TRUE(server->deliver(
        plainMail("big@localhost", big.toBase64(QByteArray::Base64Encoding),
                  "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n")));
    // A boundary that never comes, a part header that is garbage.
    ASSERT_TRUE(server->deliver(
        "From: <broken@localhost>\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; "
        "boundary=\"never\"\r\n\r\n--nope\r\n\x01\x02garbage\r\n\r\nleft alone"));
    ASSERT_TRUE(server->deliver("\xff\xfe\x01 not a mail at all"));
    ASSERT_TRUE(server->deliver(plainMail("desk@localhost", "0722000111,After the big ones")));
    ASSERT_TRUE(pollOnce(server->account(true)));
    scan();
    const auto all = rows();
    // The two broken mails may or may not leave rows, so just the first and the last row are
    // checked.
    ASSERT_GE(all.size(), 2);
    EXPECT_EQ(all[0].c3, QStringLiteral("big@localhost"));
    // The size of the decoded text, so neither the encoding nor a cut-off tail is left in the row.
    EXPECT_EQ(all[0].c8.size(), big.size());
    EXPECT_EQ(all.constLast().c7n, state::SmsQueued);
    EXPECT_EQ(all.constLast().c8, QStringLiteral("After the big ones"));
    EXPECT_EQ(server->mailCount(), 0);
    EXPECT_TRUE(events.lines().isEmpty()) << events.lines().join(QLatin1Char('\n')).toStdString();
}

// The whole gateway: its mail timer polls the account from the settings
// only while processing runs, and is armed again when the pass has ended.
TEST_F(MailGatewayTest, TheGatewayPollsOnItsMailTimerWhileProcessingRuns) {
    const IncomingAccount a = server->account(true);
    {
        ParamStore params(QString::fromLatin1(MainDatabase::kConnection));
        // These settings are written before the gateway is built, so they are in the database when
        // it starts.
        for (const char* key : {"MessageMail", "MessageMail10", "MessageMail11", "MessageMail13"})
            ASSERT_TRUE(params.SetParam_Boolean(QLatin1String(key), true));
        ASSERT_TRUE(params.SetParam_Boolean(QStringLiteral("Authentification"), false));
        ASSERT_TRUE(params.SetParam_String(QStringLiteral("MessageMail1"), a.user));
        ASSERT_TRUE(params.SetParam_String(settings::kMailPassword, a.password));
        ASSERT_TRUE(params.SetParam_String(QStringLiteral("MessageMail3"), a.host));
        ASSERT_TRUE(params.SetParam_String(QStringLiteral("MessageMail5"), a.port));
        ASSERT_TRUE(params.SetParam_String(settings::kMailCaFile, a.extraCaFile));
        // Seconds: the timer is expected to run at 10000 ms after a pass.
        ASSERT_TRUE(params.SetParam_Integer(QStringLiteral("Check Mail"), 10));
    }
    Gateway gateway(home.paths, home.db);
    gateway.start();
    ASSERT_TRUE(server->deliver(plainMail("desk@localhost", "0722000111,Through the gateway")));
    QTimer& timer6 = gateway.timers().Timer6;

    gateway.setProcessing(false);
    // Replaces the normal interval by 10 ms, so the timer comes due many times within the half
    // second below and still nothing is fetched.
    timer6.start(10);
    QTest::qWait(500);
    EXPECT_EQ(server->mailCount(), 1);
    EXPECT_TRUE(timer6.isActive());

    // Throughout the poll its timer is off: a slow server never brings a second poll.
    int sampledWhilePolling = 0, activeWhilePolling = 0;
    QTimer sampler;
    // Looks at the timer only while the poll is running, since it is allowed to be active before
    // and after.
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!gateway.mailPoll().running()) return;
        ++sampledWhilePolling;
        activeWhilePolling += timer6.isActive() ? 1 : 0;
    });
    sampler.start(1);
    gateway.setProcessing(true);
    timer6.start(10);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Waits for both signs, the empty mailbox and the row. No scan() is called here, so
            // the gateway has to do that step itself.
            return server->mailCount() == 0 &&
                   store.select(QStringLiteral("WHERE C7N = 1")).size() == 1;
        },
        20000));
    sampler.stop();
    // Without at least one sample, the zero below would hold even if nothing had been observed.
    EXPECT_GT(sampledWhilePolling, 0);
    EXPECT_EQ(activeWhilePolling, 0);
    EXPECT_EQ(store.select({})[0].c8, QStringLiteral("Through the gateway"));
    // The mailbox can be empty before the pass has ended, so the timer may need a moment to come
    // back on.
    ASSERT_TRUE(QTest::qWaitFor([&] { return timer6.isActive(); }, 5000));
    // Back to the interval from the settings, not the 10 ms that the test set.
    EXPECT_EQ(timer6.interval(), 10000);
    gateway.FormClose({});
}

}  // namespace
