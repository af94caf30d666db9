/*
 * Drives the send dialog, and in the last test the contacts window, through a real main window on
 * a temporary home, then reads back the rows that were queued. The fixture logs a user in by
 * answering the login dialog from code, so each test starts with the menu actions ready. A test
 * triggers an action to open a window, types into its boxes, clicks, and compares the stored rows
 * in queueing order. Sends to a group go on after the click returns, so those tests wait for the
 * dialog or for BulkOperationActive before they look at the rows.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

#include "ModalAnswerer.h"
#include "TempHome.h"
#include "app/TVelmoraSMS.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"
#include "contacts/ui/TClienti.h"
#include "contacts/ui/TTrimite.h"
#include "users/ui/TParola.h"

namespace {

// The main window with a logged-in user and the send dialog; errors the
// dialog would show are collected instead.
struct SendDialogTest : ::testing::Test {
    // Members are destroyed in reverse order, so the window goes before the home whose paths and
    // database it was given, and the dialog answerer outlives both.
    ModalAnswerer dialogs;
    TempHome home;
    std::unique_ptr<TVelmoraSMS> window;
    QStringList errors;
    RowKey keys;

    void SetUp() override {
        // The answers have to be in place before the window is shown, or the login would wait for
        // a person. The login gets the account added below; any other modal dialog is rejected so
        // that it cannot hold up a test.
        dialogs.onDialog([](QDialog* d) {
            if (auto* login = qobject_cast<TParola*>(d)) {
                login->nameBox()->setText(QStringLiteral("chief"));
                login->passwordBox()->setText(QStringLiteral("secret-pw"));
                login->accept();
            } else {
                d->reject();
            }
        });
        window = std::make_unique<TVelmoraSMS>(home.paths, home.db);
        // The account is stored before show() because the login answer uses its name and password.
        // Login name and full name differ in their first letter, which lets the tests tell that
        // rows are signed with "Chief" and not "chief".
        ASSERT_TRUE(window->users().addUser({QStringLiteral("chief"),
                                             {},
                                             QStringLiteral("Supervisor"),
                                             QStringLiteral("Chief"),
                                             {},
                                             false,
                                             {}},
                                            QStringLiteral("secret-pw")));
        window->show();
        // Action 2 becomes enabled once the login has gone through; going on earlier would test a
        // window without a user.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->action(2)->isEnabled(); }, 5000));
        dialog().showError = [this](const QString& text) { errors << text; };
    }
    void TearDown() override {
        // GoogleTest runs TearDown() even when SetUp() failed, so the window may not exist here.
        if (window) window->close();
    }
    TTrimite& dialog() { return window->sendDialog(); }
    // Expected messages are looked up by ID in the window's own texts, so the tests do not depend
    // on the wording or language in use.
    QString text(const char* id) { return window->texts().GetTranslation(QLatin1String(id)); }
    void addContact(const QString& phone, const QString& name, const QString& category,
                    const QString& address = {}) {
        Contact c;
        c.phone = phone;
        c.name = name;
        c.address = address;
        c.category = category;
        // A failed ASSERT in a helper leaves the helper but not the test that called it.
        ASSERT_TRUE(window->contacts().insert(c, keys));
    }
    void type(const QString& recipient, const QString& message) {
        dialog().recipientBox()->setEditText(recipient);
        dialog().textBox()->setPlainText(message);
    }
    // Row order is insertion order, so index 0 is the first message queued.
    QList<MessageRow> rows() { return window->store().select(QStringLiteral("ORDER BY rowid")); }
};

TEST_F(SendDialogTest, ATypedRecipientGoesThroughTheSubmissionRulesAndThePasswordIsNeverStored) {
    window->action(7)->trigger();
    ASSERT_TRUE(dialog().isVisible());
    type(QStringLiteral("+40722000001"), QStringLiteral("Hello"));
    dialog().TrimiteClick();
    EXPECT_FALSE(dialog().isVisible());
    // A successful send closes the dialog, so it is opened again for the second message.
    window->action(7)->trigger();
    type(QStringLiteral("boss@example.org"), QStringLiteral("Report"));
    dialog().TrimiteClick();

    const QList<MessageRow> queued = rows();
    ASSERT_EQ(queued.size(), 2);
    // "+" is rewritten and the signature added as for any submission.
    EXPECT_EQ(queued[0].c3, QStringLiteral("0040722000001"));
    // The recipient decides the channel: a number is queued as an SMS, an address with "@" as
    // mail.
    EXPECT_EQ(queued[0].c7n, state::SmsQueued);
    EXPECT_EQ(queued[0].c6, QStringLiteral("Chief"));
    EXPECT_EQ(queued[0].c8, QStringLiteral("Hello\r\rChief."));
    EXPECT_EQ(queued[1].c3, QStringLiteral("boss@example.org"));
    EXPECT_EQ(queued[1].c7n, state::MailQueued);
    QSqlQuery q(window->store().db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM BufferSMS")));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toInt(), 0) << "the operator's password never reaches a buffer table";
    EXPECT_TRUE(errors.isEmpty());
}

// To a group the markers are counted filled in, as each member receives
// them; to a typed number the text goes out as typed, brackets and all.
TEST_F(SendDialogTest, TheLengthLineCountsMarkersFilledInOnlyForAGroup) {
    // Two members with names of different length, so the filled-in text has no single length: "Hi
    // Ana" against "Hi Constantin Ionescu".
    addContact(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("Night"));
    addContact(QStringLiteral("0722000002"), QStringLiteral("Constantin Ionescu"),
               QStringLiteral("Night"));
    window->action(7)->trigger();
    const QString note = text("ID0631");
    ASSERT_FALSE(note.isEmpty());
    type(QStringLiteral("Night"), QStringLiteral("Hi [N]"));
    EXPECT_TRUE(dialog().lengthLine().endsWith(note)) << dialog().lengthLine().toStdString();
    // 160 is the limit of one SMS in the GSM 7-bit alphabet and 70 that of one in UCS-2. Filled in
    // for the group the text has no brackets left and keeps 160; typed to a number, "Hi [N]" goes
    // out with its brackets and is counted against 70.
    EXPECT_TRUE(dialog().lengthLine().contains(QStringLiteral(" / 160")))
        << dialog().lengthLine().toStdString();
    type(QStringLiteral("0722000003"), QStringLiteral("Hi [N]"));
    EXPECT_FALSE(dialog().lengthLine().contains(note));
    EXPECT_TRUE(dialog().lengthLine().contains(QStringLiteral(" / 70")))
        << dialog().lengthLine().toStdString();
}

TEST_F(SendDialogTest, AMissingRecipientOrTextIsRefusedAndTheDialogStays) {
    // Blanks and line breaks alone count as missing, just like an empty box.
    const struct {
        const char* recipient;
        const char* message;
        const char* error;
    } cases[] = {
        {"", "Hello", "ID0125"},
        {"  ", "Hello", "ID0125"},
        {"0722000001", "", "ID0126"},
        {"0722000001", " \n ", "ID0126"},
    };
    window->action(7)->trigger();
    for (const auto& c : cases) {
        errors.clear();
        type(QString::fromUtf8(c.recipient), QString::fromUtf8(c.message));
        dialog().TrimiteClick();
        // Comparing the whole list proves that exactly one error was shown, and the right one.
        // This needs the list emptied before each case.
        EXPECT_EQ(errors, QStringList{text(c.error)}) << c.recipient << "/" << c.message;
        EXPECT_TRUE(dialog().isVisible());
    }
    EXPECT_TRUE(rows().isEmpty());
}

// A recipient no message can go to is the operator's to put right: the
// dialog says why and keeps what was typed, and nothing is queued.
TEST_F(SendDialogTest, ARecipientThatCannotBeTakenIsSaidAndTheDialogKeepsWhatWasTyped) {
    // Each recipient breaks a different rule: letters among digits, a quote character, a space
    // inside a mail address, and a number of 22 digits.
    const struct {
        const char* recipient;
        const char* error;
    } cases[] = {
        {"07abc123", "ID0600"},
        {"0722\"000111", "ID0601"},
        {"ana pop@example.org", "ID0602"},
        {"0722000111222333444555", "ID0503"},
    };
    window->action(7)->trigger();
    const QString message = QStringLiteral("Unit 7 to the north gate");
    for (const auto& c : cases) {
        errors.clear();
        type(QString::fromUtf8(c.recipient), message);
        dialog().TrimiteClick();
        EXPECT_EQ(errors, QStringList{text(c.error)}) << c.recipient;
        // The comparison above would also hold if both texts were empty, so the message must have
        // some content.
        EXPECT_FALSE(errors.value(0).isEmpty()) << c.recipient;
        EXPECT_TRUE(dialog().isVisible()) << c.recipient;
        EXPECT_EQ(dialog().recipientBox()->currentText(), QString::fromUtf8(c.recipient));
        EXPECT_EQ(dialog().textBox()->toPlainText(), message) << c.recipient;
    }
    EXPECT_TRUE(rows().isEmpty());
    // Put right, the same text goes.
    dialog().recipientBox()->setEditText(QStringLiteral("0722000111"));
    dialog().TrimiteClick();
    EXPECT_FALSE(dialog().isVisible());
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].c8, message + QStringLiteral("\r\rChief."));
}

TEST_F(SendDialogTest, AGroupIsOfferedAndEachMemberGetsTheFilledInText) {
    // Bob's category is spelled "NIGHT" and Ana's "Night", and Bob is inserted first although his
    // phone number comes second.
    addContact(QStringLiteral("0722000002"), QStringLiteral("Bob"), QStringLiteral("NIGHT"),
               QStringLiteral("bob@example.org"));
    addContact(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("Night"));
    addContact(QStringLiteral("0722000003"), QStringLiteral("Cid"), QStringLiteral("Day"));
    window->action(7)->trigger();
    QStringList offered;
    for (int i = 0; i < dialog().recipientBox()->count(); ++i)
        offered << dialog().recipientBox()->itemText(i);
    // The list offers each spelling separately, capitals sorted first, yet sending to "Night"
    // below reaches the members of both.
    EXPECT_EQ(offered, (QStringList{"Day", "NIGHT", "Night"}));

    type(QStringLiteral("Night"), QStringLiteral("Hi [N]"));
    dialog().TrimiteClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog().isVisible(); }, 5000));
    QStringList got;
    for (const MessageRow& r : rows()) got << r.c3 + QLatin1Char('=') + r.c8;
    // Members in phone order, each its e-mail first; the signature of the user.
    EXPECT_EQ(got, (QStringList{"0722000001=Hi Ana\r\rChief.", "bob@example.org=Hi Bob\r\rChief.",
                                "0722000002=Hi Bob\r\rChief."}));
    EXPECT_FALSE(window->BulkOperationActive);
}

TEST_F(SendDialogTest, CancellingAGroupSendStopsItAfterTheCurrentMemberAndKeepsWhatWasQueued) {
    // One transaction around all the inserts spares the database 1500 separate commits.
    window->store().db().transaction();
    // The index is padded to eight digits, so 12 gives "0700000012" and phone order equals index
    // order.
    for (int i = 0; i < 1500; ++i)
        addContact(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("N"),
                   QStringLiteral("All"));
    window->store().db().commit();
    window->action(7)->trigger();
    type(QStringLiteral("All"), QStringLiteral("Hello [T]"));
    QString progressSeen;
    // Cancel as soon as the first batch is queued and the window has its turn.
    QTimer::singleShot(0, &dialog(), [&] {
        progressSeen = dialog().progressLine();
        dialog().RenuntaClick();
    });
    dialog().TrimiteClick();
    EXPECT_TRUE(window->BulkOperationActive) << "the engines pause while the group is queued";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog().sending(); }, 30000));
    const int queued = int(rows().size());
    // The two bounds belong together: more than none shows that queued members are kept, fewer
    // than 1500 that the cancel took effect.
    EXPECT_GT(queued, 0);
    EXPECT_LT(queued, 1500);
    EXPECT_TRUE(progressSeen.endsWith(QStringLiteral("/1500"))) << progressSeen.toStdString();
    EXPECT_FALSE(window->BulkOperationActive);
    // Whole members only, in phone order: the last one tells how far it got.
    EXPECT_EQ(rows().last().c3, QStringLiteral("07%1").arg(queued - 1, 8, 10, QLatin1Char('0')));
    EXPECT_TRUE(window->events().lines().last().endsWith(QStringLiteral("%1/1500").arg(queued)));
}

TEST_F(SendDialogTest, AnswerPresetsTheRecipientOfTheCurrentRowAndLoggingOutClosesTheDialog) {
    MessageRow r = window->store().append();
    r.c3 = QStringLiteral("0722999888");
    r.c7n = state::SmsReceived;
    ASSERT_TRUE(window->store().post(r));
    MessageGridModel& m = window->grid().messages();
    // The row was written straight to the store, so the model has to read it before its key can be
    // turned into a grid row.
    m.reload();
    window->grid().setCurrentIndex(m.index(m.rowOfKey(r.cnp), 0));
    window->action(9)->trigger();
    EXPECT_EQ(dialog().recipientBox()->currentText(), QStringLiteral("0722999888"));
    // The action that was enabled by the login now logs the user out, and the open dialog must go
    // with it.
    window->action(2)->trigger();
    EXPECT_FALSE(dialog().isVisible());
}

}  // namespace

namespace {

// The address book's own send commands, from the main window's contacts.
TEST_F(SendDialogTest, TheContactsWindowSendsItsTemplateToEveryListedContactAndShowsProgress) {
    // Three spellings of one category, inserted out of phone order; the rows are still expected
    // sorted by phone.
    addContact(QStringLiteral("0722000003"), QStringLiteral("Cid"), QStringLiteral("Crew"));
    addContact(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("crew"));
    addContact(QStringLiteral("0722000002"), QStringLiteral("Bob"), QStringLiteral("CREW"));
    window->action(4)->trigger();
    TClienti& contacts = window->contactsWindow();
    ASSERT_TRUE(contacts.isVisible());
    QStringList asked;
    // Stands in for the question box: it records what was asked and agrees, so the send goes
    // ahead.
    contacts.confirm = [&](const QString& t) {
        asked << t;
        return true;
    };
    contacts.setTemplateText(QStringLiteral("Shift at 6, [N]"));
    contacts.action(7)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->BulkOperationActive; }, 5000));
    EXPECT_EQ(asked, QStringList{text("ID0229")});
    QStringList got;
    for (const MessageRow& r : rows()) got << r.c3 + QLatin1Char('=') + r.c8;
    EXPECT_EQ(got, (QStringList{"0722000001=Shift at 6, Ana\r\rChief.",
                                "0722000002=Shift at 6, Bob\r\rChief.",
                                "0722000003=Shift at 6, Cid\r\rChief."}));
    EXPECT_TRUE(contacts.statusLine().isEmpty()) << "the progress line is cleared at the end";

    // The button sends to the current contact only.
    contacts.setTemplateText(QStringLiteral("Only you"));
    // Positions count from 0, so this is the second contact in phone order. Its message makes four
    // rows with the three above.
    contacts.goTo(1);
    contacts.sendSmsButton()->click();
    EXPECT_EQ(rows().last().c3, QStringLiteral("0722000002"));
    EXPECT_EQ(rows().size(), 4);
}

}  // namespace
