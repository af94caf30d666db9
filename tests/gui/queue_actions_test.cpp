/*
 * Runs the main window against a temporary home and checks its commands by what they leave in the
 * message table, the archive database and the questions asked. A test first writes any start-up
 * parameters, then calls start(), which builds the window and logs in; after that it adds rows in
 * chosen states, triggers actions by number and reads the states back. The later tests follow
 * submissions from the network buffer, the serial line and TCP until they become rows. Timers are
 * shortened through the engine, and waits run in the event loop so that background work can
 * finish.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "ModalAnswerer.h"
#include "PtyPeer.h"
#include "TempHome.h"
#include "app/TEditeaza.h"
#include "app/TMesajForm.h"
#include "app/TVelmoraSMS.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"
#include "users/ui/TParola.h"

namespace {

// The main window logged in, with rows in chosen states; confirmations are
// answered by the test.
struct QueueActionsTest : ::testing::Test {
    // Declared first, so it is destroyed last; the window, declared after the home it uses, goes
    // before the home does.
    ModalAnswerer dialogs;
    TempHome home;
    std::unique_ptr<TVelmoraSMS> window;
    QStringList asked;
    bool answer = true;

    void SetUp() override {
        // The login dialog gets the user that start() adds, and any other dialog is rejected, so
        // an unexpected one cannot block the run.
        dialogs.onDialog([](QDialog* d) {
            if (auto* login = qobject_cast<TParola*>(d)) {
                login->nameBox()->setText(QStringLiteral("chief"));
                login->passwordBox()->setText(QStringLiteral("pw"));
                login->accept();
            } else {
                d->reject();
            }
        });
    }
    // Not part of SetUp(), because some tests must write parameters before the window is built and
    // reads them. The type is the user's role and decides which commands are enabled. An ASSERT in
    // here leaves only this helper, not the test that called it.
    void start(const QString& type) {
        window = std::make_unique<TVelmoraSMS>(home.paths, home.db);
        // The user must exist before show(), as the login dialog is answered with this name and
        // password.
        ASSERT_TRUE(window->users().addUser(
            {QStringLiteral("chief"), {}, type, QStringLiteral("Chief"), {}, false, {}},
            QStringLiteral("pw")));
        window->confirm = [this](const QString& text) {
            asked << text;
            return answer;
        };
        window->show();
        // Action 2 becoming enabled is taken as the sign that the login has finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->action(2)->isEnabled(); }, 5000));
    }
    // Posts a row straight to the store and returns its key. The grid is not told, so a test that
    // needs the row on screen reloads the model or calls select(). The date in c1 is the day whose
    // archive table archived() reads.
    QString add(int c7n) {
        MessageRow r = window->store().append();
        r.c1 = QStringLiteral("2012-10-05");
        r.c3 = QStringLiteral("0722000111");
        r.c7n = c7n;
        r.c8 = QStringLiteral("text");
        EXPECT_TRUE(window->store().post(r));
        return r.cnp;
    }
    // Reloads first, because rows added through the store are unknown to the model until then, and
    // rowOfKey() would not find them.
    void select(const QString& cnp) {
        MessageGridModel& m = window->grid().messages();
        m.reload();
        const int row = m.rowOfKey(cnp);
        ASSERT_GE(row, 0);
        window->grid().setCurrentIndex(m.index(row, 0));
    }
    // Gives -1 for a row that is no longer in the table; the states in use start at 0, so the two
    // cannot be confused.
    int stateOf(const QString& cnp) {
        const auto r = window->store().find(cnp);
        return r ? r->c7n : -1;
    }
    void TearDown() override {
        if (window) window->close();
    }
};

TEST_F(QueueActionsTest, CancelAppliesToASentMessageButProcessDoesNotAndAsksNothing) {
    start(QStringLiteral("User"));
    const QString sent = add(state::SmsSent);
    select(sent);
    window->action(22)->trigger();  // "Procesează": not for a sent message
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(stateOf(sent), state::SmsSent);
    // The row is still in the sent state here, so the delete command must pass it by without even
    // asking.
    window->action(24)->trigger();  // "Şterge": only cancelled rows
    EXPECT_TRUE(asked.isEmpty());
    window->action(18)->trigger();  // "Anulează"
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(stateOf(sent), state::SmsCancelled);

    // Now it applies, and wakes the send loops: the row goes out at once,
    // not at the loops' next tick.
    window->action(22)->trigger();
    EXPECT_EQ(stateOf(sent), state::SmsQueued);
    // Interval 0 makes a Qt timer fire as soon as the event loop is reached. It is checked right
    // after trigger(), before the loop runs and the timers can move on.
    EXPECT_EQ(window->engine().timers().Timer51.interval(), 0);
    EXPECT_EQ(window->engine().timers().Timer52.interval(), 0);
}

TEST_F(QueueActionsTest, BulkCommandsNeedConfirmationAndChangeOnlyTheirStates) {
    start(QStringLiteral("Administrator"));
    const QString failed = add(state::SmsFailed), mailFailed = add(state::MailFailed),
                  queued = add(state::SmsQueued), received = add(state::SmsReceived);
    window->grid().messages().reload();
    // The refused command comes first: the failed row must stay as it is, which shows that the
    // answer counts and not just the question.
    answer = false;
    window->action(34)->trigger();  // "Anulează mesaje eroare", refused
    EXPECT_EQ(stateOf(failed), state::SmsFailed);
    answer = true;
    window->action(34)->trigger();
    // A failed SMS and a failed mail each go to the cancelled state of their own kind, while the
    // queued row is left alone.
    EXPECT_EQ(stateOf(failed), state::SmsCancelled);
    EXPECT_EQ(stateOf(mailFailed), state::MailCancelled);
    EXPECT_EQ(stateOf(queued), state::SmsQueued);
    window->action(25)->trigger();  // "Şterge tot"
    EXPECT_EQ(stateOf(failed), -1);
    EXPECT_EQ(stateOf(mailFailed), -1);
    EXPECT_EQ(stateOf(received), state::SmsReceived);
    // Of the four rows the two cancelled ones were deleted, which leaves the queued and the
    // received one.
    EXPECT_EQ(window->grid().messages().rowCount(), 2);
}

// A column of the archive table of 2012-10-05 (the keys unless told), read as
// a report would.
QStringList archived(const TempHome& home, const QString& column = QStringLiteral("CNP")) {
    QStringList values;
    {
        // The inner block ends the life of the connection object and its query before
        // removeDatabase(), which Qt requires: a connection must not be removed while handles to
        // it exist.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peek"));
        db.setDatabaseName(home.paths.archiveDir + QStringLiteral("Year_2012/Octomber_2012.dbe"));
        if (db.open()) {
            QSqlQuery q(db);
            // Sorting by rowid gives the order in which rows were archived, which the callers rely
            // on. A table that does not exist yet makes exec() fail, and the result is then an
            // empty list.
            if (q.exec(QStringLiteral("SELECT %1 FROM SMS20121005 ORDER BY rowid").arg(column)))
                while (q.next()) values << q.value(0).toString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peek"));
    return values;
}

TEST_F(QueueActionsTest, EachSaveCommandAsksItsQuestionAndArchivesOnlyItsStates) {
    start(QStringLiteral("User"));
    // A limit of 0 lets a save move all the rows it selects, so the result depends on the states
    // alone.
    window->settings().set(QStringLiteral("Buffer"), 0);
    struct Command {
        int action;
        const char* question;
        QSet<int> states;
    };
    // Each entry pairs an action with its question and the states it may move. Action 21 covers
    // the states of 31 and 33 together: {2, 6, 7, 8} and {4, 9}. States in none of these sets,
    // such as 1, 5, 12 and 13, must stay in the table.
    const Command commands[] = {{31, "ID0224", {2, 6, 7, 8}},
                                {32, "ID0225", {3, 10}},
                                {33, "ID0226", {4, 9}},
                                {40, "ID0223", {0, 11}},
                                {21, "ID0227", {2, 4, 6, 7, 8, 9}}};
    for (const Command& c : commands) {
        SCOPED_TRACE(c.action);
        ASSERT_TRUE(window->action(c.action)->isEnabled());
        QHash<QString, int> added;
        // One row for each state from 0 to 13, so a command that takes a state too many or too few
        // shows up in the comparison below.
        for (int s = 0; s <= 13; ++s) added.insert(add(s), s);
        window->grid().messages().reload();
        asked.clear();
        answer = false;
        window->action(c.action)->trigger();
        EXPECT_EQ(asked, QStringList{window->messageTexts().text(QLatin1String(c.question))});
        // After a refusal no move may be under way; the same command is then repeated with
        // consent.
        EXPECT_FALSE(window->archiving().running());
        answer = true;
        window->action(c.action)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->archiving().running(); }, 10000));
        QSet<int> moved;
        for (auto it = added.cbegin(); it != added.cend(); ++it) {
            // A row counts as moved when it is gone from the table, and it must then be in the
            // archive: this catches a row that was deleted without being copied.
            if (stateOf(it.key()) == -1) {
                moved.insert(it.value());
                EXPECT_TRUE(archived(home).contains(it.key()));
            }
            // Clears the rows that stayed, so the next command starts from an empty table. For a
            // row already moved there is nothing left to remove.
            window->store().remove(it.key());
        }
        EXPECT_EQ(moved, c.states);
    }
}

// With the default limit of 100 and 80 rows, the bulk save moves nothing, but
// "Salvează" moves the current row when it is finished.
TEST_F(QueueActionsTest, UnderTheBufferLimitOnlyTheOneRowSaveMoves) {
    start(QStringLiteral("User"));
    const QString sent = add(state::SmsSent), queued = add(state::SmsQueued);
    // 1 sent, 1 queued and 78 received make 80 rows, 20 short of the limit of 100.
    for (int i = 0; i < 78; ++i) add(state::SmsReceived);
    window->grid().messages().reload();
    window->action(21)->trigger();
    // The question comes before the limit is applied, so it is asked even when nothing will move.
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(window->archiving().running());
    EXPECT_EQ(window->store().count(), 80);

    asked.clear();
    select(queued);
    // A queued row is not finished, so the command does nothing and does not ask. The sent row
    // below goes at once, although the table is under the limit.
    window->action(20)->trigger();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(stateOf(queued), state::SmsQueued);
    select(sent);
    window->action(20)->trigger();
    EXPECT_EQ(asked, QStringList{window->messageTexts().text(QStringLiteral("ID0223"))});
    EXPECT_EQ(stateOf(sent), -1);
    EXPECT_EQ(archived(home), QStringList{sent});
    EXPECT_EQ(window->grid().messages().rowCount(), 79);
}

// A bulk save that the limit holds back, wholly or in part, says how many
// messages of its kind stay in the table and what the limit is.
TEST_F(QueueActionsTest, ABulkSaveHeldBackByTheLimitSaysHowManyStayAndWhy) {
    start(QStringLiteral("User"));
    QStringList notes;
    // Takes over once start() has got past the login, and records the text of each message box
    // before closing it.
    dialogs.onDialog([&](QDialog* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d)) notes << box->text();
        d->reject();
    });
    const QString keptText = window->texts().GetTranslation(QStringLiteral("ID0613"));
    const QString limitText = window->texts().GetTranslation(QStringLiteral("ID0614"));
    ASSERT_FALSE(keptText.isEmpty());
    ASSERT_FALSE(limitText.isEmpty());
    // The rows moved are the smaller of the sent rows and the rows above the limit. With 80 sent,
    // 70 queued and a limit of 100, 150 - 100 = 50 move and 80 - 50 = 30 stay, hence "30 100".
    // With 30 sent and 120 queued, 50 rows are over the limit but only 30 are sent, so all of
    // those go and no note is due.
    const struct {
        int sent, queued, limit, action;
        int moved;
        const char* note;  // nullptr: nothing to tell
    } cases[] = {
        {30, 50, 100, 21, 0, "30 100"},   // the table holds fewer rows than the limit
        {80, 70, 100, 21, 50, "30 100"},  // the move stops at the limit
        {80, 70, 100, 31, 50, "30 100"},  // "Salvează mesaje trimise" alike
        {30, 120, 100, 21, 30, nullptr},  // every sent message moved
        {30, 50, 0, 21, 30, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sent << " sent, " << c.queued << " queued, limit "
                                        << c.limit << ", Action" << c.action);
        window->settings().set(QStringLiteral("Buffer"), c.limit);
        for (int i = 0; i < c.sent; ++i) add(state::SmsSent);
        for (int i = 0; i < c.queued; ++i) add(state::SmsQueued);
        window->grid().messages().reload();
        notes.clear();
        window->action(c.action)->trigger();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->archiving().running(); }, 10000));
        QTest::qWait(50);  // a note shown once the move has ended
        EXPECT_EQ(window->store().count(), c.sent + c.queued - c.moved);
        if (c.note) {
            const QStringList numbers = QString::fromLatin1(c.note).split(QLatin1Char(' '));
            // An ASSERT, because first() on an empty list below would crash the test.
            ASSERT_EQ(notes.size(), 1);
            EXPECT_EQ(notes.first(), keptText + QLatin1Char(' ') + numbers[0] + QLatin1Char('\n') +
                                         limitText + QLatin1Char(' ') + numbers[1]);
        } else {
            EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('|')).toStdString();
        }
        // Empties the table, since leftover rows would count towards the limit in the next case.
        QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Messages"));
    }
}

// "Salvează" asks first, and the engines go on while the question is open: what
// is archived is the row as it is when the operator answers, and a row that
// is gone or no longer finished by then is not archived, with a message.
TEST_F(QueueActionsTest, TheOneRowSaveArchivesTheRowAsItIsWhenTheQuestionIsAnswered) {
    start(QStringLiteral("User"));
    QStringList errors;
    dialogs.onDialog([&](QDialog* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d)) errors << box->text();
        d->reject();
    });
    const QString reportTime = QStringLiteral("2012-10-05 10:21:00");
    struct Case {
        const char* meanwhile;
        std::function<void(MessageRow&)> change;  // of the row while the box is open
        int copies, stateAfter;                   // -1: gone from "Messages"
        const char* error;
    };
    // The order matters: the delivered row must be archived first, because the checks after the
    // loop read the first row of the archive.
    const Case cases[] = {
        {"a delivery report arrives",
         [&](MessageRow& r) {
             r.c7n = state::SmsDelivered;
             r.c11 = reportTime;
             ASSERT_TRUE(window->store().post(r));
         },
         1, -1, nullptr},
        {"the hourly move takes it",
         [&](MessageRow&) {
             // Archives the very row that is waiting for an answer. The save must then find it
             // gone and report that, and the count of 1 proves that it did not write a second
             // copy.
             ASSERT_TRUE(window->archiving().start(ArchiveMover::Selection::Finished, 0));
             ASSERT_TRUE(QTest::qWaitFor([&] { return !window->archiving().running(); }, 10000));
         },
         1, -1, "ID0580"},
        {"an operator cancels it",
         [&](MessageRow& r) {
             // A cancelled row is still in the table but is no longer finished, so it stays there,
             // gets no archive copy and brings a different message from that of a missing row.
             r.c7n = state::SmsCancelled;
             ASSERT_TRUE(window->store().post(r));
         },
         0, state::SmsCancelled, "ID0581"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meanwhile);
        const QString key = add(state::SmsSent);
        select(key);
        // Making the change inside the confirm callback places it exactly between the question and
        // the answer, after the command has picked its row.
        window->confirm = [&](const QString&) {
            // Read afresh from the store, so the change is made to the current row; it has an
            // effect only if the case posts it back.
            MessageRow r = *window->store().find(key);
            c.change(r);
            return true;
        };
        errors.clear();
        window->action(20)->trigger();
        EXPECT_EQ(archived(home).count(key), c.copies);
        EXPECT_EQ(stateOf(key), c.stateAfter);
        EXPECT_EQ(errors, c.error
                              ? QStringList{window->texts().GetTranslation(QLatin1String(c.error))}
                              : QStringList{});
    }
    // The delivered row, archived first, went with its report.
    EXPECT_EQ(archived(home, QStringLiteral("C7n")).value(0), QString::number(state::SmsDelivered));
    EXPECT_EQ(archived(home, QStringLiteral("C11")).value(0), reportTime);
}

TEST_F(QueueActionsTest, TheHourlyMoveComesAMinuteAfterStartUpAndThenEveryHour) {
    start(QStringLiteral("User"));
    // The first interval is 60000 ms, one minute, and the later one 3600000 ms, one hour. The
    // handler itself must make the change, which is why the test waits for the new interval.
    QTimer& timer = window->engine().timers().Timer8;
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(timer.interval(), 60000);
    // With four rows and a limit of 2, two must go. The finished rows are taken oldest first, so
    // the sent and the received row move, while the delivered one stays although it is finished
    // too.
    window->settings().set(QStringLiteral("Buffer"), 2);
    const QString oldest = add(state::SmsSent), received = add(state::SmsReceived),
                  queued = add(state::SmsQueued), delivered = add(state::SmsDelivered);
    timer.start(1);  // stands in for the first minute
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return timer.interval() == 3600000 && !window->archiving().running(); }, 10000));
    EXPECT_TRUE(timer.isActive());
    EXPECT_EQ(archived(home), (QStringList{oldest, received}));
    EXPECT_EQ(stateOf(queued), state::SmsQueued);
    EXPECT_EQ(stateOf(delivered), state::SmsDelivered);
}

TEST_F(QueueActionsTest, EditingHoldsTheRowAndRenuntaRestoresIt) {
    start(QStringLiteral("User"));
    const QString mail = add(state::MailFailed);
    select(mail);
    window->action(26)->trigger();
    EXPECT_TRUE(window->editDialog().isVisible());
    // While the dialog is open the row has a state of its own instead of failed. Rejecting the
    // dialog must put back the earlier state, or the row would stay held.
    EXPECT_EQ(stateOf(mail), state::MailEditing);
    window->editDialog().reject();
    EXPECT_EQ(stateOf(mail), state::MailFailed);
}

TEST_F(QueueActionsTest, ARestrictedUserSeesNoRecipientsAndCannotOpenAMessage) {
    start(QStringLiteral("Restricted"));
    EXPECT_FALSE(window->grid().phoneColumnVisible());
    EXPECT_FALSE(window->action(6)->isEnabled());
    EXPECT_FALSE(window->action(26)->isEnabled());
    EXPECT_TRUE(window->action(18)->isEnabled());
    const QString row = add(state::SmsSent);
    select(row);
    // The action is triggered directly, with a row selected, so the view dialog has to stay closed
    // even when the command is called in spite of being disabled.
    window->action(6)->trigger();
    EXPECT_FALSE(window->viewDialog().isVisible());
}

TEST_F(QueueActionsTest, TheScannerQueuesSubmissionsOnlyWhileCollectionRuns) {
    start(QStringLiteral("User"));
    window->action(30)->trigger();  // "Colectare" Stop
    window->networkBuffer().append(
        QStringLiteral("<SMSBEGIN:0722000111\r\nUSER:chief\r\nPASSWORD:pw\r\nMESSAGE:Unit 4 to "
                       "base\r\nSMSEND>\r\n"));
    // At 50 ms several scans fit into the 400 ms wait, so an empty table shows that collection is
    // stopped and not that the scanner had no chance to run.
    window->engine().timers().Timer4.setInterval(50);
    QTest::qWait(400);
    EXPECT_EQ(window->store().count(), 0);  // data waits in the buffer
    window->action(29)->trigger();          // "Colectare" Start
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->store().count() == 1; }, 5000));
    const auto rows = window->store().select();
    // The row carries the user's display name "Chief", not the login name "chief" that was sent,
    // so the sender was looked up among the users.
    EXPECT_EQ(rows[0].c6, QStringLiteral("Chief"));
    EXPECT_EQ(rows[0].c7n, state::SmsQueued);
    // Once collecting, the scanner goes back to its own interval of 10 s and drops the 50 ms set
    // above.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->engine().timers().Timer4.interval() == 10000; }, 5000));
}

TEST_F(QueueActionsTest, SubmissionsArriveOverTheSerialLine) {
    PtyPeer device;
    ASSERT_TRUE(device.ok());
    // The parameters have to be written before start(), as the window opens the serial line while
    // it starts.
    ParamStore params(QString::fromLatin1(MainDatabase::kConnection));
    params.SetParam_Boolean(QStringLiteral("MessageSerial"), true);
    params.SetParam_String(QStringLiteral("Device Serial"), device.devicePath());
    start(QStringLiteral("User"));
    ASSERT_TRUE(window->serialLine().isOpen());
    // A comma-form line in two pieces, the second cut inside a UTF-8 character.
    const QByteArray line = QStringLiteral("0722000111,chief,pw,Ambulanţă la poartă\r\n").toUtf8();
    // The text before the message is 20 bytes long, "Ambulan" adds 7 and "ţ" takes 2, so byte 30
    // is the first of the two bytes of "ă". Decoding each piece by itself would spoil that letter,
    // so the bytes have to be joined first.
    device.send(line.left(30));
    QTest::qWait(100);
    device.send(line.mid(30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->store().count() == 1; }, 15000));
    EXPECT_TRUE(window->store().select()[0].c8.startsWith(QStringLiteral("Ambulanţă la poartă")));
}

TEST_F(QueueActionsTest, SubmissionsArriveOverTcpInPiecesFromSeveralSenders) {
    ParamStore params(QString::fromLatin1(MainDatabase::kConnection));
    params.SetParam_Boolean(QStringLiteral("MessageSocket"), true);
    params.SetParam_String(QStringLiteral("MessageSocket1"), QStringLiteral("0"));  // any free port
    start(QStringLiteral("User"));
    // Port 0 lets the system choose, so the real number must be asked of the running server.
    const quint16 port = window->submissionServer().boundPort();
    ASSERT_GT(port, 0);
    const QByteArray submission =
        "<SMSBEGIN:0722000111\r\nUSER:chief\r\nPASSWORD:pw\r\nMESSAGE:Unit 7 to "
        "base\r\nSMSEND>\r\n";
    QTcpSocket a, b;
    a.connectToHost(QHostAddress::LocalHost, port);
    b.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(a.waitForConnected(3000) && b.waitForConnected(3000));
    // The first 20 bytes are exactly "<SMSBEGIN:0722000111", a start without its end mark. It has
    // to be kept apart for this sender until the rest arrives, or the other sender's line would
    // land in the middle of it.
    a.write(submission.left(20));
    a.flush();
    QTest::qWait(300);  // the scanner runs meanwhile: the beginning must not be lost
    b.write("0733000222,chief,pw,Second sender\r\n");  // another sender in between
    b.flush();
    QTest::qWait(100);
    a.write(submission.mid(20));
    a.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->store().count() == 2; }, 15000));
    QStringList texts;
    for (const MessageRow& r : window->store().select()) texts << r.c8;
    // The complete line of the second sender may be stored first, so the texts are sorted to make
    // the check independent of arrival order: "Second" comes before "Unit".
    texts.sort();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Second sender")));
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Unit 7 to base")));
}

TEST_F(QueueActionsTest, WithAPeerConfiguredTheProgramConnectsInsteadOfListeningAndReconnects) {
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    const quint16 port = peer.serverPort();
    ParamStore params(QString::fromLatin1(MainDatabase::kConnection));
    params.SetParam_Boolean(QStringLiteral("MessageSocket"), true);
    params.SetParam_String(QStringLiteral("MessageSocket1"), QString::number(port));
    params.SetParam_String(QStringLiteral("MessageSocket3"), QStringLiteral("127.0.0.1"));
    start(QStringLiteral("User"));
    // With a peer address set, the program's own server must stay closed; submissions then come in
    // over the outgoing link.
    EXPECT_EQ(window->submissionServer().SocketState(), TSocketState::ssClosed);
    window->engine().timers().TMCheck.setInterval(20);  // the keep-alive, without its minute
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer.hasPendingConnections(); }, 5000));
    // The socket belongs to the QTcpServer, which deletes it when it is destroyed, so the test
    // does not.
    QTcpSocket* link = peer.nextPendingConnection();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->submissionClient().SocketState() == TSocketState::ssConnected; },
        5000));
    link->write("0722000111,chief,pw,over the link\r\n");
    link->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->store().count() == 1; }, 15000));

    // The peer restarts: the next keep-alive tick connects again.
    link->close();
    // Closing the link alone would leave the peer listening, and a keep-alive tick could reconnect
    // before the loss is seen.
    peer.close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->submissionClient().SocketState() != TSocketState::ssConnected; },
        5000));
    // The same port as before, because it is the one written in the program's settings.
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, port));
    // Shortened again so that the reconnect falls within the wait, whatever interval the timer has
    // by now.
    window->engine().timers().TMCheck.setInterval(20);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->submissionClient().SocketState() == TSocketState::ssConnected; },
        5000));
}

}  // namespace
