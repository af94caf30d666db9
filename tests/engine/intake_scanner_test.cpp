#include <gtest/gtest.h>

#include <QTest>

#include "CommitRefusal.h"
#include "IntakeRig.h"
#include "RecordingBroadcaster.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "core/EventLog.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeHealth.h"
#include "intake/IntakeScanner.h"
#include "intake/SubmissionText.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"
#include "users/UserStore.h"

namespace {

struct IntakeScannerTest : IntakeRig {
    explicit IntakeScannerTest(const QString& under = {}) : IntakeRig(under) {}
    int wakes = 0;

    void SetUp() override {
        loadTexts();
        settings.countryPrefix = QStringLiteral("0040");
        converter.wakeSendLoops = [this] { ++wakes; };
        ASSERT_TRUE(users.addUser({QStringLiteral("ana"),
                                   {},
                                   QStringLiteral("User"),
                                   QStringLiteral("Ana Pop"),
                                   {},
                                   false,
                                   {}},
                                  QStringLiteral("pw")));
    }
    QList<MessageRow> rows() { return store.select(QStringLiteral("ORDER BY CNP")); }
    // Password checks end on worker threads; their answers come through the event loop.
    void runUntilQuiet() {
        for (int i = 0; i < 1000 && scanner.Timer4Timer(settings); ++i) QTest::qWait(5);
    }
};

const QString kTagged = QStringLiteral(
    "<SMSBEGIN:+40722000111\r\nUSER:ana\r\nPASSWORD:pw\r\nMESSAGE:Ambulance to sector "
    "3\r\nSMSEND>\r\n");

TEST_F(IntakeScannerTest, ATaggedSubmissionInChunksBecomesOneQueuedRow) {
    // Chunks that split lines in the middle, and a scanner run between them.
    network.append(kTagged.left(7));
    scanner.Timer4Timer(settings);
    network.append(kTagged.mid(7, 30));
    scanner.Timer4Timer(settings);
    network.append(kTagged.mid(37));
    runUntilQuiet();
    const auto all = rows();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].c3, QStringLiteral("0722000111"));
    EXPECT_EQ(all[0].c7n, state::SmsQueued);
    EXPECT_EQ(all[0].c6, QStringLiteral("Ana Pop"));
    EXPECT_EQ(all[0].c8, QStringLiteral("Ambulance to sector 3\r\rAna Pop."));
    EXPECT_EQ(all[0].c7, texts.text(QStringLiteral("ID0061")));
    EXPECT_GE(wakes, 1);
    EXPECT_EQ(remotes.rows.size(), 1);  // the row was announced
}

TEST_F(IntakeScannerTest, TwoSubmissionsInOneChunkAreBothTakenByOneRunAndSurroundingTextIsHandled) {
    settings.authentication = false;  // no password check to spend the run's time budget on
    network.append(QStringLiteral("junk before") + kTagged + kTagged +
                   QStringLiteral("<SMSBEGIN:0733"));
    EXPECT_TRUE(scanner.Timer4Timer(settings));
    EXPECT_EQ(rows().size(), 2);
    // Text after the last end marker stays for the rest of its submission.
    EXPECT_TRUE(network.lines().contains(QStringLiteral("<SMSBEGIN:0733")));
    EXPECT_FALSE(scanner.Timer4Timer(settings));
    EXPECT_EQ(rows().size(), 2);
}

TEST_F(IntakeScannerTest, ACommaLineAheadOfATaggedSubmissionIsNotLost) {
    network.append(QStringLiteral("0733000222,ana,pw,first\r\n") + kTagged);
    runUntilQuiet();
    EXPECT_EQ(rows().size(), 2);
    // Also right behind another tagged submission, where the end marker's line
    // break leaves a blank line in front of it.
    network.append(kTagged + QStringLiteral("0733000222,ana,pw,between\r\n") + kTagged);
    runUntilQuiet();
    EXPECT_EQ(rows().size(), 5);
}

