/*
 * Drives the translation window inside a running main window and checks how saved languages,
 * clipboard imports, right-to-left layout and right alignment reach the other windows. A test
 * calls start(), sets a control or imports a table, and commits with SalveazaClick before
 * comparing captions, layout or stored parameters; the rejected import has nothing to save and
 * compares exports instead. Captions of the built-in languages are compared with the parsed
 * shipped text, so rewording one needs no change here. Parameters, the clipboard and the
 * application's layout direction are shared state, which makes the order of steps matter.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QTextDocument>

#include "MainWindowRig.h"
#include "ModalAnswerer.h"
#include "TempHome.h"
#include "app/TErrorLog.h"
#include "app/TVelmoraSMS.h"
#include "contacts/ui/TClienti.h"
#include "contacts/ui/TTrimite.h"
#include "i18n/TranslationText.h"
#include "i18n/Translator.h"
#include "i18n/ui/TTranslate.h"
#include "intake/SubmissionText.h"
#include "schedule/ui/TProgramare.h"
#include "store/MessageRow.h"
#include "users/ui/TUsers.h"
#include "widgets/ListAlignment.h"

namespace {

// The shipped text of an identifier in language 0 (English) or 1 (Romanian).
QString shipped(const char* id, int language) {
    // Parsed on the first call only; later lookups reuse the list.
    static const QList<translation_text::Entry> entries =
        translation_text::parse(Translator::shippedText());
    // The match is case-sensitive and the first hit wins. An unknown identifier yields a null
    // string, which compares equal to an empty caption.
    for (const auto& e : entries)
        if (e.id == QLatin1String(id)) return e.texts.value(language);
    return {};
}

struct LanguageWindowTest : MainWindowRig {
    // Layout direction belongs to the whole application, so without this reset a right-to-left
    // test would leak into the next one.
    void TearDown() override {
        MainWindowRig::TearDown();
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }
    TTranslate& lang() { return window->languageWindow(); }
    // Found by object name and dereferenced at once, so the combo box has to keep the name
    // "Language".
    QComboBox& selector() { return *lang().findChild<QComboBox*>(QStringLiteral("Language")); }
    QCheckBox& forceRightToLeft() {
        return *lang().findChild<QCheckBox*>(QStringLiteral("ForceRightToLeft"));
    }
    // Imports the clipboard text through the window's context command.
    void importFromClipboard(const QString& text, bool append = false) {
        // The clipboard must be filled before the command is triggered, since that is where the
        // command takes its text from.
        QApplication::clipboard()->setText(text);
        append ? lang().AdaugaClick() : lang().ImportaClick();
        // The import can outlast the click, so events are processed until importing() turns false,
        // for at most 30 seconds. A failed ASSERT leaves only this helper; the calling test
        // carries on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !lang().importing(); }, 30000));
    }
    // The captions of several windows, in the order of the identifiers below.
    QStringList captions() {
        return {window->windowTitle(),
                window->action(1)->text(),
                window->action(36)->text(),
                window->contactsWindow().windowTitle(),
                window->errorLog()->windowTitle(),
                window->scheduleWindow()->windowTitle(),
                lang().windowTitle()};
    }
    // Pairs with captions() by position, so both lists must change together. Action numbers and
    // identifiers need not agree: action 36 goes with ID0030.
    static QStringList expected(int language) {
        QStringList out;
        for (const char* id :
             {"ID0040", "ID0001", "ID0030", "ID0084", "ID0212", "ID0359", "ID0111"})
            out << shipped(id, language);
        return out;
    }
    // Queues a message through the engine, then reads C7 from the row with the highest CNP, which
    // relies on the newest row having the highest value.
    QString stateTextOfNewRow() {
        const SubmissionConverter::Submitted s = window->engine().submitNow(
            submission::tagged(QStringLiteral("0722000111"), {}, {}, QStringLiteral("hello")));
        // EXPECT is used because gtest's ASSERT macros cannot return from a function that has a
        // result.
        EXPECT_TRUE(s.queued);
        QSqlQuery q(home.db.db());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT C7 FROM Messages ORDER BY CNP DESC")) &&
                    q.next());
        return q.value(0).toString();
    }
};

TEST_F(LanguageWindowTest, SavingALanguageRelabelsEveryOpenWindowAndTheStateTextsOfNewRows) {
    params.SetParam_Boolean(QStringLiteral("Authentification"), false);
    start();
    ASSERT_EQ(captions(), expected(0));
    EXPECT_EQ(stateTextOfNewRow(), shipped("ID0061", 0));
    // The schedule window is not shown here, yet its title is compared too, so hidden windows must
    // also be relabelled.
    window->contactsWindow().show();
    window->errorLog()->show();
    lang().show();
    ASSERT_EQ(selector().count(), 2);
    selector().setCurrentIndex(1);
    lang().SalveazaClick();

    EXPECT_EQ(captions(), expected(1));
    EXPECT_EQ(stateTextOfNewRow(), shipped("ID0061", 1));
    // The default of -1 tells a parameter that was never stored from a stored 0 or 1.
    EXPECT_EQ(params.GetParam_Integer(QStringLiteral("Language"), -1), 1);
    // Saving hides the window, which is why it is shown again before the second change.
    EXPECT_FALSE(lang().isVisible());

    // And back, as an operator trying it out would.
    lang().show();
    EXPECT_EQ(selector().currentIndex(), 1);
    selector().setCurrentIndex(0);
    lang().SalveazaClick();
    EXPECT_EQ(captions(), expected(0));
}

TEST_F(LanguageWindowTest, AnImportOfTwoLanguagesOffersTheirNamesAndCaptionsFollowTheChosenLine) {
    start();
    lang().show();
    // Tabs separate the identifier from one text per language, and the ID0000 row supplies the
    // language names. The lower-case "id0001" must still reach action 1, as checked after saving.
    importFromClipboard(
        QStringLiteral("ID0000\tNorth\tSouth\r\n"
                       "id0001\tNorth log in\tSouth log in\r\n"
                       "ID0111\tNorth language\tSouth language\r\n"));
    EXPECT_TRUE(lang().note().isEmpty());
    EXPECT_EQ(selector().count(), 2);
    EXPECT_EQ(selector().itemText(1), QStringLiteral("South"));
    const QList<QLabel*> labels = lang().findChildren<QLabel*>();
    const auto shows = [&](const QString& text) {
        return std::any_of(labels.begin(), labels.end(),
                           [&](QLabel* l) { return l->text() == text; });
    };
    EXPECT_TRUE(shows(QStringLiteral("North :")));
    EXPECT_TRUE(shows(QStringLiteral("South :")));
    // With only two languages imported, the third label has a number but no name.
    EXPECT_TRUE(shows(QStringLiteral("3. :")));
    // Exactly the three imported identifiers remain, so a plain import replaces the table instead
    // of merging into it.
    EXPECT_EQ(lang().findChild<QListWidget*>(QStringLiteral("ID"))->count(), 3);

    selector().setCurrentIndex(1);
    lang().SalveazaClick();
    EXPECT_EQ(window->action(1)->text(), QStringLiteral("South log in"));
    EXPECT_EQ(lang().windowTitle(), QStringLiteral("South language"));
    // Identifiers the imported table lacks keep their English text, never a blank caption.
    EXPECT_EQ(window->action(2)->text(), shipped("ID0002", 0));
    EXPECT_EQ(window->contactsWindow().windowTitle(), shipped("ID0084", 0));
    for (QAction* a : window->findChildren<QAction*>()) {
        if (a->objectName().startsWith(QLatin1String("Action"))) {
            EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
        }
    }
}

TEST_F(LanguageWindowTest, AClipboardWhoseFirstLineIsNotATableChangesNothing) {
    start();
    lang().show();
    const int rows = lang().findChild<QListWidget*>(QStringLiteral("ID"))->count();
    // Makes sure a full table is loaded, so that an unchanged count later on means something.
    ASSERT_GT(rows, 400);
    // The export goes to the clipboard, so it has to be copied out before the next import
    // overwrites it.
    const QString before = [&] {
        lang().ExportaClick();
        return QApplication::clipboard()->text();
    }();
    // The second line is a well-formed row for ID0001; the whole text must still be refused
    // because of its first line.
    importFromClipboard(QStringLiteral("Dear operator,\r\nID0001\tjunk\tjunk\r\n"));
    EXPECT_EQ(lang().note(), shipped("ID0780", 0));
    // Takes the append route, which must leave the table alone as well.
    importFromClipboard(QString::fromUtf8("\x01\x02 binary junk \xff"), true);
    EXPECT_EQ(lang().findChild<QListWidget*>(QStringLiteral("ID"))->count(), rows);
    // Comparing the full export catches altered texts that an equal row count would miss.
    lang().ExportaClick();
    EXPECT_EQ(QApplication::clipboard()->text(), before);
    EXPECT_EQ(window->action(1)->text(), shipped("ID0001", 0));
}

TEST_F(LanguageWindowTest, RightToLeftMirrorsTheOpenWindowsAndReversesAssembledTexts) {
    start();
    window->contactsWindow().show();
    lang().show();
    forceRightToLeft().setChecked(true);
    lang().SalveazaClick();
    EXPECT_TRUE(window->isRightToLeft());
    EXPECT_TRUE(window->contactsWindow().isRightToLeft());
    EXPECT_TRUE(lang().isRightToLeft());
    // A text document holds its own default alignment, so it is checked apart from the widget's
    // direction.
    EXPECT_EQ(window->sendDialog().textBox()->document()->defaultTextOption().alignment(),
              Qt::AlignRight);
    EXPECT_EQ(window->errorLog()
                  ->findChild<QPlainTextEdit*>()
                  ->document()
                  ->defaultTextOption()
                  .alignment(),
              Qt::AlignRight);
    EXPECT_TRUE(params.GetParam_Boolean(QStringLiteral("Force right to left"), false));
    // The pieces are joined last to first: "a", " ", "b" gives "b a".
    EXPECT_EQ(
        window->texts().GetWriting({QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("b")}),
        QStringLiteral("b a"));

    lang().show();
    forceRightToLeft().setChecked(false);
    lang().SalveazaClick();
    EXPECT_FALSE(window->contactsWindow().isRightToLeft());
}

// The contacts, users and schedule lists follow "Right alignment" like the
// message grid: cells and titles, also for a list opened after the change.
TEST_F(LanguageWindowTest, RightAlignmentMovesTheCellsAndTitlesOfEveryList) {
    start();
    window->contactsWindow().show();
    auto* rightAlign = lang().findChild<QCheckBox*>(QStringLiteral("RightAlignment"));
    // Right comes first so that the second pass has a change to undo.
    for (const bool right : {true, false}) {
        lang().show();
        rightAlign->setChecked(right);
        lang().SalveazaClick();
        window->usersWindow().open();
        const Qt::Alignment side = right ? Qt::AlignRight : Qt::AlignLeft;
        for (QTableView* list : {&window->contactsWindow().list(), &window->usersWindow().list(),
                                 &window->scheduleWindow()->list()}) {
            SCOPED_TRACE(list->parent()->objectName().toStdString());
            // The cast gives null for any other delegate type, and the ASSERT stops before it is
            // used.
            auto* cells = qobject_cast<AlignedTextDelegate*>(list->itemDelegate());
            ASSERT_NE(cells, nullptr);
            EXPECT_EQ(cells->alignment(), side);
            // The header's alignment may carry a vertical flag as well; the mask keeps the
            // horizontal part, so AlignRight | AlignVCenter compares as AlignRight.
            EXPECT_EQ(list->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask,
                      side);
        }
        // The default is the opposite of the expected value, so a parameter that was not stored
        // fails in both passes.
        EXPECT_EQ(params.GetParam_Boolean(QStringLiteral("Right alignment"), !right), right);
    }
}

}  // namespace
