/*
 * Tests the editor that builds a title, a control and a button for the fields of a table model.
 * The data source fills a set of parallel lists, one entry per field; setField() picks the field
 * that the following Cf_ calls read or change, and the controls are built from those lists. With
 * Cf_Refresh off, changes are only recorded, and switching it on builds them once. Edits stay in
 * the controls until submit() writes them, so stored values are read back with separate SQL. Sizes
 * and positions are checked to the pixel.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QStandardItemModel>
#include <QTest>
#include <QTextEdit>
#include <functional>

#include "TempHome.h"
#include "widgets/FieldControls.h"
#include "widgets/FieldEditor.h"

// Declared in the global namespace, where QString lives, so that googletest finds it by argument
// lookup and prints strings readably when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using K = TTypeEdit;

// The order matters: the tests expect the controls to offer the items in exactly this sequence.
const QStringList kUserTypes = {QStringLiteral("Administrator"), QStringLiteral("Supervisor"),
                                QStringLiteral("User"), QStringLiteral("Restricted")};

QSqlDatabase database() {
    return QSqlDatabase::database(QString::fromLatin1(MainDatabase::kConnection));
}

void exec(const QString& sql) {
    // ASSERT_TRUE leaves only this helper, not the calling test; the failure is still recorded,
    // with the statement that caused it.
    QSqlQuery q(database());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
}

// The stored value of a column of the user "ana".
QVariant storedOfAna(const char* column) {
    // Reads through a query of its own instead of the model, so it sees what has reached the
    // database and not edits still waiting in the model.
    QSqlQuery q(database());
    q.exec(QStringLiteral("SELECT %1 FROM Users WHERE C0 = 'ana'").arg(QLatin1String(column)));
    // When the row is missing the result is an invalid QVariant.
    return q.next() ? q.value(0) : QVariant();
}

// Every per-field list, in the order they are kept.
QList<QStringList> allLists(const TFieldEditor& e) {
    return {e.Campuri(),   e.CampVizibil(), e.CampParola(), e.ButonVizibil(), e.LungimeButon(),
            e.NumeButon(), e.NumaiCitire(), e.ListaFixa(),  e.TipCamp(),      e.XCamp(),
            e.YCamp(),     e.TitluCamp(),   e.ItemsCamp()};
}

void expectOneEntryPerField(const TFieldEditor& e, int fields) {
    // The lists are parallel: entry i of each belongs to field i of Campuri(), which is why tests
    // read settings of "c2" with at(2). A list of another length would break that pairing.
    for (const QStringList& l : allLists(e)) EXPECT_EQ(l.size(), fields);
}

// A table of two users shown in a visible editor. The home with its database is declared first and
// so outlives the model and the editor that use it.
struct FieldEditorTest : ::testing::Test {
    TempHome home;
    QSqlTableModel users{nullptr, home.db.db()};
    TFieldEditor editor;

    void SetUp() override {
        // The two rows differ in the columns that tests compare, and C4 is NULL in both, so that
        // an empty text written by mistake can be told from an untouched field.
        exec(
            QStringLiteral("INSERT INTO Users (C0, C1, C2, C3, C4, C5, CNP) VALUES "
                           "('ana', 'h1', 'User', 'Ana Pop', NULL, 0, 'k1'), "
                           "('bob', 'h2', 'Administrator', 'Bob Ionescu', NULL, 1, 'k2')"));
        users.setTable(QStringLiteral("Users"));
        // Sorting by C0 fixes the row numbers: row 0 is "ana" and row 1 is "bob".
        users.setSort(0, Qt::AscendingOrder);
        ASSERT_TRUE(users.select());
        editor.resize(420, 700);
        editor.show();
        // The window has to be on screen before sizes, positions and mouse clicks can be relied
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }

    // Configures one field the way the windows do: changes recorded, then
    // built once.
    void configure(const char* field, const std::function<void()>& settings) {
        editor.setCf_Refresh(false);
        // setField() comes before the settings, because the Cf_ setters act on whichever field is
        // chosen at that moment.
        editor.setField(QLatin1String(field));
        settings();
        editor.setCf_Refresh(true);
    }
};

TEST_F(FieldEditorTest, BuildsATitledControlBoundToTheCurrentRecordForEachFieldOfTheTable) {
    editor.setDataSource(&users);
    EXPECT_EQ(editor.Campuri(), QStringList({"c0", "c1", "c2", "c3", "c4", "c5", "cnp"}));
    expectOneEntryPerField(editor, 7);
    // The entries are the numeric values of TTypeEdit as text; the last column but one is the
    // boolean C5, which gets a check box.
    EXPECT_EQ(editor.TipCamp(), QStringList({"0", "0", "0", "0", "0", "7", "0"}));
    // Six pixels a character; 50 characters would be 300 wide, capped to
    // leave room for a button.
    EXPECT_EQ(editor.XCamp(), QStringList({"155", "155", "120", "155", "155", "30", "155"}));
    EXPECT_EQ(editor.YCamp().count(QStringLiteral("21")), 7);
    EXPECT_EQ(editor.ButonVizibil().count(QStringLiteral("false")), 7);
    // A field without items holds a single space, not an empty string.
    EXPECT_EQ(editor.ItemsCamp().count(QStringLiteral(" ")), 7);

    auto* name = qobject_cast<QLineEdit*>(editor.control(QStringLiteral("c0")));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), QStringLiteral("ana"));
    EXPECT_EQ(editor.title(QStringLiteral("c0"))->text(), QStringLiteral("C0"));
    auto* remote = qobject_cast<QCheckBox*>(editor.control(QStringLiteral("c5")));
    ASSERT_NE(remote, nullptr);
    EXPECT_FALSE(remote->isChecked());
    // A button that is not visible is not built at all, so the lookup gives a null pointer.
    EXPECT_EQ(editor.button(QStringLiteral("c0")), nullptr);

    editor.setCurrentRow(1);
    // The pointers taken before the move still show the right values: changing the record refills
    // the controls without replacing them.
    EXPECT_EQ(name->text(), QStringLiteral("bob"));
    EXPECT_TRUE(remote->isChecked());
}

TEST_F(FieldEditorTest, ListsHoldOneEntryPerFieldWhateverTheDataSourceBecomes) {
    QSqlTableModel customers(nullptr, home.db.db());
    customers.setTable(QStringLiteral("Customers"));
    customers.select();

    // "Customers" has eight fields and "Users" seven, so entries left over from the previous table
    // would show up as a wrong length.
    editor.setDataSource(&customers);
    expectOneEntryPerField(editor, 8);
    // "c6" is chosen and changed here because it exists only in the larger table; the switch below
    // takes away the chosen field.
    editor.setField(QStringLiteral("c6"));
    editor.setCf_WidthField(90);
    editor.setDataSource(&users);
    expectOneEntryPerField(editor, 7);
    EXPECT_EQ(editor.Field(), QString());  // "c6" is no field of "Users"
    EXPECT_EQ(editor.Cf_WidthField(), 0);
    editor.setDataSource(nullptr);
    expectOneEntryPerField(editor, 0);
    EXPECT_EQ(editor.control(QStringLiteral("c0")), nullptr);

    // Reading the same table again keeps the settings; another table starts over.
    editor.setDataSource(&users);
    editor.setField(QStringLiteral("c2"));
    editor.setCf_TypeEdit(K::ft_ComboBox);
    // Reselecting resets the model while the editor is attached to it. The table is the same, so
    // the kind set for "c2" has to survive.
    ASSERT_TRUE(users.select());
    EXPECT_EQ(editor.TipCamp().at(2), QStringLiteral("1"));
    EXPECT_EQ(editor.Cf_TypeEdit(), K::ft_ComboBox);
    // The same model object now reads another table. The old settings belong to columns that
    // merely share a position or a name, so they are dropped.
    users.setTable(QStringLiteral("Customers"));
    ASSERT_TRUE(users.select());
    expectOneEntryPerField(editor, 8);
    EXPECT_EQ(editor.TipCamp().at(2), QStringLiteral("0"));

    // A model of another kind names its fields through its column titles.
    auto* other = new QStandardItemModel(1, 2);
    other->setHorizontalHeaderLabels({QStringLiteral("Phone"), QStringLiteral("Note")});
    editor.setDataSource(other);
    // Field names are kept in lower case: the title "Phone" becomes "phone".
    EXPECT_EQ(editor.Campuri(), QStringList({"phone", "note"}));
    expectOneEntryPerField(editor, 2);
    delete other;  // a data source that goes away is forgotten
    EXPECT_EQ(editor.DataSource(), nullptr);
    expectOneEntryPerField(editor, 0);
}

TEST_F(FieldEditorTest, APasswordFieldIsMaskedWithThePasswordCharacter) {
    editor.setDataSource(&users);
    editor.setField(QStringLiteral("c1"));
    editor.setCf_PasswordField(true);
    EXPECT_EQ(editor.CampParola().at(1), QStringLiteral("true"));
    auto* box = qobject_cast<QLineEdit*>(editor.control(QStringLiteral("c1")));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("h1"));
    // The text itself stays "h1"; only the display is masked, with one character for each of the
    // two letters.
    EXPECT_EQ(box->displayText(), QStringLiteral("**"));

    editor.setPasswordChar(QLatin1Char('#'));
    EXPECT_EQ(box->displayText(), QStringLiteral("##"));
    // A null character falls back to '*', so that the field never ends up without a mask.
    editor.setPasswordChar(QChar());
    EXPECT_EQ(editor.PasswordChar(), QLatin1Char('*'));
    EXPECT_EQ(box->displayText(), QStringLiteral("**"));

    editor.setCf_PasswordField(false);
    // The same box shows plain text again, which means the mask is changed in place and the
    // control is not built anew.
    EXPECT_EQ(box->displayText(), QStringLiteral("h1"));
}

TEST_F(FieldEditorTest, AFixedDropDownOffersItsItemsInOrderAndAcceptsOnlyThem) {
    editor.setDataSource(&users);
    // The items and the fixed-list flag are recorded together and built once, so the control never
    // exists with only part of these settings.
    configure("c2", [&] {
        editor.setCf_TypeEdit(K::ft_ComboBox);
        editor.setCf_Items(kUserTypes);
        editor.setCf_FixList(true);
    });
    // All items of a field are packed into one string, with "@@" after each of them, the last
    // included.
    EXPECT_EQ(editor.ItemsCamp().at(2),
              QStringLiteral("Administrator@@Supervisor@@User@@Restricted@@"));
    EXPECT_EQ(editor.ListaFixa().at(2), QStringLiteral("true"));
    auto* type = qobject_cast<FieldComboBox*>(editor.control(QStringLiteral("c2")));
    ASSERT_NE(type, nullptr);
    QStringList offered;
    for (int i = 0; i < type->count(); ++i) offered << type->itemText(i);
    EXPECT_EQ(offered, kUserTypes);
    // The value comes from the current record, not from the first item of the list.
    EXPECT_EQ(type->value(), QStringLiteral("User"));

    // In a fixed list a typed letter jumps to the item beginning with it: "S" gives "Supervisor".
    QTest::keyClicks(type, QStringLiteral("S"));
    EXPECT_EQ(type->value(), QStringLiteral("Supervisor"));
    // No item begins with these letters, so the choice stays where it was.
    QTest::keyClicks(type, QStringLiteral("Xyz"));
    EXPECT_EQ(type->value(), QStringLiteral("Supervisor"));
    type->setValue(QStringLiteral("user"));  // the types are compared case-sensitively
    // A value that is not in the fixed list leaves nothing chosen; the earlier choice does not
    // stay behind.
    EXPECT_EQ(type->value(), QString());

    // Without the fixed list any text is accepted.
    editor.setCf_FixList(false);
    // Emptied first, so that the typed letters are the whole text and are not added to an earlier
    // one.
    type->setValue(QString());
    QTest::keyClicks(type, QStringLiteral("Guest"));
    EXPECT_EQ(type->value(), QStringLiteral("Guest"));
}

TEST_F(FieldEditorTest, AReadOnlyControlOfAnyKindLeavesTheRecordAsItWas) {
    // How a user changes the value of each kind of control.
    const QStringList items = {QStringLiteral("Ana Pop"), QStringLiteral("Bob")};
    const auto type = [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("x")); };
    const auto pickBob = [](QWidget* w) {
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            // List items are drawn on the viewport and their rectangles use its coordinates, so
            // the click goes there and not to the list widget itself.
            const QRect r = list->visualItemRect(list->item(1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
            return;
        }
        // A radio button reacts only around its indicator and caption. The click is placed 6
        // pixels from the left edge, because the middle of a wide button can lie beyond its text.
        for (QRadioButton* b : w->findChildren<QRadioButton*>())
            if (b->text() == QLatin1String("Bob"))
                QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
    };
    const auto tick = [](QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
    };
    const struct {
        K kind;
        const char* column;
        std::function<void(QWidget*)> change;
    } cases[] = {
        {K::ft_Edit, "C3", type},       {K::ft_ComboBox, "C3", type},
        {K::ft_ListBox, "C3", pickBob}, {K::ft_RadioGroup, "C3", pickBob},
        {K::ft_Memo, "C3", type},       {K::ft_RichText, "C3", type},
        {K::ft_Boolean, "C5", tick},
    };
    // Every kind goes through the same user action twice. The pass with read-only off proves that
    // the action does change the record; without it, the read-only pass could succeed merely
    // because the click or key had no effect.
    for (const auto& c : cases) {
        for (const bool readOnly : {false, true}) {
            const QString at =
                QStringLiteral("kind %1, read-only %2").arg(static_cast<int>(c.kind)).arg(readOnly);
            // The writable pass before may have changed the row, so both columns are put back to
            // known values each time.
            exec(QStringLiteral("UPDATE Users SET C3 = 'Ana Pop', C5 = 0 WHERE C0 = 'ana'"));
            ASSERT_TRUE(users.select());
            editor.setDataSource(&users);
            // The column is written in capitals for SQL and lowered for the editor. The temporary
            // byte array lives until the end of this statement, so its pointer is valid throughout
            // the call.
            configure(QByteArray(c.column).toLower().constData(), [&] {
                editor.setCf_TypeEdit(c.kind);
                editor.setCf_Items(items);
                editor.setCf_ReadOnly(readOnly);
            });
            // Taken after the row was put back and before the action, so it holds exactly the
            // value that a read-only control must preserve.
            const QVariant before = storedOfAna(c.column);
            QWidget* control = editor.control(QLatin1String(c.column));
            ASSERT_NE(control, nullptr) << at.toStdString();
            c.change(control);
            editor.submit();
            // Both directions are tested in one line: the value must be unchanged when read-only
            // is true and changed when it is false.
            EXPECT_EQ(storedOfAna(c.column) == before, readOnly) << at.toStdString();
        }
    }
}

TEST_F(FieldEditorTest, SizesAreCappedByTheLargestWidthAndHeight) {
    enum Setting { Width, Height, ButtonWidth };
    // A field's width is limited to the largest width less the button's 40 and a gap of 5, so 300
    // gives 255. Its height is limited to the largest height less 18, so 60 gives 42. A button may
    // take what the field leaves, 200 - 100 - 5 = 95. Smaller values, such as a width of 100 or a
    // button of 30, pass unchanged.
    const struct {
        Setting setting;
        int maxHor, maxVer, fieldWidth, value, expected;
    } cases[] = {
        {Width, 200, 200, 0, 500, 155},  // 200 - button 40 - 5
        {Width, 300, 200, 0, 500, 255},        {Width, 200, 200, 0, 100, 100},
        {Height, 200, 200, 0, 500, 182},  // 200 - 18
        {Height, 200, 60, 0, 50, 42},          {Height, 200, 200, 0, 50, 50},
        {ButtonWidth, 200, 200, 100, 500, 95},  // 200 - field 100 - 5
        {ButtonWidth, 200, 200, 100, 30, 30},
    };
    for (const auto& c : cases) {
        editor.setDataSource(&users);
        // Both limits are set before the size under test, so that the requested value is measured
        // against the limits of this case.
        editor.setMaxFieldHor(c.maxHor);
        editor.setMaxFieldVer(c.maxVer);
        editor.setField(QStringLiteral("c3"));
        // A width of 0 in the table means that the field keeps the width it already has.
        if (c.fieldWidth) editor.setCf_WidthField(c.fieldWidth);
        QWidget* control = nullptr;
        switch (c.setting) {
            case Width:
                editor.setCf_WidthField(c.value);
                // The capped value is what gets recorded: the getter, the list entry and the
                // widget must all agree on it.
                EXPECT_EQ(editor.Cf_WidthField(), c.expected);
                EXPECT_EQ(editor.XCamp().at(3).toInt(), c.expected);
                // The control is looked up after the change, since a setter may have replaced the
                // widget.
                control = editor.control(QStringLiteral("c3"));
                ASSERT_NE(control, nullptr);
                EXPECT_EQ(control->width(), c.expected);
                break;
            case Height:
                editor.setCf_HeightField(c.value);
                EXPECT_EQ(editor.Cf_HeightField(), c.expected);
                EXPECT_EQ(editor.YCamp().at(3).toInt(), c.expected);
                control = editor.control(QStringLiteral("c3"));
                ASSERT_NE(control, nullptr);
                EXPECT_EQ(control->height(), c.expected);
                break;
            case ButtonWidth:
                // Without this the field has no button, and there would be no widget to measure.
                editor.setCf_VisibleButton(true);
                editor.setCf_WidthButton(c.value);
                EXPECT_EQ(editor.Cf_WidthButton(), c.expected);
                EXPECT_EQ(editor.LungimeButon().at(3).toInt(), c.expected);
                ASSERT_NE(editor.button(QStringLiteral("c3")), nullptr);
                EXPECT_EQ(editor.button(QStringLiteral("c3"))->width(), c.expected);
                break;
        }
    }
}

TEST_F(FieldEditorTest, ChangingTheKindBuildsItsControlWithItsDefaultSize) {
    // Field "c3" is shown with 50 characters; the button is 40 wide.
    const struct {
        K kind;
        int maxHor, maxVer;
        const char* control;
        QSize size;
    } cases[] = {
        {K::ft_Edit, 200, 200, "QLineEdit", {155, 21}},
        {K::ft_ComboBox, 200, 200, "FieldComboBox", {155, 21}},
        {K::ft_ListBox, 200, 200, "FieldListBox", {121, 112}},
        {K::ft_ListBox, 150, 100, "FieldListBox", {105, 82}},
        {K::ft_RadioGroup, 200, 200, "FieldRadioGroup", {185, 182}},
        {K::ft_RadioGroup, 140, 300, "FieldRadioGroup", {95, 105}},
        {K::ft_Graphic, 200, 120, "FieldImage", {105, 102}},
        {K::ft_Memo, 200, 200, "QPlainTextEdit", {185, 182}},
        {K::ft_Memo, 200, 300, "QPlainTextEdit", {185, 96}},
        {K::ft_RichText, 140, 150, "QTextEdit", {95, 132}},
        {K::ft_Boolean, 200, 200, "FieldCheckBox", {155, 21}},
        {K::ft_Text, 400, 200, "FieldText", {300, 21}},
    };
    editor.setDataSource(&users);
    editor.setField(QStringLiteral("c3"));
    for (const auto& c : cases) {
        const std::string at = std::to_string(static_cast<int>(c.kind));
        // The limits come before the kind, because choosing a kind works out its default size from
        // them. A size left over from the case before would fail the comparison below.
        editor.setMaxFieldHor(c.maxHor);
        editor.setMaxFieldVer(c.maxVer);
        editor.setCf_TypeEdit(c.kind);
        EXPECT_EQ(QSize(editor.Cf_WidthField(), editor.Cf_HeightField()), c.size) << at;
        EXPECT_EQ(editor.TipCamp().at(3).toInt(), static_cast<int>(c.kind)) << at;
        QWidget* control = editor.control(QStringLiteral("c3"));
        ASSERT_NE(control, nullptr) << at;
        // The exact class name is compared, where a cast would also accept a derived class.
        EXPECT_STREQ(control->metaObject()->className(), c.control) << at;
        EXPECT_EQ(control->size(), c.size) << at;
    }
}

TEST_F(FieldEditorTest, WithRefreshOffChangesAreRecordedAndBuiltOnceWhenSwitchedOn) {
    editor.setDataSource(&users);
    // Counts the builds from here on; the one caused by setting the data source is already over.
    QSignalSpy builds(&editor, &TFieldEditor::controlsBuilt);
    // A QPointer turns null when its widget is deleted, so it can show both that the old control
    // is kept while refresh is off and that it is gone afterwards.
    const QPointer<QWidget> before = editor.control(QStringLiteral("c2"));

    editor.setCf_Refresh(false);
    editor.setField(QStringLiteral("c2"));
    editor.setCf_TypeEdit(K::ft_RadioGroup);
    editor.setCf_Items(kUserTypes);
    editor.setCf_TitleField(QStringLiteral("Tip utilizator"));
    // Changing the chosen field while refresh is off does not lose what was recorded for the field
    // before it; three fields are prepared here for a single build.
    editor.setField(QStringLiteral("c4"));
    editor.setCf_VisibleField(false);
    editor.setCf_ReadOnly(true);
    editor.setField(QStringLiteral("c1"));
    editor.setCf_PasswordField(true);
    // Nothing has been built and the old control is still in place, although the lists below
    // already hold the new settings.
    EXPECT_EQ(builds.count(), 0);
    EXPECT_EQ(editor.control(QStringLiteral("c2")), before.data());
    EXPECT_EQ(editor.TipCamp().at(2), QStringLiteral("3"));
    EXPECT_EQ(editor.CampVizibil().at(4), QStringLiteral("false"));
    EXPECT_EQ(editor.NumaiCitire().at(4), QStringLiteral("true"));

    editor.setCf_Refresh(true);
    // Nine recorded steps for three fields lead to one build, not one for each setting.
    EXPECT_EQ(builds.count(), 1);
    auto* type = qobject_cast<FieldRadioGroup*>(editor.control(QStringLiteral("c2")));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->items(), kUserTypes);
    EXPECT_EQ(type->value(), QStringLiteral("User"));
    EXPECT_EQ(editor.title(QStringLiteral("c2"))->text(), QStringLiteral("Tip utilizator"));
    EXPECT_EQ(editor.control(QStringLiteral("c4")), nullptr);
    EXPECT_EQ(qobject_cast<QLineEdit*>(editor.control(QStringLiteral("c1")))->echoMode(),
              QLineEdit::Password);
    // Replaced widgets wait for a deferred delete event. It is delivered by hand here, because the
    // test has not returned to an event loop that would do it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(before.isNull());

    // With refresh on, a caption or title changes in place; a kind builds anew.
    editor.setField(QStringLiteral("c2"));
    editor.setCf_TitleField(QStringLiteral("Type"));
    // The pointer from before is still used: the title changed in the existing group, and the
    // build count stays at 1.
    EXPECT_EQ(type->title(), QStringLiteral("Type"));
    EXPECT_EQ(builds.count(), 1);
    editor.setCf_TypeEdit(K::ft_Edit);
    EXPECT_EQ(builds.count(), 2);
}

TEST_F(FieldEditorTest, EditedControlsAreWrittenOnSubmitAndUntouchedOnesKeepTheStoredValue) {
    editor.setDataSource(&users);
    configure("c2", [&] {
        editor.setCf_TypeEdit(K::ft_ComboBox);
        editor.setCf_Items(kUserTypes);
        editor.setCf_FixList(true);
    });
    configure("c4", [&] { editor.setCf_TypeEdit(K::ft_Memo); });

    auto* fullName = qobject_cast<QLineEdit*>(editor.control(QStringLiteral("c3")));
    auto* memo = qobject_cast<QPlainTextEdit*>(editor.control(QStringLiteral("c4")));
    ASSERT_NE(fullName, nullptr);
    ASSERT_NE(memo, nullptr);
    // With everything selected, the typed name replaces the stored one instead of being added to
    // it.
    fullName->selectAll();
    QTest::keyClicks(fullName, QStringLiteral("Ana Ionescu"));
    // One letter is enough, since the fixed list jumps to "Supervisor".
    QTest::keyClicks(editor.control(QStringLiteral("c2")), QStringLiteral("S"));
    QTest::keyClicks(memo, QStringLiteral("a"));
    QTest::keyClick(memo, Qt::Key_Tab);  // a multi-line text keeps its TAB
    QTest::keyClicks(memo, QStringLiteral("b"));
    // The click at x = 6 lands on the indicator of the check box and turns the stored 0 into 1.
    QTest::mouseClick(editor.control(QStringLiteral("c5")), Qt::LeftButton, {}, QPoint(6, 10));
    ASSERT_TRUE(editor.submit());

    EXPECT_EQ(storedOfAna("C3").toString(), QStringLiteral("Ana Ionescu"));
    EXPECT_EQ(storedOfAna("C2").toString(), QStringLiteral("Supervisor"));
    EXPECT_EQ(storedOfAna("C4").toString(), QStringLiteral("a\tb"));
    EXPECT_EQ(storedOfAna("C5").toInt(), 1);
    // The password was shown but not edited, so its column keeps what it had.
    EXPECT_EQ(storedOfAna("C1").toString(), QStringLiteral("h1"));

    // Another record: a change dropped by revert is not written, and empty
    // fields stay empty rather than becoming empty texts.
    editor.setCurrentRow(1);
    // The same edit box now shows the other record, which also means that the edits of "ana" no
    // longer sit in it.
    EXPECT_EQ(fullName->text(), QStringLiteral("Bob Ionescu"));
    QTest::keyClicks(fullName, QStringLiteral(" Jr"));
    editor.revert();
    EXPECT_EQ(fullName->text(), QStringLiteral("Bob Ionescu"));
    // Submitting with nothing changed must succeed as well, and it must not bring back the text
    // that revert() dropped.
    ASSERT_TRUE(editor.submit());
    QSqlQuery q(database());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT C3, C4 FROM Users WHERE C0 = 'bob'")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("Bob Ionescu"));
    // The memo displays NULL as an empty text; because nobody typed into it, NULL stays in the
    // database.
    EXPECT_TRUE(q.value(1).isNull());
}

TEST_F(FieldEditorTest, ANameThatIsNoFieldShowsFixedValuesAndStoresNothing) {
    editor.setDataSource(&users);
    editor.setField(QStringLiteral("C3"));  // field names match whatever their case
    EXPECT_EQ(editor.Cf_WidthField(), 155);
    editor.setField(QStringLiteral("c3"));
    // These two settings are made on a real field so that the end of the test can tell whether the
    // calls for the unknown name have touched them.
    editor.setCf_ReadOnly(true);
    editor.setCf_NameButton(QStringLiteral("..."));

    // From here on the chosen name matches no field. The getters then answer with constants, not
    // with the values of the field chosen before.
    editor.setField(QStringLiteral("nosuch"));
    EXPECT_EQ(editor.Cf_NameButton(), QStringLiteral("Edit"));
    EXPECT_FALSE(editor.Cf_PasswordField());
    EXPECT_FALSE(editor.Cf_ReadOnly());
    EXPECT_TRUE(editor.Cf_VisibleButton());
    EXPECT_TRUE(editor.Cf_VisibleField());
    EXPECT_EQ(editor.Cf_WidthButton(), 40);
    EXPECT_EQ(editor.Cf_WidthField(), 0);
    EXPECT_EQ(editor.Cf_HeightField(), 0);
    EXPECT_EQ(editor.Cf_TypeEdit(), K::ft_Edit);
    EXPECT_TRUE(editor.Cf_Items().isEmpty());

    // All lists are copied before the setters run, so a change to any entry of any field would be
    // seen, and not only one to "c3".
    const QList<QStringList> lists = allLists(editor);
    QSignalSpy builds(&editor, &TFieldEditor::controlsBuilt);
    editor.setCf_TypeEdit(K::ft_Memo);
    editor.setCf_PasswordField(true);
    editor.setCf_Items({QStringLiteral("a")});
    EXPECT_EQ(allLists(editor), lists);
    EXPECT_EQ(builds.count(), 0);

    // Choosing a real field again brings its own recorded values back.
    editor.setField(QStringLiteral("c3"));
    EXPECT_TRUE(editor.Cf_ReadOnly());
    EXPECT_EQ(editor.Cf_NameButton(), QStringLiteral("..."));
}

TEST_F(FieldEditorTest, AHiddenFieldGetsNothingAndALargeTextGetsAButtonThatFiresOnMemo) {
    QSqlTableModel schedule(nullptr, home.db.db());
    schedule.setTable(QStringLiteral("Schedule"));
    ASSERT_TRUE(schedule.select());
    const int key = schedule.fieldIndex(QStringLiteral("CNP"));
    // The model itself marks the column as hidden, through its header data. This is set before the
    // model is handed over, so the first build already leaves the field out.
    schedule.setHeaderData(key, Qt::Horizontal, false, FieldInfo::VisibleRole);
    editor.setDataSource(&schedule);
    // A hidden field still has its entry in every list; only its widgets are missing.
    expectOneEntryPerField(editor, schedule.columnCount());

    EXPECT_NE(qobject_cast<QLineEdit*>(editor.control(QStringLiteral("c0"))), nullptr);
    EXPECT_NE(editor.title(QStringLiteral("c0")), nullptr);
    EXPECT_EQ(editor.title(QStringLiteral("cnp")), nullptr);
    EXPECT_EQ(editor.control(QStringLiteral("cnp")), nullptr);
    EXPECT_EQ(editor.button(QStringLiteral("cnp")), nullptr);

    // "C8" is a free text: a title and a button under it, no control.
    EXPECT_EQ(editor.control(QStringLiteral("c8")), nullptr);
    QLabel* title = editor.title(QStringLiteral("c8"));
    QAbstractButton* memo = editor.button(QStringLiteral("c8"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->text(), QStringLiteral("Memo"));
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first row below the
    // title and + 5 the gap. The button starts at the left edge of the title and has the usual 40
    // by 21 pixels.
    EXPECT_EQ(memo->geometry(), QRect(title->x(), title->geometry().bottom() + 1 + 5, 40, 21));

    QSignalSpy memos(&editor, &TFieldEditor::OnMemo);
    QTest::mouseClick(memo, Qt::LeftButton);
    ASSERT_EQ(memos.count(), 1);
    // The signal carries the editor, its model and the field name, so one handler can serve
    // several editors.
    EXPECT_EQ(memos.at(0).at(0).value<TFieldEditor*>(), &editor);
    EXPECT_EQ(memos.at(0).at(1).value<QAbstractItemModel*>(), &schedule);
    EXPECT_EQ(memos.at(0).at(2).toString(), QStringLiteral("c8"));
}

TEST_F(FieldEditorTest, TheDataTypeDecidesTheDefaultControlAndTheEventsOfTheButton) {
    // One column for each data type, with names short enough to double as labels in the failure
    // messages.
    exec(
        QStringLiteral("CREATE TABLE Kinds (t VARCHAR(10), m TEXT, d DATE, tm TIME, "
                       "dt DATETIME, b BLOB, f BOOLEAN, i INTEGER, r REAL)"));
    QSqlTableModel kinds(nullptr, home.db.db());
    kinds.setTable(QStringLiteral("Kinds"));
    ASSERT_TRUE(kinds.select());
    editor.setDataSource(&kinds);

    // At six pixels a character, VARCHAR(10) gives 60, an integer's 66 is eleven characters and a
    // date with time at 108 is eighteen. Large texts and blobs start with a button in place of a
    // control, yet they still have a kind and a size recorded.
    const struct {
        const char* field;
        K kind;
        QSize size;
        bool control;  // else a button
        QStringList events;
    } cases[] = {
        {"t", K::ft_Edit, {60, 21}, true, {"OnEdit"}},
        {"m", K::ft_Memo, {182, 96}, false, {"OnMemo"}},
        {"d", K::ft_Edit, {60, 21}, true, {"OnDate"}},
        {"tm", K::ft_Edit, {60, 21}, true, {"OnTime"}},
        {"dt", K::ft_Edit, {108, 21}, true, {"OnDate", "OnTime"}},
        {"b", K::ft_Graphic, {105, 105}, false, {"OnGraphic"}},
        {"f", K::ft_Boolean, {30, 21}, true, {"OnEdit"}},
        {"i", K::ft_Edit, {66, 21}, true, {"OnEdit"}},
        {"r", K::ft_Edit, {60, 21}, true, {"OnEdit"}},
    };
    QStringList fired;
    // Builds a handler for one signal that notes "field:event" in the common list. The event name
    // is captured as a pointer, which is fine because string literals last for the whole program.
    const auto record = [&](const char* event) {
        return [&fired, event](TFieldEditor*, QAbstractItemModel*, const QString& field) {
            fired << field + QLatin1Char(':') + QLatin1String(event);
        };
    };
    QObject::connect(&editor, &TFieldEditor::OnEdit, record("OnEdit"));
    QObject::connect(&editor, &TFieldEditor::OnMemo, record("OnMemo"));
    QObject::connect(&editor, &TFieldEditor::OnDate, record("OnDate"));
    QObject::connect(&editor, &TFieldEditor::OnTime, record("OnTime"));
    QObject::connect(&editor, &TFieldEditor::OnGraphic, record("OnGraphic"));
    // No case expects this event. It is connected all the same, so that a wrong firing would
    // appear in the list and fail the comparison.
    QObject::connect(&editor, &TFieldEditor::OnRichText, record("OnRichText"));

    for (const auto& c : cases) {
        const QString field = QLatin1String(c.field);
        editor.setField(field);
        // The defaults are read before the button is switched on below, since that changes one of
        // the values being tested.
        EXPECT_EQ(editor.Cf_TypeEdit(), c.kind) << c.field;
        EXPECT_EQ(QSize(editor.Cf_WidthField(), editor.Cf_HeightField()), c.size) << c.field;
        EXPECT_EQ(editor.Cf_VisibleField(), c.control) << c.field;
        EXPECT_EQ(editor.Cf_VisibleButton(), !c.control) << c.field;
        // Fields with a control have no button by default; it is switched on so that the events
        // can be tried for every data type.
        editor.setCf_VisibleButton(true);
        // Emptied for each field, so that only the events of the next click are compared.
        fired.clear();
        QTest::mouseClick(editor.button(field), Qt::LeftButton);
        QStringList expected;
        for (const QString& e : c.events) expected << field + QLatin1Char(':') + e;
        // The whole list is compared, so order and number count: a click on "dt" must give
        // "dt:OnDate" and then "dt:OnTime", and nothing else.
        EXPECT_EQ(fired, expected) << c.field;
    }
}

TEST_F(FieldEditorTest, LayoutsPlaceTheFieldsDownwardsOrToTheRight) {
    editor.setDataSource(&users);
    const QStringList fields = editor.Campuri();
    // Positions are collected afresh for each layout through a lookup by name, because changing
    // the layout moves the widgets.
    const auto titles = [&] {
        QList<QRect> out;
        for (const QString& f : fields) out << editor.title(f)->geometry();
        return out;
    };
    const auto controlOf = [&](int i) { return editor.control(fields.at(i))->geometry(); };

    // A height of 250 is too small for seven fields of title, gap and control, which forces
    // scrolling here and a second column further down.
    editor.resize(420, 250);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.height() == 250; }));
    editor.setDesignStile(TDesignStile::VerticalOnly);
    QList<QRect> t = titles();
    // From top to bottom each title is followed by a gap of 5 and its control, then a gap of 10
    // before the next title. The + 1 appears because bottom() is still inside the rectangle.
    for (int i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].x(), 10) << i;
        EXPECT_EQ(controlOf(i).top(), t[i].bottom() + 1 + 5) << i;
        if (i > 0) {
            EXPECT_EQ(t[i].top(), controlOf(i - 1).bottom() + 1 + 10) << i;
        }
    }
    EXPECT_GT(editor.verticalScrollBar()->maximum(), 0);  // more fields than fit

    editor.setDesignStile(TDesignStile::HorizontalOnly);
    t = titles();
    // All titles stand at the top, each starting 10 pixels after the right edge of the one before
    // it.
    for (int i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].y(), 10) << i;
        if (i > 0) {
            EXPECT_EQ(t[i].left(), t[i - 1].right() + 1 + 10) << i;
        }
    }
    EXPECT_GT(editor.horizontalScrollBar()->maximum(), 0);

    // Vertical goes downwards while a field still fits above the bottom
    // margin, and starts a new column at the top when it would not.
    editor.setDesignStile(TDesignStile::Vertical);
    t = titles();
    int columns = 1;
    for (int i = 1; i < t.size(); ++i) {
        const QRect c = controlOf(i);
        // An equal x means that the field stayed in the same column, so its control must end above
        // the bottom margin.
        if (t[i].x() == t[i - 1].x()) {
            EXPECT_LT(c.bottom() + 1 + 10 + 10, editor.height()) << i;
            continue;
        }
        ++columns;
        EXPECT_EQ(t[i].y(), 10) << i;
        int rightmost = 0;  // the new column starts 10 beyond every title so far
        for (int k = 0; k < i; ++k) rightmost = std::max(rightmost, t[k].right() + 1 + 10);
        EXPECT_EQ(t[i].x(), rightmost) << i;
        // Works out where the field would have gone in the old column: title, gap of 5, control,
        // and then 10 + 10 at the bottom. This must reach the window height, or the new column was
        // started too early.
        const int below = controlOf(i - 1).bottom() + 1 + 10;
        EXPECT_GE(below + t[i].height() + 5 + c.height() + 10 + 10, editor.height()) << i;
    }
    // Guards the loop: with a single column, the checks for a new column would not have run at
    // all.
    EXPECT_GT(columns, 1);

    // Horizontal goes to the right while a field still fits before the right
    // margin, and starts a new row at the left when it would not.
    editor.setDesignStile(TDesignStile::Horizontal);
    t = titles();
    int rows = 1;
    for (int i = 1; i < t.size(); ++i) {
        const QRect c = controlOf(i);
        // An equal y means the same row, where the control must leave 20 pixels free on the right.
        if (t[i].y() == t[i - 1].y()) {
            EXPECT_LT(c.right() + 1 + 20, editor.width()) << i;
            continue;
        }
        ++rows;
        EXPECT_EQ(t[i].x(), 10) << i;
        EXPECT_GT(t[i].y(), controlOf(i - 1).bottom()) << i;
        // The reverse test, as for the columns: placed beside the previous title, the control and
        // its margin would have reached the window width.
        const int beside = t[i - 1].right() + 1 + 10;
        EXPECT_GE(beside + c.width() + 20, editor.width()) << i;
    }
    // Without a second row the checks above for a new row would have been skipped.
    EXPECT_GT(rows, 1);
}

TEST_F(FieldEditorTest, TitleLooksAndScrollBarsApplyToEveryBuiltControlAtOnce) {
    editor.setDataSource(&users);
    // The two multi-line kinds are set up before the spy is created, so their builds are not
    // counted.
    configure("c4", [&] { editor.setCf_TypeEdit(K::ft_Memo); });
    configure("c3", [&] { editor.setCf_TypeEdit(K::ft_RichText); });
    QSignalSpy builds(&editor, &TFieldEditor::controlsBuilt);

    editor.setTitleAlign(Qt::AlignRight);
    // Starts from the font in use and changes only its size, so the family and weight stay as they
    // were.
    QFont large = editor.TitleFont();
    large.setPixelSize(30);
    editor.setTitleFont(large);
    editor.setScrollBarField(ScrollBars::Vertical);
    for (const QString& f : editor.Campuri()) {
        EXPECT_TRUE(editor.title(f)->alignment() & Qt::AlignRight) << f.toStdString();
        EXPECT_EQ(editor.title(f)->font().pixelSize(), 30) << f.toStdString();
        // The taller titles push their controls down.
        EXPECT_GE(editor.control(f)->y() - editor.title(f)->y(), 30 + 5) << f.toStdString();
    }
    for (const char* f : {"c3", "c4"}) {
        // Both kinds of text box are scroll areas, so a single cast serves the memo and the rich
        // text.
        auto* text = qobject_cast<QAbstractScrollArea*>(editor.control(QLatin1String(f)));
        ASSERT_NE(text, nullptr) << f;
        // Vertical bars only: the horizontal one is switched off, and the vertical one appears
        // when the text needs it.
        EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff) << f;
        EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded) << f;
    }
    // Alignment, font and scroll bars were all applied to the existing widgets, and even the shift
    // of the controls came about without a new build.
    EXPECT_EQ(builds.count(), 0);
}

// A check box carries its title as its caption; a one-character boolean
// column must not cut that caption down to its first letters.
TEST_F(FieldEditorTest, ACheckBoxIsWideEnoughForItsCaption) {
    editor.setDataSource(&users);
    // Two captions far wider than the 30 pixels of the column and one of a single letter, so both
    // a widened box and a short caption are tried.
    for (const char* title : {"Delivery confirmation", "Confirmare primire", "E"}) {
        configure("c5", [&] {
            editor.setCf_TypeEdit(K::ft_Boolean);
            editor.setCf_TitleField(QLatin1String(title));
        });
        auto* check = qobject_cast<QCheckBox*>(editor.control(QStringLiteral("c5")));
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), QLatin1String(title));
        EXPECT_GE(check->width(), check->sizeHint().width()) << title;
        // A widened box must also lie wholly on the canvas; otherwise the caption would be cut off
        // at the edge of the canvas instead.
        EXPECT_TRUE(editor.canvas()->rect().contains(check->geometry())) << title;
    }
}

TEST_F(FieldEditorTest, ANarrowDropDownKeepsRoomForItsWidestItemAndItsArrow) {
    editor.setDataSource(&users);
    configure("c2", [&] {
        editor.setCf_TypeEdit(K::ft_ComboBox);
        // Items of four characters do not fit in 30 pixels once the frame and the arrow of the
        // drop-down have taken their share.
        editor.setCf_Items({QStringLiteral("####"), QStringLiteral("2026")});
        editor.setCf_WidthField(30);
    });
    auto* list = qobject_cast<FieldComboBox*>(editor.control(QStringLiteral("c2")));
    ASSERT_NE(list, nullptr);
    // The size hint covers the widest item and the arrow, so it acts as the least width, whatever
    // was asked for.
    EXPECT_GE(list->width(), list->sizeHint().width());
    EXPECT_TRUE(editor.canvas()->rect().contains(list->geometry()));
}

TEST_F(FieldEditorTest, AFieldButtonSitsBesideItsControl) {
    editor.setDataSource(&users);
    editor.setField(QStringLiteral("c3"));
    editor.setCf_VisibleButton(true);
    editor.setCf_NameButton(QStringLiteral("..."));
    // The geometry is copied after the button was switched on, so it is the final place of the
    // control.
    const QRect control = editor.control(QStringLiteral("c3"))->geometry();
    QAbstractButton* button = editor.button(QStringLiteral("c3"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("..."));
    // The button begins 5 pixels beyond the control's right edge and level with its top; right()
    // is the last column inside, hence the + 1.
    EXPECT_EQ(button->geometry(), QRect(control.right() + 1 + 5, control.top(), 40, 21));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    // The tooltip repeats the title of the field, not the caption "...", which alone would not
    // tell which field the button serves.
    EXPECT_EQ(button->toolTip(), QStringLiteral("C3"));
}

}  // namespace