TEST_F(IntakeScannerTest, CommaFormsAndRefusedSenders) {
    network.append(QStringLiteral("0722000111,ana,pw,Hello, world|bye\r\n"));
    serial.append(QStringLiteral("0733000222,ana,wrong,Hi\r\n"));
    runUntilQuiet();
    auto all = rows();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].c8, QStringLiteral("Hello, world\rbye\r\rAna Pop."));
    EXPECT_EQ(all[1].c7n, state::SmsFailed);
    EXPECT_EQ(all[1].c5, texts.text(QStringLiteral("ID0055")));
    EXPECT_TRUE(all[1].c6.isEmpty());

    // A refused sender's long text keeps only its start: refusals cannot fill the disk.
    const QString flood = QString(5000, QLatin1Char('x'));
    network.append(QStringLiteral("0733000222,ana,wrong,") + flood + QStringLiteral("\r\n"));
    runUntilQuiet();
    all = rows();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[2].c8, flood.left(SubmissionConverter::kRefusedTextKept));
    store.remove(all[2].cnp);

    settings.authentication = false;
    files.append(QStringLiteral("0744000333,Hi, there\r\n"));
    runUntilQuiet();
    all = rows();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[2].c8, QStringLiteral("Hi, there"));
    EXPECT_TRUE(all[2].c6.isEmpty());
}

TEST_F(IntakeScannerTest, MailDestinationsAndLongTexts) {
    settings.authentication = false;
    network.append(QStringLiteral("<SMSBEGIN:ops@example.test\r\nMESSAGE:") +
                   QString(2000, QLatin1Char('m')) + QStringLiteral("SMSEND>"));
    runUntilQuiet();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].c7n, state::MailQueued);
    EXPECT_EQ(rows()[0].c8.size(), 2000);

    network.append(QStringLiteral("<SMSBEGIN:0722\r\nMESSAGE:") + QString(161, QLatin1Char('x')) +
                   QStringLiteral("SMSEND>"));
    runUntilQuiet();
    const auto parts =
        store.select(QStringLiteral("WHERE C7n = ? ORDER BY C8"), {state::SmsQueued});
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(
        parts[0].c8.startsWith(texts.text(QStringLiteral("ID0189")) + QStringLiteral(" 1\r")));
    EXPECT_TRUE(
        parts[1].c8.startsWith(texts.text(QStringLiteral("ID0189")) + QStringLiteral(" 2\r")));

    network.append(QStringLiteral("<SMSBEGIN:0722\r\nMESSAGE:") + QString(3000, QLatin1Char('y')) +
                   QStringLiteral("SMSEND>"));
    runUntilQuiet();
    EXPECT_EQ(rows().size(), 13);  // ten parts at most
    ASSERT_EQ(events.lines().size(), 1);
    EXPECT_TRUE(events.lines().first().startsWith(texts.text(QStringLiteral("ID0187"))));
}

// A wide text is split at the wide part size (70, or the second length
// setting), a plain one at the plain size.
TEST_F(IntakeScannerTest, AWideTextIsSplitAtTheWidePartSize) {
    settings.authentication = false;
    const struct {
        QString body;
        SmsLimits limits;
        int parts, partSize;
    } cases[] = {
        {QString(70, QChar(u'ţ')), {}, 1, 70},
        {QString(71, QChar(u'ţ')), {}, 2, 70},
        {QString(71, QLatin1Char('x')), {}, 1, 160},   // the same length, plain
        {QString(41, QChar(u'€')), {160, 40}, 2, 40},  // the second length setting
    };
    for (const auto& c : cases) {
        settings.limits = c.limits;
        network.append(QStringLiteral("<SMSBEGIN:0722000111\r\nMESSAGE:") + c.body +
                       QStringLiteral("SMSEND>\r\n"));
        runUntilQuiet();
        const QList<MessageRow> all = rows();
        EXPECT_EQ(all.size(), c.parts) << c.body.size();
        QString joined;
        for (const MessageRow& r : all) {
            EXPECT_LE(r.c8.size(), c.partSize);
            joined += r.c8.section(QLatin1Char('\r'), c.parts > 1 ? 1 : 0);
        }
        EXPECT_EQ(joined, c.body);
        for (const MessageRow& r : all) store.remove(r.cnp);
    }
}

