/*
 * Queues messages to contacts and reads the resulting rows back from the message table, for single
 * recipients, whole groups and the commands of the contacts window. A plan names the members and
 * how each one's text is made, the sender turns it into a group send that works in batches on the
 * event loop, and the tests wait for its finished signal before they look. Failures are provoked
 * with database triggers, refused commits and a killed child process, and what counts each time is
 * that a member is queued whole or not at all.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <csignal>

#include <QEventLoop>

#include "CommitRefusal.h"
#include "StoreRig.h"
#include "contacts/ContactSendCommands.h"
#include "contacts/ContactSender.h"
#include "contacts/ContactStore.h"
#include "contacts/MessageTemplate.h"

namespace {

// The members are built in the order they are declared, and the sender is constructed from the
// contact store, so contacts has to stay above it. Contacts and messages share one connection,
// which is why a transaction opened through the message store also covers the contacts added in
// the tests below.
struct ContactSenderTest : StoreRig {
    ContactStore contacts{home.db.db()};
    ContactSender sender{contacts, store, texts, translator, events};
    int wakes = 0;

    void SetUp() override {
        loadTexts();
        ASSERT_TRUE(contacts.StartApp());
        // Counting the calls instead of running a real send loop lets a test see that a send of
        // several rows asks for the wake once.
        sender.wakeSendLoops = [this] { ++wakes; };
    }
    void addContact(const QString& phone, const QString& name, const QString& category,
                    const QString& address = {}) {
        Contact c;
        c.phone = phone;
        c.name = name;
        c.address = address;
        c.category = category;
        ASSERT_TRUE(contacts.insert(c, keys));
    }
    // Gives the members as ready contacts; a test that wants them read during the send fills
    // memberKeys and store instead. Mail is left unset, so a test that expects e-mail has to
    // switch it on.
    SendPlan plan(const QList<Contact>& members, const QString& sm) {
        SendPlan p;
        p.members = members;
        // The template is captured by value because the plan is moved into the send and compose
        // runs from the event loop, after the parameter here is gone.
        p.compose = [sm](const Contact& c) {
            return message_template::forContact(sm, c, QStringLiteral("\r\rOp."));
        };
        p.smsUser = p.mailUser = QStringLiteral("Operator");
        return p;
    }
    // Runs a send to its end on the event loop.
    GroupSend::Result runToEnd(
        SendPlan p, std::function<bool()> keepGoing = [] { return true; }) {
        GroupSend* send = sender.prepare(std::move(p), std::move(keepGoing));
        // The spy has to exist before start, since a short send may finish inside that call. For
        // the same reason the wait below happens only when no signal was seen yet: waiting for one
        // that has already come would run into the timeout.
        QSignalSpy ended(send, &GroupSend::finished);
        send->start();
        if (ended.isEmpty()) {
            EXPECT_TRUE(ended.wait(60000));
        }
        return send->result();
    }
    QList<MessageRow> rows() { return store.select(QStringLiteral("ORDER BY rowid")); }
};

TEST_F(ContactSenderTest, AGroupIsItsCategoryInAnyCaseAndEachMemberGetsItsOwnText) {
    addContact(QStringLiteral("0722000002"), QStringLiteral("Bob"), QStringLiteral("DRIVERS"),
               QStringLiteral("bob@example.org"));
    addContact(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("Drivers"));
    addContact(QStringLiteral("0722 000003"), QStringLiteral("Bad phone"),
               QStringLiteral("drivers"));
    addContact(QStringLiteral("0722000004"), QStringLiteral("Other"), QStringLiteral("Office"));

    // The group is asked for in a fourth spelling, so a match can't come from equal case. Of the
    // four contacts only the one in Office falls outside it.
    SendPlan p = plan(contacts.select(ContactQuery::group(QStringLiteral("dRiVeRs"))),
                      QStringLiteral("Hi [N]"));
    p.mail = true;
    const GroupSend::Result r = runToEnd(std::move(p));

    // A member counts as done once it has been dealt with, even if nothing was queued for it: Ana
    // gives one row, Bob two, the contact with the blank in its phone none, which makes three
    // members and, by coincidence, three rows.
    EXPECT_EQ(r.membersDone, 3);
    EXPECT_FALSE(r.stopped || r.failed);
    const QList<MessageRow> queued = rows();
    // In phone order; e-mail before SMS; the blank inside a phone skips it.
    ASSERT_EQ(queued.size(), 3);
    EXPECT_EQ(queued[0].c3, QStringLiteral("0722000001"));
    EXPECT_EQ(queued[0].c8, QStringLiteral("Hi Ana\r\rOp."));
    EXPECT_EQ(queued[0].c7n, state::SmsQueued);
    EXPECT_EQ(queued[0].c7, texts.text(QStringLiteral("ID0061")));
    EXPECT_EQ(queued[1].c3, QStringLiteral("bob@example.org"));
    EXPECT_EQ(queued[1].c7n, state::MailQueued);
    EXPECT_EQ(queued[1].c4, QStringLiteral("Bob"));
    EXPECT_EQ(queued[2].c3, QStringLiteral("0722000002"));
    for (const MessageRow& row : queued) {
        EXPECT_EQ(row.c6, QStringLiteral("Operator"));
        EXPECT_EQ(row.c9, 0);
        EXPECT_EQ(row.c12, 0);
        EXPECT_TRUE(row.c5.isEmpty() && row.c10.isEmpty() && row.c11.isEmpty());
    }
    // Three rows were queued, yet the loops are woken once for the send and not once per row.
    EXPECT_EQ(wakes, 1);
}

TEST_F(ContactSenderTest, LongTextsAreSplitIntoNumberedPartsAndStopAtTenUnlessScheduled) {
    addContact(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("G"));
    const QList<Contact> ana = contacts.select(ContactQuery::all());
    const QString part = texts.text(QStringLiteral("ID0189"));

    // 161 plain characters: two parts, the first numbered.
    SendPlan two = plan(ana, QString(161, QLatin1Char('a')));
    // Replaces the compose made by plan, which would append the signature and push the text past
    // the 161 characters this case is about.
    two.compose = [](const Contact&) { return QString(161, QLatin1Char('a')); };
    runToEnd(std::move(two));
    QList<MessageRow> queued = rows();
    ASSERT_EQ(queued.size(), 2);
    EXPECT_TRUE(queued[0].c8.startsWith(part + QStringLiteral(" 1\r")))
        << queued[0].c8.left(20).toStdString();
    // The limit covers the label as well: the part's name, its number and the line break are taken
    // out of the 160 characters, so the first part carries less than 160 of the text and the rest
    // moves to the second.
    EXPECT_EQ(queued[0].c8.size(), 160);
    EXPECT_TRUE(queued[1].c8.startsWith(part + QStringLiteral(" 2\r")));
    EXPECT_TRUE(events.lines().isEmpty());

    // A text of 2000 characters needs more than ten parts.
    for (const bool scheduled : {false, true}) {
        store.db().exec(QStringLiteral("DELETE FROM Messages"));
        SendPlan many = plan(ana, {});
        many.compose = [](const Contact&) { return QString(2000, QLatin1Char('b')); };
        // The stop is a property of the plan. With it the 2000 characters end after ten parts and
        // the remainder is dropped; without it the same text takes fourteen.
        many.tenPartStop = !scheduled;
        runToEnd(std::move(many));
        EXPECT_EQ(rows().size(), scheduled ? 14 : 10);
        // The event list is not cleared between the rounds, so one line after the second round
        // means that the first reported its cut and the uncut text added nothing.
        EXPECT_EQ(events.lines().size(), 1) << "only the cut text is reported";
    }
}

TEST_F(ContactSenderTest, AStopTakesEffectAfterTheCurrentMemberAndSaysHowFarItGot) {
    for (int i = 0; i < 6; ++i)
        addContact(QStringLiteral("072200000%1").arg(i), QStringLiteral("C%1").arg(i),
                   QStringLiteral("G"));
    int asked = 0;
    // The condition is asked before each member. It answers yes for calls one to three and no for
    // the fourth, so the members ending in 0, 1 and 2 are queued and the other three are not
    // touched.
    const GroupSend::Result r = runToEnd(
        plan(contacts.select(ContactQuery::group(QStringLiteral("g"))), QStringLiteral("x")),
        [&] { return ++asked <= 3; });
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.membersDone, 3);
    ASSERT_EQ(rows().size(), 3);
    EXPECT_EQ(rows().last().c3, QStringLiteral("0722000002"));
    ASSERT_EQ(events.lines().size(), 1);
    EXPECT_TRUE(events.lines()[0].contains(QStringLiteral("3/6")))
        << events.lines()[0].toStdString();
}

TEST_F(ContactSenderTest, AMemberWhoseRowIsRefusedIsTakenBackWholeAndTheSendEnds) {
    for (int i = 1; i <= 3; ++i)
        addContact(QStringLiteral("072200000%1").arg(i), QStringLiteral("C%1").arg(i),
                   QStringLiteral("G"));
    // The disk "fills" at the second part of the second member's text.
    QSqlQuery q(store.db());
    // Concatenation binds tighter than LIKE, so the pattern is a blank, a 2 and a carriage return
    // somewhere in the text, which is the label of a second part. ABORT undoes only the refused
    // insert and leaves the transaction open, so the second member's first part, already written,
    // disappears only if the send takes it back itself.
    ASSERT_TRUE(q.exec(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON Messages WHEN NEW.C3 = '0722000002' AND "
        "NEW.C8 LIKE '% 2' || char(13) || '%' BEGIN SELECT RAISE(ABORT, 'full'); END")));
    SendPlan p = plan(contacts.select(ContactQuery::all()), {});
    // 300 characters make two parts per member, which is needed for a refusal that falls between
    // the parts of one member.
    p.compose = [](const Contact&) { return QString(300, QLatin1Char('z')); };
    const GroupSend::Result r = runToEnd(std::move(p));

    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.membersDone, 1);
    const QList<MessageRow> queued = rows();
    ASSERT_EQ(queued.size(), 2) << "the first member's two parts, none of the second's";
    EXPECT_EQ(queued[0].c3, QStringLiteral("0722000001"));
    EXPECT_EQ(queued[1].c3, QStringLiteral("0722000001"));
    ASSERT_EQ(events.lines().size(), 1);
    EXPECT_TRUE(events.lines()[0].contains(QStringLiteral("1/3")));
}

// A send killed in the middle of a batch, as a power cut or a kill -9 would
// stop the program: the batches committed before it stay, with every part of
// every member, and nothing of the batch it was in.
TEST_F(ContactSenderTest, ASendKilledMidBatchLeavesWholeMembersInPhoneOrder) {
    // The fast style forks without starting the test program again, so the child finds the
    // contacts, texts and paths that were prepared here.
    GTEST_FLAG_SET(death_test_style, "fast");
    store.db().transaction();
    for (int i = 0; i < 400; ++i)
        addContact(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("N"),
                   QStringLiteral("G"));
    // The child reads the contacts over a connection of its own, so they must be committed before
    // the fork.
    store.db().commit();
    // An SQLite connection must not be carried across a fork, so the child opens the database file
    // anew. Its exits with 0 and 1 do not count as being killed by the signal: a send that reaches
    // its end or a database that can't be opened both fail the test.
    EXPECT_EXIT(
        {
            MainDatabase db;
            if (!db.open(home.paths.databaseFile(), QStringLiteral("child")).ok) std::_Exit(1);
            MessageStore childStore(db.db(), keys, remotes);
            ContactStore childContacts(db.db());
            ContactSender childSender(childContacts, childStore, texts, translator, events);
            SendPlan p;
            p.memberKeys = childContacts.keys(ContactQuery::all());
            p.store = &childContacts;
            // The kill comes as the 300th member's text is made, in the middle
            // of a batch whose earlier members are written but not committed.
            p.compose = [composed = 0](const Contact&) mutable {
                // The counter lives inside the lambda, which is why it is mutable. SIGKILL can't
                // be caught, so no destructor, rollback or commit runs after it.
                if (++composed == 300) ::kill(::getpid(), SIGKILL);
                // 400 characters need three parts, the number the checks after the kill divide by.
                return QString(400, QLatin1Char('k'));
            };
            GroupSend* send = childSender.prepare(std::move(p), [] { return true; });
            QEventLoop loop;
            QObject::connect(send, &GroupSend::finished, &loop, &QEventLoop::quit);
            send->start();
            loop.exec();
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGKILL), "");

    const QList<MessageRow> queued = rows();
    ASSERT_FALSE(queued.isEmpty()) << "batches before the kill were committed";
    ASSERT_EQ(queued.size() % 3, 0) << "every member has all three parts";
    const int members = int(queued.size()) / 3;
    // The 300th member was still being composed when the kill came, so at most 299 can have been
    // committed; how many exactly depends on where the last batch ended.
    EXPECT_LE(members, 299);
    // Three rows in a row belong to one member: rows 0 to 2 to 0700000000, rows 3 to 5 to
    // 0700000001. A gap or a swapped part would shift the phones from there on.
    for (int i = 0; i < int(queued.size()); ++i)
        EXPECT_EQ(queued[i].c3, QStringLiteral("07%1").arg(i / 3, 8, 10, QLatin1Char('0')));
}

TEST_F(ContactSenderTest, AManyMemberSendLetsTheEventLoopRunBetweenBatches) {
    store.db().transaction();
    for (int i = 0; i < 1000; ++i)
        addContact(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("N"),
                   QStringLiteral("G"));
    store.db().commit();
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
    // With an interval of 0 the timer fires whenever the event loop gets a turn, so it counts only
    // if the send gives control back.
    beat.start(0);
    // Members stay empty here. The keys and the store make the send read each contact when its
    // turn comes, which is how it can notice one deleted in the meantime.
    SendPlan p = plan({}, QStringLiteral("hi [T]"));
    p.memberKeys = contacts.keys(ContactQuery::all());
    p.store = &contacts;
    GroupSend* send = sender.prepare(std::move(p), [] { return true; });
    QSignalSpy progress(send, &GroupSend::progress);
    QSignalSpy ended(send, &GroupSend::finished);
    // A contact near the end is deleted while the send goes on.
    QObject::connect(send, &GroupSend::progress, [&] {
        // The spy was connected to the signal before this lambda and is served first, so its size
        // is already 1 at the first report. The contact goes away once, after the first batch and
        // well before its own turn.
        if (progress.size() == 1)
            QSqlQuery(store.db())
                .exec(QStringLiteral("DELETE FROM Customers WHERE C0 = '0700000990'"));
    });
    send->start();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_GT(progress.size(), 1) << "queued in more than one batch";
    EXPECT_GT(beats, 0) << "other work ran while the send went on";
    // Progress counts members dealt with, including the deleted one, so it reaches 1000 while only
    // 999 rows are queued.
    EXPECT_EQ(progress.last().at(0).toInt(), 1000);
    const QList<MessageRow> queued = rows();
    ASSERT_EQ(queued.size(), 999) << "the deleted contact is passed over";
    EXPECT_EQ(queued[500].c8, QStringLiteral("hi 0700000500\r\rOp."));
}

// A batch whose commit fails is taken back whole and told, for a group as
// for a job's single recipient, and the shared connection is left usable.
TEST_F(ContactSenderTest, ABatchThatCannotBeCommittedIsTakenBackAndTold) {
    for (int i = 1; i <= 3; ++i)
        addContact(QStringLiteral("072200000%1").arg(i), QStringLiteral("C%1").arg(i),
                   QStringLiteral("G"));
    QSqlDatabase& db = store.db();
    refuseCommitsWhen(db, QStringLiteral("Messages"), QStringLiteral("NEW.C3 = '0722000002'"));
    // G is a category with three members. No category is called 0722000002, so the job takes it as
    // a recipient, and both paths meet the same refused commit.
    for (const char* destination : {"G", "0722000002"}) {
        SCOPED_TRACE(destination);
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("DELETE FROM Messages")));
        events.clear();
        const int members =
            sender.Trimitemesaje(QString::fromUtf8(destination), QStringLiteral("x"), false, true,
                                 QStringLiteral("Job"), QStringLiteral("Operator"));
        // Trimitemesaje returns the number of members and not the outcome; rows and events are
        // final only when no send is running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sender.running() == 0; }, 10000));
        // Only a batch committed before the refused one stays: the first
        // member at most, since the second is in the refused batch.
        QStringList queued;
        for (const MessageRow& r : rows()) queued << r.c3;
        EXPECT_TRUE(queued.isEmpty() || queued == QStringList{"0722000001"})
            << queued.join(' ').toStdString();
        const QStringList told = events.lines().filter(texts.text(QStringLiteral("ID0525")));
        ASSERT_EQ(told.size(), 1) << events.lines().join('\n').toStdString();
        // The text x fits one part, so the rows kept equal the members done. The group reports 0/3
        // or 1/3, depending on whether the first member's batch was committed before, and the
        // single recipient 0/1.
        EXPECT_TRUE(told.first().contains(QStringLiteral("%1/%2").arg(queued.size()).arg(members)))
            << told.first().toStdString();
        expectConnectionUsable(db);
    }
}

TEST_F(ContactSenderTest, AScheduledJobFillsEachMemberOrSendsToARecipientItNames) {
    addContact(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("Night"),
               QStringLiteral("ana@example.org"));
    const QString jobUser = texts.text(QStringLiteral("ID0359"));
    const struct {
        const char* destination;
        bool mail, sms;
        int members;
        QStringList recipients;
        const char* text;
    } cases[] = {
        {"NIGHT", true, true, 1, {"ana@example.org", "0722000001"}, "Hi Ana"},
        {"Night", false, true, 1, {"0722000001"}, "Hi Ana"},
        {"0799000000", true, true, 1, {"0799000000"}, "Hi [N]"},
        {"boss@example.org", true, true, 1, {"boss@example.org"}, "Hi [N]"},
        {"Nobody's group; DROP TABLE Customers", true, true, 0, {}, ""},
    };
    // A destination that names a category has its placeholders filled from the contact, while a
    // bare number or address has no contact behind it and keeps [N] as typed. The TAB and line
    // break at the end of the template are gone in every queued text.
    for (const auto& c : cases) {
        store.db().exec(QStringLiteral("DELETE FROM Messages"));
        EXPECT_EQ(
            sender.Trimitemesaje(QString::fromUtf8(c.destination), QStringLiteral("Hi [N]\t\n"),
                                 c.mail, c.sms, jobUser, QStringLiteral("Operator")),
            c.members);
        QCoreApplication::processEvents();
        QStringList got;
        for (const MessageRow& row : rows()) {
            got << row.c3;
            EXPECT_EQ(row.c8, QString::fromUtf8(c.text));
            // The two kinds of row carry different users: the job's name goes on the SMS and the
            // operator's on the e-mail.
            EXPECT_EQ(row.c6, row.c7n == state::SmsQueued ? jobUser : QStringLiteral("Operator"));
        }
        EXPECT_EQ(got, c.recipients) << c.destination;
    }
    EXPECT_EQ(contacts.count(), 1);
}

}  // namespace

namespace {

using Command = ContactSendCommands::Command;

// The contacts window's send commands over a list of three contacts whose
// current one is the first: what each queues, asks and refuses.
struct ContactSendCommandsTest : ContactSenderTest {
    // Handed to the commands together with contacts and sender, so it must be declared before
    // them. It has to be false again once a command has ended.
    bool bulk = false;
    ContactSendCommands commands{contacts, sender, bulk};
    QStringList asked, errors;
    // Read through templateText when a command runs, so a test can change it between two runs.
    QString sm = QStringLiteral("Hi [N]");

    void SetUp() override {
        ContactSenderTest::SetUp();
        addContact(QStringLiteral("+40722000001"), QStringLiteral("Ana"), QStringLiteral("G"),
                   QStringLiteral("ana@example.org"));
        addContact(QStringLiteral("0722000002"), QStringLiteral("Bob"), QStringLiteral("G"));
        addContact(QStringLiteral("0722000003"), QStringLiteral("Cid"), QStringLiteral("H"),
                   QStringLiteral("cid@example.org"));
        commands.templateText = [this] { return sm; };
        // In phone order the plus sign sorts before the digits, so the current contact is Ana,
        // whose number fails the phone check.
        commands.currentContact = [this] { return contacts.select(ContactQuery::all()).first(); };
        commands.listQuery = [] { return ContactQuery::all(); };
        commands.confirm = [this](const QString& id) {
            asked << id;
            return true;
        };
        commands.showError = [this](const QString& id) { errors << id; };
        commands.identity.displayName = [] { return QStringLiteral("Op"); };
    }
    // Hides the base's function of the same name. The table is emptied first so that the rows
    // belong to this command alone, and the wait is skipped when the command ended at once, for
    // example because it had nothing to send.
    QStringList runToEnd(Command c) {
        store.db().exec(QStringLiteral("DELETE FROM Messages"));
        QSignalSpy ended(&commands, &ContactSendCommands::finished);
        commands.run(c);
        if (commands.sending()) {
            EXPECT_TRUE(ended.wait(10000));
        }
        QStringList got;
        for (const MessageRow& r : rows()) got << r.c3;
        return got;
    }
};

TEST_F(ContactSendCommandsTest, EachCommandQueuesForItsContactsWhatPassesItsChecks) {
    const struct {
        Command command;
        const char* confirmation;
        QStringList recipients;
    } cases[] = {
        // The current contact's phone has a "+": only the button sends to it unchecked.
        {Command::Sms, "ID0228", {}},
        {Command::SmsButton, "ID0228", {"+40722000001"}},
        {Command::SmsToAll, "ID0229", {"0722000002", "0722000003"}},
        {Command::Mail, "ID0228", {"ana@example.org"}},
        {Command::MailToAll, "ID0228", {"ana@example.org", "cid@example.org"}},
        {Command::Both, "ID0228", {"ana@example.org"}},
        {Command::BothToAll,
         "ID0229",
         {"ana@example.org", "0722000002", "cid@example.org", "0722000003"}},
    };
    // Ana has an address but a refused phone, Bob a phone only, Cid both. Both to all therefore
    // gives one row for Ana, one for Bob and two for Cid, with the e-mail first.
    for (const auto& c : cases) {
        asked.clear();
        EXPECT_EQ(runToEnd(c.command), c.recipients) << int(c.command);
        // Exactly one question per command, even when nothing is queued afterwards.
        EXPECT_EQ(asked, QStringList{QLatin1String(c.confirmation)});
        EXPECT_FALSE(bulk);
    }
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(ContactSendCommandsTest, ABlankTemplateIsAnErrorExceptForTheContextMenuSms) {
    const struct {
        const char* sm;
        Command command;
        QStringList errors;
    } cases[] = {
        {"   ", Command::Sms, {}},
        {"   ", Command::SmsButton, {"ID0126"}},
        {"   ", Command::BothToAll, {"ID0126"}},
        // Only TABs and line breaks after trimming: nothing, and no error.
        {" \t\r\n.", Command::SmsToAll, {}},
        {"\t\r\n", Command::Mail, {"ID0126"}},
    };
    for (const auto& c : cases) {
        errors.clear();
        sm = QString::fromUtf8(c.sm);
        const QStringList got = runToEnd(c.command);
        // The full stop marks the one template with something left to send, so it decides which
        // way the result is checked.
        if (QString::fromUtf8(c.sm).contains(QLatin1Char('.')))
            EXPECT_FALSE(got.isEmpty()) << "a full stop is something to send";
        else
            EXPECT_TRUE(got.isEmpty()) << c.sm;
        EXPECT_EQ(errors, c.errors) << c.sm;
    }
    commands.confirm = [](const QString&) { return false; };
    sm = QStringLiteral("Hi");
    EXPECT_TRUE(runToEnd(Command::BothToAll).isEmpty()) << "a declined confirmation sends nothing";
}

}  // namespace
