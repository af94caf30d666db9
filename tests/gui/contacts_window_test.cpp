/*
 * Drives the contacts window through its commands, dialogs, row editor and list, and checks what
 * reaches the store, the clipboard and the user. The fixture replaces the window's question, error
 * and information messages with callbacks that record the text, so tests read them back from
 * asked, errors and infos. Import and export advance on the event loop: the command returns at
 * once, and the test waits for the transfer to end before it looks at the result. Modal dialogs
 * are answered by a handler that must be installed before the call that opens them. Contacts added
 * straight to the store show up in the list at the next open.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QToolBar>

#include "CommitRefusal.h"
#include "ModalAnswerer.h"
#include "TempHome.h"
#include "contacts/ContactTransfer.h"
#include "contacts/ui/ContactsModel.h"
#include "contacts/ui/TAdaugacontact.h"
#include "contacts/ui/TClienti.h"
#include "contacts/ui/TFiltruclienti.h"
#include "i18n/Translator.h"
#include "store/RowKey.h"
#include "widgets/FieldEditor.h"

namespace {

// The order of the members matters: window is built from the database, the key source and the bulk
// flag, so these are declared before it and outlive it when the fixture is destroyed.
struct ContactsWindowTest : ::testing::Test {
    ModalAnswerer dialogs;
    TempHome home;
    RowKey keys;
    // Shared with the window, which turns it on while an import runs and off again when the import
    // ends or is stopped.
    bool bulk = false;
    Translator texts{QString::fromLatin1(MainDatabase::kConnection)};
    TClienti window{home.db.db(), keys, bulk};
    QStringList asked, errors, infos;
    // Read at the moment of each question, so a test can refuse once and then agree without
    // installing a new callback.
    bool answer = true;

    void SetUp() override {
        ASSERT_TRUE(window.StartApp());
        // The texts must be loaded and opened before applyLanguage takes captions from them. Tests
        // later ask the same translator for the expected messages instead of repeating their
        // wording.
        ASSERT_TRUE(texts.loadShippedIfEmpty());
        texts.open();
        window.applyLanguage(texts);
        // Without these callbacks a message would have to be answered by hand. The text is
        // recorded before the answer is returned, so a refused question is still found in asked.
        window.confirm = [this](const QString& text) {
            asked << text;
            return answer;
        };
        window.showError = [this](const QString& text) { errors << text; };
        window.showInfo = [this](const QString& text) { infos << text; };
    }
    void TearDown() override { window.close(); }
    // Writes to the store and leaves the model alone, so an open window does not list the contact
    // until it is opened again. A failed ASSERT here leaves just this helper: the test is marked
    // as failed but goes on.
    void add(const QString& phone, const QString& name, const QString& category = {}) {
        Contact c{phone, name, {}, {}, {}, {}, category, {}};
        ASSERT_TRUE(window.store().insert(c, keys));
    }
    // Reads the model and not the store, so the result has the order, the filter and the rows the
    // user sees. Column 0 is the phone, 1 the name and 6 the category.
    QStringList listed(int column = 0) {
        QStringList out;
        for (int r = 0; r < window.model().rowCount(); ++r)
            out << window.model().index(r, column).data().toString();
        return out;
    }
    // qWaitFor keeps the event loop turning, which the transfer needs to make progress; a blocking
    // sleep would leave it where it is.
    void waitForTransfer() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window.transfer().running(); }, 30000));
    }
    // One clipboard line of seven fields held apart by six tabs: phone, name, four empty fields
    // and the category.
    static QString line(const QString& phone, const QString& name) {
        return phone + QLatin1Char('\t') + name + QStringLiteral("\t\t\t\t\tVIP");
    }
    // 5000 new contacts on the clipboard, imported one millisecond per step so that the
    // import is still running when the test looks at it.
    void startLongImport() {
        // The number is padded to eight digits, so i = 0 gives 0700000000 and i = 4999 gives
        // 0700004999. All are distinct, hence no line is skipped as a duplicate and the count of
        // saved rows equals the count of lines read.
        QStringList lines;
        for (int i = 0; i < 5000; ++i)
            lines << line(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')),
                          QStringLiteral("N"));
        QGuiApplication::clipboard()->setText(lines.join(QStringLiteral("\r\n")));
        window.transfer().stepMs = 1;
    }
    // The navigator's cancel button.
    void cancelEdit() {
        // The button is recognised by its caption, the ballot cross U+2717, so changing that
        // caption in the navigator breaks the tests that cancel an edit.
        for (QAction* a : window.findChild<QToolBar*>()->actions())
            if (a->text() == QString::fromUtf16(u"\u2717")) return a->trigger();
        ADD_FAILURE() << "no cancel button";
    }
    // The editor's controls are found by field name, c0 to c6, with the same numbering as the
    // list's columns. The caller casts to the kind it expects: a line edit for phone and name, a
    // combo box for the category.
    QWidget* control(int column) {
        return window.editor().control(QStringLiteral("c%1").arg(column));
    }
};

// The fourth line has two tabs, so its third field, Address, is the one with no separator after
// it. The import stops there: the two contacts before it stay saved, and the correct line after it
// is not read.
TEST_F(ContactsWindowTest, ImportStopsAtALineWithoutItsThirdTabAndNamesThatField) {
    window.open();
    const QString header = QStringLiteral(
        "Phone\tName\tAddress\tInformation 1\tInformation "
        "2\tInformation 3\tCategory");
    QGuiApplication::clipboard()->setText(
        header + QStringLiteral("\r\n") + line(QStringLiteral("0722000002"), QStringLiteral("B")) +
        QStringLiteral("\r\n") + line(QStringLiteral("0722000001"), QStringLiteral("A")) +
        QStringLiteral("\r\n0722000003\tC\tc@x.ro\r\n") +
        line(QStringLiteral("0722000004"), QStringLiteral("D")));
    window.action(1)->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains(header)) << asked[0].toStdString();
    EXPECT_TRUE(asked[0].startsWith(texts.GetTranslation(QStringLiteral("ID0127"))));
    // The flag is already set when the trigger returns, while the rows are still to be imported by
    // the event loop.
    EXPECT_TRUE(bulk);
    waitForTransfer();
    EXPECT_FALSE(bulk);
    // The error names the line (the header is line 1), and the counts follow.
    EXPECT_EQ(errors,
              QStringList{QStringLiteral(
                  "Missing TAB separator after the field \"Address\", line 4\n\n"
                  "Contacts added / skipped as duplicates / refused as invalid: 2 / 0 / 0")});
    EXPECT_TRUE(infos.isEmpty());
    // Sorted by phone, although the clipboard had the two contacts the other way round.
    EXPECT_EQ(listed(), (QStringList{"0722000001", "0722000002"}));
    EXPECT_TRUE(window.statusLine().isEmpty());
}

// The refusal is set up for the commit of this one number. Its error has to come through to the
// user with the database's own words, the bulk flag has to be released, and the list must not show
// a row that was not stored.
TEST_F(ContactsWindowTest, AnImportThatCannotBeSavedStopsWithTheDatabasesError) {
    window.open();
    refuseCommitsWhen(home.db.db(), QStringLiteral("Customers"),
                      QStringLiteral("NEW.C0 = '0722000001'"));
    QGuiApplication::clipboard()->setText(line(QStringLiteral("0722000001"), QStringLiteral("A")));
    window.action(1)->trigger();
    waitForTransfer();
    EXPECT_FALSE(bulk);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith(texts.GetTranslation(QStringLiteral("ID0591")) +
                                     QStringLiteral(" 0, line 1\n")))
        << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("FOREIGN KEY"))) << errors[0].toStdString();
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_TRUE(window.statusLine().isEmpty());
}

TEST_F(ContactsWindowTest, ACancelledImportConfirmationImportsNothing) {
    window.open();
    answer = false;
    QGuiApplication::clipboard()->setText(line(QStringLiteral("0722000001"), QStringLiteral("A")));
    window.action(1)->trigger();
    EXPECT_FALSE(bulk);
    // Lets the event loop run for a moment: an import started in spite of the refusal would get
    // time to store its row and be noticed.
    QTest::qWait(50);
    EXPECT_EQ(window.store().count(), 0);
}

TEST_F(ContactsWindowTest, ExportPutsTheFilteredListOnTheClipboardAndAnEmptyListNothing) {
    window.open();
    // A marker text: if it is still there after the export of an empty list, the clipboard was not
    // written, not even with the header.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    window.action(2)->trigger();
    waitForTransfer();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));

    add(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("VIP"));
    add(QStringLiteral("0722000002"), QStringLiteral("Bob"), QStringLiteral("VIP"));
    add(QStringLiteral("0733000003"), QStringLiteral("Cip"));
    // The three contacts went straight into the store, so the window is opened again to list them.
    window.close();
    window.open();
    window.sortBy(1);
    window.sortBy(1);  // the same title again: descending
    EXPECT_EQ(window.listQuery().orderBy, QStringLiteral("C1 DESC"));
    EXPECT_EQ(listed(1), (QStringList{"Cip", "Bob", "Ana"}));
    window.action(2)->trigger();
    waitForTransfer();
    const QString exported = QGuiApplication::clipboard()->text();
    // The lines follow the list's descending order by name, are joined by CR LF with none after
    // the last, and keep their empty fields. The contact without a category therefore ends in a
    // tab.
    EXPECT_EQ(
        exported,
        QStringLiteral("Phone\tName\tAddress\tInformation 1\tInformation 2\tInformation "
                       "3\tCategory\r\n0733000003\tCip\t\t\t\t\t\r\n0722000002\tBob\t\t\t\t\tVIP"
                       "\r\n0722000001\tAna\t\t\t\t\tVIP"));

    // Deleted and imported again, the book is the same.
    window.action(4)->trigger();
    EXPECT_EQ(asked.last(), texts.GetTranslation(QStringLiteral("ID0134")));
    EXPECT_EQ(window.model().rowCount(), 0);
    // The clipboard still holds the export, so its header line has to be recognised and skipped
    // for the count to be 3 added and 0 refused.
    window.action(1)->trigger();
    waitForTransfer();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(infos,
              QStringList{QStringLiteral(
                  "Contacts added / skipped as duplicates / refused as invalid: 3 / 0 / 0")});
    // The reloaded list keeps the descending order chosen before the contacts were deleted.
    EXPECT_EQ(listed(1), (QStringList{"Cip", "Bob", "Ana"}));
    // Imported again, every line is a duplicate; refused lines are named.
    QGuiApplication::clipboard()->setText(exported + QStringLiteral("\r\n07ab12cd\tX\t\t\t\t\t"));
    window.action(1)->trigger();
    waitForTransfer();
    EXPECT_EQ(infos.last(),
              QStringLiteral("Contacts added / skipped as duplicates / refused as invalid: 0 / 3 / "
                             "1\nInvalid lines: 5"));
    EXPECT_EQ(listed(6), (QStringList{"", "VIP", "VIP"}));
}

TEST_F(ContactsWindowTest, RenuntaStopsAnImportAndKeepsTheRowsAlreadySaved) {
    window.open();
    startLongImport();
    EXPECT_FALSE(window.stopButton()->isVisible());
    window.action(1)->trigger();
    // The click has to come while the import is under way. Progress out of 5000 in the status line
    // shows that it is, and the step of one millisecond leaves time to act before it ends.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.statusLine().contains(QStringLiteral("/5000")); }));
    EXPECT_TRUE(window.statusLine().startsWith(QStringLiteral("Import contacts ")));
    window.cancelButton()->click();
    // Checked before waiting: the flag is released by the stop itself, not at some later turn of
    // the event loop.
    EXPECT_FALSE(bulk);
    waitForTransfer();
    EXPECT_TRUE(window.isVisible());  // Renunţă stopped the import, it did not close
    const int kept = window.store().count();
    // Both bounds are needed: more than 0 shows that the stop did not undo what was saved, fewer
    // than 5000 that it really cut the import short.
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 5000);
    EXPECT_EQ(window.model().rowCount(), kept);
    EXPECT_TRUE(window.statusLine().isEmpty());
    // It says how far it got; every line read was a new contact.
    ASSERT_EQ(infos.size(), 1);
    EXPECT_EQ(infos[0], texts.GetTranslation(QStringLiteral("ID0626")) +
                            QStringLiteral(" %1/5000\n\n").arg(kept) +
                            QStringLiteral("Contacts added / skipped as duplicates / refused "
                                           "as invalid: %1 / 0 / 0")
                                .arg(kept));
}

TEST_F(ContactsWindowTest, ALongImportShowsAStopButtonBesideItsProgress) {
    window.open();
    startLongImport();
    window.action(1)->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.statusLine().contains(QStringLiteral("/5000")); }));
    QPushButton* stop = window.stopButton();
    EXPECT_TRUE(stop->isVisible());
    EXPECT_EQ(stop->text(), QStringLiteral("Cancel"));
    // Having the same parent as the status label is what the test takes for being beside the
    // progress text.
    EXPECT_EQ(stop->parentWidget(),
              window.findChild<QLabel*>(QStringLiteral("statusLine"))->parentWidget());
    stop->click();
    waitForTransfer();
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(window.isVisible());
    const int kept = window.store().count();
    EXPECT_LT(kept, 5000);
    ASSERT_EQ(infos.size(), 1);
    // The number reported to the user must be the number of rows in the store, since each line
    // read was a new contact.
    EXPECT_TRUE(infos[0].contains(QStringLiteral(" %1/5000").arg(kept))) << infos[0].toStdString();
}

TEST_F(ContactsWindowTest, TheCategoryBoxOffersEachNumberedCategoryOnceAndTheCategoriesInUse) {
    add(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("Category 05"));
    add(QStringLiteral("0722000002"), QStringLiteral("Bob"), QStringLiteral("Agents"));
    window.open();
    auto* box = qobject_cast<QComboBox*>(control(6));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isEditable());
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    // An empty entry may be in the box and is not counted.
    items.removeAll(QString());
    // One hundred numbered categories, 00 to 99, plus Agents make 101. Category 05 is both
    // numbered and in use, and would make 102 if it were listed twice.
    EXPECT_EQ(items.size(), 101);
    EXPECT_EQ(items.first(), QStringLiteral("Agents"));
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(items.count(QStringLiteral("Category %1").arg(n, 2, 10, QLatin1Char('0'))), 1);
    // The contact shown keeps its own category.
    EXPECT_EQ(box->currentText(), QStringLiteral("Category 05"));
}

// Each attempt types into the add dialog and presses Enter; a refused one
// must bring the dialog back with what was typed, and change nothing.
TEST_F(ContactsWindowTest, TheAddDialogRefusesWhatTheImportRefusesAndKeepsWhatWasTyped) {
    add(QStringLiteral("0722000001"), QStringLiteral("Ana"));
    add(QStringLiteral("0722000002"), QStringLiteral("Bob"));
    window.open();
    window.goTo(1);
    struct Attempt {
        // The strings are typed as they stand, blanks included, so a row can tell whether the
        // check ignores blanks and whether the dialog keeps them.
        const char* phone;
        const char* name;
        const char* error;  // the text id of the refusal, and what it names; empty: saved
        const char* named;
    };
    // The third number is Ana's with a blank on each side. It must be found as a duplicate all the
    // same, and the message must name her. The last row is accepted and ends the series.
    const Attempt attempts[] = {
        {"", "", "ID0620", ""},
        {"07ab12cd", "Typed", "ID0621", ""},
        {" 0722000001 ", "Typed", "ID0622", "\"Ana\""},
        {"0722000009", "New", "", ""},
    };
    int shown = 0;
    QStringList kept;  // the boxes as each dialog after the first came back
    // The handler runs for each dialog, including those that come back after a refusal, and shown
    // picks the attempt to type. Four attempts with three refusals therefore mean four dialogs,
    // all inside the single addContact call below.
    dialogs.onDialog([&](QDialog* d) {
        auto* add = qobject_cast<TAdaugacontact*>(d);
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->focusWidget(), add->box(0));
        // Read before anything is typed, so these are the values the window put back from the
        // refused attempt.
        if (shown > 0) kept << add->box(0)->text() + QLatin1Char('|') + add->box(1)->text();
        // Ends the exchange if a dialog comes up after the last attempt; indexing attempts with 4
        // would read past its end.
        if (shown >= int(std::size(attempts))) return d->reject();
        add->box(0)->setText(QString::fromUtf8(attempts[shown].phone));
        add->box(1)->setText(QString::fromUtf8(attempts[shown].name));
        add->box(6)->setText(QStringLiteral("VIP"));
        ++shown;
        // Enter in any box saves.
        QTest::keyClick(add->box(6), Qt::Key_Return);
    });
    EXPECT_TRUE(window.addContact());
    EXPECT_EQ(shown, 4);
    ASSERT_EQ(errors.size(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_FALSE(texts.GetTranslation(attempts[i].error).isEmpty());
        EXPECT_TRUE(errors[i].startsWith(texts.GetTranslation(attempts[i].error)))
            << errors[i].toStdString();
        // For the first two attempts named is empty, and an empty string is contained in any text,
        // so this check has weight for the duplicate alone.
        EXPECT_TRUE(errors[i].contains(QString::fromUtf8(attempts[i].named)))
            << errors[i].toStdString();
    }
    // The duplicate is reported in the program's own words and not as the constraint error of the
    // database.
    EXPECT_FALSE(errors[2].contains(QStringLiteral("UNIQUE")));
    EXPECT_EQ(kept, (QStringList{"|", "07ab12cd|Typed", " 0722000001 |Typed"}));
    EXPECT_EQ(listed(1), (QStringList{"Ana", "Bob", "New"}));
    EXPECT_EQ(window.store().select({}).last().category, QStringLiteral("VIP"));

    // Cancelled after a refusal, the dialog adds nothing and the list stays where it was.
    window.goTo(1);
    // The new handler shares this counter, so it starts from 0 again. Its first dialog enters
    // Bob's number and is refused; the second, the one that came back, is cancelled.
    shown = 0;
    dialogs.onDialog([&](QDialog* d) {
        auto* add = qobject_cast<TAdaugacontact*>(d);
        if (shown++ > 0) return d->reject();
        add->box(0)->setText(QStringLiteral("0722000002"));
        add->saveButton()->click();
    });
    EXPECT_FALSE(window.addContact());
    EXPECT_EQ(window.store().count(), 3);
    EXPECT_EQ(window.model().rowCount(), 3);
    // No unsaved row may be left in the model, and both the editor and the list must still be on
    // row 1, chosen before the dialog opened.
    EXPECT_EQ(window.model().pendingRow(), -1);
    EXPECT_EQ(window.editor().currentRow(), 1);
    EXPECT_EQ(window.list().currentIndex().row(), 1);
}

// Typed in the editor, a contact the import would refuse is refused the
// same way, by every road that leaves the row: Salvează, another row, a sort.
TEST_F(ContactsWindowTest, TheEditorRefusesWhatTheImportRefusesAndKeepsTheTypedRow) {
    add(QStringLiteral("0722000001"), QStringLiteral("Ana"));
    add(QStringLiteral("0722000002"), QStringLiteral("Bob"));
    window.open();
    auto* phone = qobject_cast<QLineEdit*>(control(0));
    auto* name = qobject_cast<QLineEdit*>(control(1));
    ASSERT_TRUE(phone && name);
    EXPECT_EQ(phone->maxLength(), 50);
    // The whole store is kept for comparison, so a refused edit that changed any contact would
    // show, not just one that changed the edited row.
    const QList<Contact> before = window.store().select({});

    struct Case {
        bool insert;  // a new row from the navigator, or Ana's row edited
        const char* phone;
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {true, "", "", "ID0620"},  // an empty contact
        {true, "07ab12cd", "Typed", "ID0621"},
        {false, "", "Typed", "ID0620"},
        {false, "0722000002", "Changed", "ID0622"},  // Bob's number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phone);
        ASSERT_FALSE(texts.GetTranslation(c.error).isEmpty());
        if (c.insert)
            window.insertContact();
        else
            window.goTo(0);
        // Two contacts are stored, so a new row is 2 and Ana's is 0. Each way of leaving must end
        // on this same row.
        const int row = window.editor().currentRow();
        phone->setText(QString::fromUtf8(c.phone));
        name->setText(QString::fromUtf8(c.name));
        // goTo and sortBy are wrapped to return false just to share a signature with save. For
        // them the proof is in the checks that follow: one error, the same row in editor and list,
        // and the typed text untouched.
        for (const std::function<bool()>& leave :
             std::initializer_list<std::function<bool()>>{[&] { return window.save(); },
                                                          [&] {
                                                              // Any row but the one being edited: from row 0 to
                                                              // row 1, from another row to row 0.
                                                              window.goTo(row == 0 ? 1 : 0);
                                                              return false;
                                                          },
                                                          [&] {
                                                              window.sortBy(1);
                                                              return false;
                                                          }}) {
            // Cleared for each way of leaving, so exactly one message is expected from each. After
            // the loop errors holds the message of the last one, the sort.
            errors.clear();
            EXPECT_FALSE(leave());
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errors[0].startsWith(texts.GetTranslation(c.error)))
                << errors[0].toStdString();
            EXPECT_TRUE(window.isVisible());
            EXPECT_EQ(window.editor().currentRow(), row);
            EXPECT_EQ(window.list().currentIndex().row(), row);
            EXPECT_EQ(phone->text(), QString::fromUtf8(c.phone));
            EXPECT_EQ(name->text(), QString::fromUtf8(c.name));
        }
        // The std::string makes this a comparison of the characters; two const char pointers would
        // be compared by address.
        if (c.error == std::string("ID0622")) {
            EXPECT_TRUE(errors[0].endsWith("\"Bob\""));
        }
        EXPECT_EQ(window.store().select({}), before);
        // The refused row is still being edited and would block the next case from moving, so the
        // edit is thrown away. For an inserted row this also removes the row, which is why two
        // rows remain at the end.
        cancelEdit();
    }
    EXPECT_EQ(window.model().rowCount(), 2);

    // Put right, the edit is stored, without the blanks typed around it.
    window.goTo(0);
    phone->setText(QStringLiteral(" 0722000003 "));
    name->setText(QStringLiteral("Ana Maria"));
    EXPECT_TRUE(window.save());
    // A successful save also closes the window, whereas the refused ones above left it open.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.store().nameByPhone(QStringLiteral("0722000003")),
              QStringLiteral("Ana Maria"));
    // The old number is gone, so the edit changed Ana's row and did not add a second one.
    EXPECT_FALSE(window.store().VerificClient(QStringLiteral("0722000001")));
}

TEST_F(ContactsWindowTest, TheFilterDialogNarrowsTheListAndRenuntaShowsAllAgain) {
    add(QStringLiteral("0722000001"), QStringLiteral("Ana Pop"));
    add(QStringLiteral("0722000002"), QStringLiteral("O'Brien"));
    add(QStringLiteral("0733000003"), QStringLiteral("Bob"));
    window.open();
    // This handler stays in place for later dialogs too, so its checks run again when the filter
    // is opened a second time: after Show all contacts the boxes must be empty once more.
    dialogs.onDialog([&](QDialog* d) {
        auto* f = qobject_cast<TFiltruclienti*>(d);
        ASSERT_NE(f, nullptr);
        for (int c = 0; c < 7; ++c) {
            EXPECT_TRUE(f->text(c)->text().isEmpty());
            EXPECT_EQ(f->mode(c)->currentText(), QStringLiteral("Contains"));
        }
        f->text(0)->setText(QStringLiteral("0722"));
        // The enum value is used as the index in the box, so the order of the modes in the box and
        // in MatchMode must agree.
        f->mode(0)->setCurrentIndex(int(MatchMode::BeginsWith));
        f->text(1)->setText(QStringLiteral("o'b"));
        f->filterButton()->click();
    });
    EXPECT_FALSE(window.filterIndicator().isVisible());
    window.filterButton()->click();
    // Ana's number begins with 0722 but her name has no match, and the third contact fails on the
    // phone. What remains is the name with the apostrophe, found although the text was typed in
    // lower case.
    EXPECT_EQ(listed(), QStringList{QStringLiteral("0722000002")});
    // One bound value for each box filled in; the empty boxes add no condition.
    EXPECT_EQ(window.listQuery().params.size(), 2);
    // The narrowed list says so, and what it asks for.
    EXPECT_TRUE(window.filterIndicator().isVisible());
    EXPECT_EQ(window.filterIndicator().text(),
              QStringLiteral("Filter: Phone Begins with \"0722\"; Name Contains \"o'b\""));
    EXPECT_TRUE(window.showAllButton()->isVisible());
    EXPECT_EQ(window.showAllButton()->text(), QStringLiteral("Show all contacts"));
    window.sortBy(1);  // sorting keeps the filter, and says so
    EXPECT_EQ(listed().size(), 1);
    EXPECT_TRUE(window.filterIndicator().isVisible());
    window.showAllButton()->click();
    EXPECT_EQ(listed().size(), 3);
    EXPECT_FALSE(window.filterIndicator().isVisible());

    window.filterButton()->click();
    EXPECT_TRUE(window.filterIndicator().isVisible());
    // From here on the dialog is cancelled, which must drop the filter that is in force and not
    // merely leave it unchanged.
    dialogs.onDialog([](QDialog* d) { d->reject(); });
    window.filterButton()->click();
    EXPECT_EQ(listed().size(), 3);
    EXPECT_FALSE(window.filterIndicator().isVisible());
    // Shown again, the window lists everyone, and says nothing of a filter.
    dialogs.onDialog([](QDialog* d) {
        auto* f = qobject_cast<TFiltruclienti*>(d);
        f->text(6)->setText(QStringLiteral("x"));
        f->filterButton()->click();
    });
    window.filterButton()->click();
    EXPECT_TRUE(window.filterIndicator().isVisible());
    window.close();
    window.open();
    EXPECT_EQ(listed().size(), 3);
    EXPECT_FALSE(window.filterIndicator().isVisible());
}

TEST_F(ContactsWindowTest, TheTemplateCountsItsLengthAndItsMenuInsertsPlaceholders) {
    window.open();
    EXPECT_EQ(window.counter().text(), QStringLiteral("0 / 160"));
    window.setTemplateText(QStringLiteral("Hello NAME!"));
    EXPECT_EQ(window.counter().text(), QStringLiteral("11 / 160"));
    QTextCursor cursor = window.templateBox().textCursor();
    // Selects positions 6 to 10, the word NAME, so that the placeholder replaces it.
    cursor.setPosition(6);
    cursor.setPosition(10, QTextCursor::KeepAnchor);
    window.templateBox().setTextCursor(cursor);
    const QList<QAction*> items = window.templateMenu().actions();
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[1]->text(), QStringLiteral("Name"));
    items[1]->trigger();
    // The marker comes with a blank on each side, and the text had one before the selection, hence
    // the two blanks after Hello.
    EXPECT_EQ(window.templateText(), QStringLiteral("Hello  [N] !"));
    // The cursor is now behind the first marker and before the exclamation mark, so the second one
    // lands between them.
    items[3]->trigger();
    EXPECT_EQ(window.templateText(), QStringLiteral("Hello  [N]  [I1] !"));
    // Shown again, the window starts with an empty template.
    window.close();
    window.open();
    EXPECT_EQ(window.templateText(), QString());
    EXPECT_EQ(window.counter().text(), QStringLiteral("0 / 160"));
}

// Markers are counted as the contact with the longest values will receive
// them, and the counter says so.
TEST_F(ContactsWindowTest, TheTemplateCountsMarkersAsTheLongestContactFillsThem) {
    add(QStringLiteral("0722000001"), QStringLiteral("Ana"));
    add(QStringLiteral("0722000002"), QStringLiteral("Constantin Ionescu"));
    window.open();
    window.setTemplateText(QStringLiteral("Hello [N]"));
    const QString note = texts.GetTranslation(QStringLiteral("ID0631"));
    // An empty translation would let the comparison below pass without any note being shown.
    ASSERT_FALSE(note.isEmpty());
    // "Hello " and the 18 characters of the longer name, as a plain message.
    EXPECT_EQ(window.counter().text(), QStringLiteral("24 / 160  ") + note);
    window.setTemplateText(QStringLiteral("Hello"));
    // With no marker left the length is the same for all contacts, so the note disappears.
    EXPECT_EQ(window.counter().text(), QStringLiteral("5 / 160"));
}

TEST_F(ContactsWindowTest, CommandsAndButtonsTakeTheirCaptionsInTheChosenLanguage) {
    // The language has to be chosen first: applyLanguage takes the captions from the translator as
    // it stands at that moment.
    texts.setLanguage(1);
    window.applyLanguage(texts);
    const char* expected[] = {"Importă contacte",
                              "Exportă contacte",
                              "Șterge contact",
                              "Șterge toate contactele",
                              "Adaugă contact",
                              "Trimite SMS",
                              "Trimite SMS la toate contactele",
                              "Trimite e-mail",
                              "Trimite e-mail la toate contactele",
                              "Trimite e-mail și SMS",
                              "Trimite e-mail și SMS la toate contactele"};
    // Commands are numbered from 1 and the array from 0. These are the numbers used with action()
    // throughout the tests, so 1 is import, 2 export, 3 delete and 4 delete all.
    for (int n = 1; n <= 11; ++n) {
        ASSERT_NE(window.action(n), nullptr);
        EXPECT_EQ(window.action(n)->text(), QString::fromUtf8(expected[n - 1])) << n;
        EXPECT_TRUE(window.list().actions().contains(window.action(n)));
    }
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Contacte"));
    EXPECT_EQ(window.sendSmsButton()->text(), QStringLiteral("Trimite SMS"));
    EXPECT_EQ(window.sendMailButton()->text(), QStringLiteral("Trimite e-mail"));
    EXPECT_EQ(window.labels().first(), QStringLiteral("Telefon"));
    int scheduled = 0;
    window.openSchedule = [&] { ++scheduled; };
    window.scheduleButton()->click();
    EXPECT_EQ(scheduled, 1);
}

TEST_F(ContactsWindowTest, ExportInvokedAgainStopsAndTheLinesSoFarReachTheClipboard) {
    // One transaction around the 3000 inserts saves a commit for each of them.
    ASSERT_TRUE(home.db.db().transaction());
    for (int i = 0; i < 3000; ++i) add(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), {});
    ASSERT_TRUE(home.db.db().commit());
    window.open();
    window.transfer().stepMs = 1;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    window.action(2)->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.statusLine().contains(QStringLiteral("/3000")); }));
    EXPECT_TRUE(window.statusLine().startsWith(QStringLiteral("Export contacts ")));
    // The same command that started the export stops it while it runs.
    window.action(2)->trigger();
    EXPECT_FALSE(bulk);
    waitForTransfer();
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // A full export would be 3001 lines, the header and 3000 contacts. More than one line also
    // shows that the marker text was replaced and that at least one contact followed the header.
    EXPECT_GT(lines.size(), 1);
    EXPECT_LT(lines.size(), 3001);
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("Phone\tName\t")));
}

TEST_F(ContactsWindowTest, TheNavigatorInsertsAKeyedRowAndTitlesSortAscendingFirst) {
    add(QStringLiteral("0722000002"), QStringLiteral("Bob"));
    add(QStringLiteral("0722000001"), QStringLiteral("Ana"));
    window.open();
    // Listed by phone already, but not through a title: the first click is ascending.
    window.list().horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(window.listQuery().orderBy, QStringLiteral("C0 ASC"));
    window.list().horizontalHeader()->sectionClicked(0);
    EXPECT_EQ(listed(), (QStringList{"0722000002", "0722000001"}));
    window.list().horizontalHeader()->sectionClicked(1);
    EXPECT_EQ(window.listQuery().orderBy, QStringLiteral("C1 ASC"));

    window.insertContact();
    const int row = window.editor().currentRow();
    EXPECT_EQ(row, 2);
    // The key is given when the row is inserted, before anything is typed or saved.
    EXPECT_EQ(window.model().contact(row).cnp.size(), 25);
    qobject_cast<QLineEdit*>(control(0))->setText(QStringLiteral("0722000003"));
    qobject_cast<QComboBox*>(control(6))->setEditText(QStringLiteral("Category 07"));
    EXPECT_TRUE(window.save());
    // The category was stored with a capital letter and is looked up without it, so the group
    // query must ignore case.
    const QList<Contact> stored =
        window.store().select(ContactQuery::group(QStringLiteral("category 07")));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].phone, QStringLiteral("0722000003"));
}

TEST_F(ContactsWindowTest, DeletingTheCurrentContactAsksFirst) {
    add(QStringLiteral("0722000001"), QStringLiteral("Ana"));
    add(QStringLiteral("0722000002"), QStringLiteral("Bob"));
    window.open();
    window.goTo(1);
    // The same command is run twice, first refused and then confirmed, to show that the answer
    // alone decides whether the row goes.
    answer = false;
    window.action(3)->trigger();
    EXPECT_EQ(asked.last(), texts.GetTranslation(QStringLiteral("ID0133")));
    EXPECT_EQ(window.store().count(), 2);
    answer = true;
    window.action(3)->trigger();
    EXPECT_EQ(listed(1), QStringList{QStringLiteral("Ana")});
    // The deleted contact was the last row, so the current one moves to the contact that remains.
    EXPECT_EQ(window.currentContact()->name, QStringLiteral("Ana"));
}

}  // namespace