// Unconditional mode lets raw text through to a phone without a sender; an
// address, or a phone while the mode is off, still needs one.
TEST_F(IntakeScannerTest, OnlyUnconditionalModeSkipsTheSenderCheckAndOnlyForPhones) {
    const struct {
        bool unconditional;
        const char* destination;
        int state;
    } cases[] = {
        {true, "0722000111", state::SmsQueued},
        {true, "desk@example.test", state::SmsFailed},
        {false, "0722000111", state::SmsFailed},
    };
    for (const auto& c : cases) {
        settings.unconditional = c.unconditional;
        network.append(QStringLiteral("<SMSBegin:%1\rMessage:raw textSMSEnd>\r\n")
                           .arg(QLatin1String(c.destination)));
        runUntilQuiet();
        const QList<MessageRow> all = rows();
        ASSERT_EQ(all.size(), 1) << c.destination;
        EXPECT_EQ(all[0].c7n, c.state) << c.destination << " " << c.unconditional;
        store.remove(all[0].cnp);
    }
}

// A submission begun and never ended does not swallow the next one, nor does
// its password end up in a text.
TEST_F(IntakeScannerTest, AnUnfinishedSubmissionIsDroppedNotMergedIntoTheNext) {
    QStringList notices;
    scanner.notice = [&](const QString& id) { notices << id; };
    // As a buffer saved by an earlier run may hold it.
    manual.append(QStringLiteral("<SMSBEGIN:0711000999\r\nUSER:old\r\nPASSWORD:old-pw\r\n") +
                  kTagged);
    runUntilQuiet();
    const QList<MessageRow> all = rows();
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(all[0].c3, QStringLiteral("0722000111"));
    EXPECT_EQ(all[0].c8, QStringLiteral("Ambulance to sector 3\r\rAna Pop."));
    EXPECT_EQ(notices, QStringList{QStringLiteral("ID0508")});

    const submission::Tagged t = submission::parseTagged(
        QStringLiteral("<SMSBEGIN:0722\r\nMESSAGE:one\r\nPASSWORD:secret\r\ntwo\r\nSMSEND>"));
    EXPECT_EQ(t.body, QStringLiteral("one\r\ntwo\r\n"));
}

// Password checks are rationed against floods; a submission whose sender
// could not be checked yet waits in its buffer instead of failing.
TEST_F(IntakeScannerTest, SubmissionsBeyondThePasswordCheckBudgetWaitAndAreNotFailed) {
    for (int i = 0; i < 4; ++i)
        network.append(QStringLiteral("0722000111,ana,wrong%1,attempt %1\r\n").arg(i));
    network.append(QStringLiteral("0722000111,ana,pw,the honest one\r\n"));
    scanner.Timer4Timer(settings);
    EXPECT_LT(rows().size(), 5);  // the budget ran out within the first run
    EXPECT_FALSE(network.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            scanner.Timer4Timer(settings);
            return rows().size() == 5;
        },
        20000));
    int refused = 0, queued = 0;
    for (const MessageRow& r : rows()) {
        refused += r.c7n == state::SmsFailed && r.c5 == texts.text(QStringLiteral("ID0055"));
        queued += r.c7n == state::SmsQueued && r.c8.startsWith(QLatin1String("the honest one"));
    }
    EXPECT_EQ(refused, 4);
    EXPECT_EQ(queued, 1);
}

// A new sender's password is checked beside the scanner, not in its run: the
// submissions of senders already known go on meanwhile, and each sender's
// submissions become rows in the order they came.
TEST_F(IntakeScannerTest, APasswordCheckRunsBesideTheScannerAndEachSenderKeepsItsOrder) {
    ASSERT_TRUE(users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("pw")));  // known
    ASSERT_TRUE(users.addUser(
        {QStringLiteral("ion"), {}, QStringLiteral("User"), QStringLiteral("Ion"), {}, false, {}},
        QStringLiteral("ion-pw")));
    const auto tagged = [](const char* user, const char* password, const char* text) {
        return submission::tagged(QStringLiteral("0722000111"), QLatin1String(user),
                                  QLatin1String(password), QLatin1String(text)) +
               QStringLiteral("\r\n");
    };
    network.append(tagged("ion", "ion-pw", "ion 1") +
                   QStringLiteral("0733000222,ana,pw,ana 1\r\n") +
                   QStringLiteral("0733000222,ion,ion-pw,ion 2\r\n") +
                   tagged("ana", "pw", "ana 2") + tagged("ion", "wrong", "ion 3"));
    const auto texts_ = [&] {  // in the order the rows were written
        QStringList out;
        for (const MessageRow& r : store.select(QStringLiteral("ORDER BY rowid")))
            out << r.c8.section(QLatin1Char('\r'), 0, 0);
        return out;
    };
    // A run keeps to its time budget, so on a busy machine Ana's second
    // submission may need another run; either way it must not wait for Ion's check.
    scanner.Timer4Timer(settings);
    for (int run = 0; run < 20 && texts_().size() < 2 && users.gate().running() == 1; ++run)
        scanner.Timer4Timer(settings);
    EXPECT_EQ(texts_(), QStringList({"ana 1", "ana 2"}));
    EXPECT_EQ(users.gate().running(), 1);
    EXPECT_FALSE(network.isEmpty());  // Ion's submissions wait in the buffer

    runUntilQuiet();
    EXPECT_EQ(texts_(), QStringList({"ana 1", "ana 2", "ion 1", "ion 2", "ion 3"}));
    EXPECT_EQ(store.select(QStringLiteral("ORDER BY rowid")).last().c7n, state::SmsFailed);
    EXPECT_EQ(users.gate().running(), 0);
    EXPECT_TRUE(network.text().trimmed().isEmpty());
}

TEST_F(IntakeScannerTest, TextLeftInABufferIsScannedAgainAfterARestart) {
    network.append(kTagged.left(40));  // saved with every chunk
    IntakeBuffer reloaded(QStringLiteral("BufferRetea"), home.db.db());
    ASSERT_TRUE(reloaded.load());
    EXPECT_EQ(reloaded.text(), network.text());
    reloaded.append(kTagged.mid(40));
    IntakeScanner after{{&reloaded, &serial, &mail, &files, &manual}, converter};
    for (int i = 0; i < 1000 && after.Timer4Timer(settings); ++i) QTest::qWait(5);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(IntakeScannerTest, GarbageIsClearedAndChunksBecomeTheRightLines) {
    QString flood;
    for (int i = 0; i < 10000; ++i) flood += QStringLiteral("garbage line %1\r\n").arg(i);
    serial.append(flood);
    scanner.Timer4Timer(settings);
    EXPECT_TRUE(serial.isEmpty());
    EXPECT_TRUE(rows().isEmpty());

    files.append(QStringLiteral("one\r\n"));
    files.append(QStringLiteral("two"));
    files.append(QStringLiteral("three"));
    EXPECT_EQ(files.lines(), QStringList({"one", "twothree"}));
}

// A run whose commit fails keeps its submission for the next run and leaves
// the connection with no transaction open.
TEST_F(IntakeScannerTest, ARunWhoseCommitFailsLeavesNoTransactionOpen) {
    QSqlDatabase& db = home.db.db();
    refuseCommitsWhen(db, QStringLiteral("Messages"), QStringLiteral("NEW.C3 = '0722000111'"));
    network.append(kTagged);
    scanner.Timer4Timer(settings);
    EXPECT_TRUE(rows().isEmpty());
    expectConnectionUsable(db);
    stopRefusingCommits(db, QStringLiteral("Messages"));
    runUntilQuiet();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].c3, QStringLiteral("0722000111"));
}

}  // namespace

// A disk that runs full loses no submission and converts none twice: text that
// could not be saved stays in memory, a submission whose rows could not be
// written stays in its buffer, and both become rows once space returns.
struct IntakeFullDiskTest : SmallDisk, IntakeScannerTest {
    IntakeFullDiskTest() : SmallDisk(8 * 1024 * 1024), IntakeScannerTest(SmallDisk::folder()) {}
    ModemEvents intakeEvents{translator, texts, events};
    IntakeHealth health{intakeEvents};
    QList<bool> told;

    void SetUp() override {
        if (!mounted()) GTEST_SKIP() << why().toStdString();
        IntakeScannerTest::SetUp();
        health.changed = [this](bool ok) { told << ok; };
        scanner.setHealth(&health);
        for (IntakeBuffer* b : {&network, &serial, &mail, &files, &manual}) b->setHealth(&health);
    }
    QString submission(int n) const {
        return n % 2 ? QStringLiteral("0722000%1,ana,pw,comma %1\r\n").arg(100 + n)
                     : QStringLiteral(
                           "<SMSBEGIN:0722000%1\r\nUSER:ana\r\nPASSWORD:pw\r\n"
                           "MESSAGE:tagged %1\r\nSMSEND>\r\n")
                           .arg(100 + n);
    }
};

TEST_F(IntakeFullDiskTest, NothingIsLostOrConvertedTwiceWhileTheDiskIsFull) {
    // Three submissions reach the buffer's table; then the disk runs full.
    for (int n = 0; n < 3; ++n) network.append(submission(n));
    ASSERT_TRUE(fill(home.db.db()));
    runUntilQuiet();
    EXPECT_EQ(rows().size(), 0);
    EXPECT_FALSE(health.ok());
    // Two more arrive while nothing can be saved: they are kept in memory.
    for (int n = 3; n < 5; ++n) serial.append(submission(n));
    EXPECT_TRUE(serial.unsaved());
    for (int i = 0; i < 5; ++i) scanner.Timer4Timer(settings);
    EXPECT_EQ(rows().size(), 0);
    EXPECT_EQ(told, QList<bool>{false});
    EXPECT_EQ(events.lines().filter(texts.text(QStringLiteral("ID0506"))).size(), 1);

    free();
    runUntilQuiet();
    QStringList texts_;
    for (const MessageRow& r : rows()) texts_ << r.c8.section(QLatin1Char('\r'), 0, 0);
    texts_.sort();
    EXPECT_EQ(texts_,
              (QStringList{"comma 101", "comma 103", "tagged 100", "tagged 102", "tagged 104"}));
    EXPECT_TRUE(health.ok());
    EXPECT_EQ(told, (QList<bool>{false, true}));
    EXPECT_EQ(events.lines().filter(texts.text(QStringLiteral("ID0507"))).size(), 1);
    // What is on disk agrees: a restart converts nothing again.
    for (IntakeBuffer* b : {&network, &serial}) {
        IntakeBuffer reread(b->table(), home.db.db());
        ASSERT_TRUE(reread.load());
        EXPECT_TRUE(reread.text().trimmed().isEmpty()) << b->table().toStdString();
    }
}

// A submission long enough for several rows, taken while the disk is full,
// becomes every one of its rows once space returns; the buffer's table then
// holds nothing of it, so a restart converts nothing twice.
TEST_F(IntakeFullDiskTest, ALongSubmissionTakenWhileTheDiskIsFullBecomesAllItsRows) {
    const QString body = QString(300, QLatin1Char('L'));
    ASSERT_TRUE(fill(home.db.db()));
    network.append(QStringLiteral("<SMSBEGIN:0722000111\r\nUSER:ana\r\nPASSWORD:pw\r\nMESSAGE:") +
                   body + QStringLiteral("SMSEND>\r\n"));
    for (int i = 0; i < 5; ++i) runUntilQuiet();
    EXPECT_EQ(rows().size(), 0);
    EXPECT_FALSE(health.ok());

    free();
    runUntilQuiet();
    const auto parts = [&] {
        qsizetype letters = 0;
        for (const MessageRow& r : rows())
            if (r.c7n == state::SmsQueued) letters += r.c8.count(QLatin1Char('L'));
        return letters;
    };
    EXPECT_EQ(rows().size(), 3);  // with the signature, three parts of 160
    EXPECT_EQ(parts(), body.size());
    EXPECT_TRUE(health.ok());

    IntakeBuffer reread(network.table(), home.db.db());
    ASSERT_TRUE(reread.load());
    IntakeScanner after{{&reread, &serial, &mail, &files, &manual}, converter};
    for (int i = 0; i < 1000 && after.Timer4Timer(settings); ++i) QTest::qWait(5);
    EXPECT_EQ(rows().size(), 3);
}
