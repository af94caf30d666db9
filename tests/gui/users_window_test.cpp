/*
 * Works the user administration window through its editor boxes and its insert, save, discard and
 * delete methods, then checks the outcome from outside with a UserStore and plain SQL on the same
 * database. Each test starts with one stored user, "ana", and the window open on her. Edits and
 * new users wait in the window's model until save(), while deleteUser() writes at once. Rows that
 * a test adds by SQL show up after the next open().
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>

#include "TempHome.h"
#include "i18n/Translator.h"
#include "store/RowKey.h"
#include "users/UserStore.h"
#include "users/ui/TUsers.h"
#include "users/ui/UsersEditModel.h"
#include "widgets/FieldEditor.h"

namespace {

struct UsersWindowTest : ::testing::Test {
    // The home comes first because the user store and the window below find the database by its
    // connection name, and it must outlive them.
    TempHome home;
    RowKey keys;
    // A budget of full checks that these tests never outrun.
    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys, [] {
                        CredentialGate::Limits l;
                        l.burst = 1000;
                        return l;
                    }()};
    TUsers window{QString::fromLatin1(MainDatabase::kConnection), keys};
    QStringList errors;

    void SetUp() override {
        Translator t{QString::fromLatin1(MainDatabase::kConnection)};
        // The texts have to be in the table before open() and before the window takes its
        // language, since later tests compare error messages with them.
        t.loadShippedIfEmpty();
        t.open();
        window.applyLanguage(t);
        window.showError = [this](const QString& e) { errors << e; };
        // Deletion is confirmed without asking, as a question box would stop the test.
        window.confirmDelete = [] { return true; };
        ASSERT_TRUE(users.addUser({QStringLiteral("ana"),
                                   {},
                                   QStringLiteral("User"),
                                   QStringLiteral("Ana"),
                                   {},
                                   false,
                                   {}},
                                  QStringLiteral("old pw")));
        // Opened after the user is stored, so that the list already holds her and her row can be
        // edited without a click.
        window.open();
    }
    // Controls are named after the columns of Users: c0 is the login name, c1 the password, c2 the
    // type and c3 the full name. The result is null if there is no such control or it is not a
    // line edit.
    QLineEdit* box(const char* field) {
        return qobject_cast<QLineEdit*>(window.editor().control(QLatin1String(field)));
    }
    QComboBox* typeBox() {
        return qobject_cast<QComboBox*>(window.editor().control(QStringLiteral("c2")));
    }
    void chooseType(const QString& type) {
        ASSERT_NE(typeBox(), nullptr);
        // An unknown type gives index -1, which clears the choice, and the check on the next line
        // then fails.
        typeBox()->setCurrentIndex(typeBox()->findText(type));
        ASSERT_EQ(typeBox()->currentText(), type);
    }
    // Clicks the list row of the n-th user of that name, as the administrator would.
    void select(const QString& login, int nth = 0) {
        for (int r = 0; r < window.model().rowCount(); ++r) {
            const QModelIndex i = window.list().model()->index(r, 0);
            // The count goes down on matching names only, because the second condition is not
            // evaluated for others. With nth = 1 the first match sees 1, is skipped and leaves 0;
            // the second match is taken.
            if (i.data().toString() != login || nth-- > 0) continue;
            QTest::mouseClick(window.list().viewport(), Qt::LeftButton, {},
                              window.list().visualRect(i).center());
            // The click must make the same row current in the editor, or the test would go on to
            // change a different user.
            ASSERT_EQ(window.editor().currentRow(), r);
            return;
        }
        FAIL() << "no user " << login.toStdString();
    }
    // Writes the row directly, past the checks made when the window saves, so that two users can
    // share a name.
    void addStored(const QString& login, const QString& fullName, const QString& password) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral(
            "INSERT INTO Users (C0, C1, C2, C3, C5, CNP) VALUES (?, ?, 'User', ?, 0, ?)"));
        // The values follow the order of the placeholders: C0, C1, C3 and CNP. Type and switch are
        // fixed in the statement.
        for (const QString& v : {login, UserStore::hashPassword(password), fullName, keys.CodRec()})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
    }
    // Gives an empty string when no user has that name, and one row's value when several do.
    QString fullName(const QString& login) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral("SELECT C3 FROM Users WHERE C0 = ?"));
        q.addBindValue(login);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    QString stored(const QString& login) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral("SELECT C1 FROM Users WHERE C0 = ?"));
        q.addBindValue(login);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
};

TEST_F(UsersWindowTest, TheStoredHashIsNeverShownAndAnUntouchedPasswordStays) {
    ASSERT_NE(box("c1"), nullptr);
    EXPECT_EQ(box("c1")->echoMode(), QLineEdit::Password);
    // The box stays empty although a hash is stored. For an existing user an empty box therefore
    // means "unchanged", not "no password".
    EXPECT_TRUE(box("c1")->text().isEmpty());
    EXPECT_TRUE(window.list().isColumnHidden(UsersEditModel::kPasswordColumn));
    const QString before = stored(QStringLiteral("ana"));
    box("c3")->setText(QStringLiteral("Ana Maria"));
    ASSERT_TRUE(window.save());
    EXPECT_EQ(stored(QStringLiteral("ana")), before);
    EXPECT_TRUE(
        users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("old pw")).has_value());
    EXPECT_EQ(users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("old pw"))->fullName,
              QStringLiteral("Ana Maria"));
}

TEST_F(UsersWindowTest, ANewUserIsStoredWithAKeyAndAHashedPassword) {
    // The new row becomes the current one, so the boxes below edit it and not "ana".
    window.insertUser();
    box("c0")->setText(QStringLiteral("ion"));
    // The letter outside ASCII shows that the password is encoded the same way when it is saved
    // and when it is checked.
    box("c1")->setText(QStringLiteral("n3w pässword"));
    box("c3")->setText(QStringLiteral("Ion"));
    chooseType(QStringLiteral("Supervisor"));
    ASSERT_TRUE(window.save()) << errors.join(' ').toStdString();
    const auto ion = users.CheckCredentials(QStringLiteral("ion"), QStringLiteral("n3w pässword"));
    ASSERT_TRUE(ion.has_value());
    EXPECT_EQ(ion->cnp.size(), 25);
    EXPECT_TRUE(UserStore::isHash(stored(QStringLiteral("ion"))));
    EXPECT_EQ(ion->type, QStringLiteral("Supervisor"));
}

TEST_F(UsersWindowTest, ANameInUseOrAUserWithoutTypeIsRefused) {
    struct Case {
        const char* name;
        const char* type;
        bool refused;
    };
    // Names are compared without surrounding blanks and without regard to case, so " ANA " clashes
    // with "ana". The third case has a free name but no type; the last one is accepted and found
    // below as "ion".
    for (const Case& c : {Case{" ANA ", "User", true}, Case{"Ana", "Restricted", true},
                          Case{"ion", "", true}, Case{" ion ", "User", false}}) {
        window.open();
        window.insertUser();
        box("c0")->setText(QString::fromUtf8(c.name));
        box("c1")->setText(QStringLiteral("pw"));
        if (*c.type) chooseType(QLatin1String(c.type));
        errors.clear();
        EXPECT_EQ(window.save(), !c.refused) << c.name << "/" << c.type;
        if (c.refused) {
            ASSERT_EQ(errors.size(), 1) << c.name;
            // A case without a type expects the message about the type, the others the one about
            // the name.
            EXPECT_TRUE(errors[0].contains(
                *c.type ? UserStore::interfaceText(nullptr, QStringLiteral("ID0510"))
                        : UserStore::interfaceText(nullptr, QStringLiteral("ID0511"))))
                << errors[0].toStdString();
            // Drops the refused row.
            window.discard();
        }
    }
    // "ana" and the one accepted "ion"; the refused cases left nothing behind.
    EXPECT_EQ(users.count(), 2);
    EXPECT_TRUE(users.CheckCredentials(QStringLiteral("ion"), QStringLiteral("pw")).has_value());

    // Two new users of one name in the same sitting.
    window.open();
    // Neither name is stored yet, so save() has to compare the waiting rows with each other as
    // well as with the table.
    for (const char* name : {"eva", "EVA"}) {
        window.insertUser();
        box("c0")->setText(QLatin1String(name));
        box("c1")->setText(QStringLiteral("pw"));
        chooseType(QStringLiteral("User"));
    }
    EXPECT_FALSE(window.save());
    window.discard();
    // The refusal covers the whole save: not even the first of the two was written.
    EXPECT_EQ(users.count(), 2);
}

TEST_F(UsersWindowTest, NamesStoredTwiceByAnOlderVersionAreListedAndCanBeMended) {
    addStored(QStringLiteral("desk"), QStringLiteral("First"), QStringLiteral("one"));
    addStored(QStringLiteral("desk"), QStringLiteral("Second"), QStringLiteral("two"));
    window.open();
    EXPECT_EQ(window.model().rowCount(), 3);

    // Another field of one of them may change while the name stays as it is.
    select(QStringLiteral("desk"), 1);
    // The name is still shared with the other row, but since it was not edited here it must not
    // block the save.
    box("c4")->setText(QStringLiteral("desk@example.org"));
    ASSERT_TRUE(window.save()) << errors.join(' ').toStdString();

    // Renamed to a name of its own.
    window.open();
    select(QStringLiteral("desk"), 1);
    // Which of the two is listed second is not taken for granted. The full name read here tells
    // which one is renamed and so which password belongs to it.
    const QString renamed = box("c3")->text();
    box("c0")->setText(QStringLiteral("desk-2"));
    ASSERT_TRUE(window.save()) << errors.join(' ').toStdString();
    EXPECT_EQ(fullName(QStringLiteral("desk-2")), renamed);
    const bool first = renamed == QStringLiteral("First");
    const QString itsPassword = first ? QStringLiteral("one") : QStringLiteral("two");
    const QString otherPassword = first ? QStringLiteral("two") : QStringLiteral("one");
    EXPECT_TRUE(users.CheckCredentials(QStringLiteral("desk-2"), itsPassword));
    // If "Second" was renamed, "two" now opens "desk-2" and no longer "desk", which still takes
    // "one".
    EXPECT_FALSE(users.CheckCredentials(QStringLiteral("desk"), itsPassword));
    EXPECT_TRUE(users.CheckCredentials(QStringLiteral("desk"), otherPassword));
}

TEST_F(UsersWindowTest, DeletingAUserDeletesThatRowOnlyAndSavesNothingElse) {
    addStored(QStringLiteral("ion"), QStringLiteral("Ion"), QStringLiteral("pw"));
    addStored(QStringLiteral("ion"), QStringLiteral("Ion Twin"), QStringLiteral("pw"));
    window.open();
    select(QStringLiteral("ana"));
    // Leaves an edit of a stored user and a new user unsaved, to see whether deleting a third one
    // writes or loses them.
    box("c3")->setText(QStringLiteral("Ana Pending"));
    window.insertUser();
    box("c0")->setText(QStringLiteral("zed"));
    box("c1")->setText(QStringLiteral("zed pw"));
    chooseType(QStringLiteral("Restricted"));
    select(QStringLiteral("ion"), 1);
    // Remembers which of the two is deleted, as both have the same login name.
    const QString deleted = box("c3")->text();
    window.deleteUser();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();

    // In the table: that one row gone, nothing else written.
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT C3 FROM Users ORDER BY C3")));
    QStringList left;
    while (q.next()) left << q.value(0).toString();
    // "ana" and the remaining "ion". "zed" is not in the table yet, and Ana still has her old full
    // name.
    EXPECT_EQ(left.size(), 2);
    EXPECT_FALSE(left.contains(deleted));
    EXPECT_TRUE(left.contains(QStringLiteral("Ana")));

    // In the window: the other edits still wait for "Salvează".
    EXPECT_EQ(window.model().rowCount(), 3);
    ASSERT_TRUE(window.save()) << errors.join(' ').toStdString();
    EXPECT_EQ(fullName(QStringLiteral("ana")), QStringLiteral("Ana Pending"));
    EXPECT_TRUE(users.CheckCredentials(QStringLiteral("zed"), QStringLiteral("zed pw")));
    // Ana, the remaining "ion" and now "zed".
    EXPECT_EQ(users.count(), 3);
}

TEST_F(UsersWindowTest, APasswordChangedHereIsSeenByTheNextCheckAtOnce) {
    ASSERT_TRUE(users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("old pw")));
    // The first check has done the full work, so the count must stay the same when the same
    // password is checked again.
    const int slow = users.gate().slowChecks();
    ASSERT_TRUE(users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("old pw")));
    ASSERT_EQ(users.gate().slowChecks(), slow);  // from memory
    box("c1")->setText(QStringLiteral("new pw"));
    ASSERT_TRUE(window.save()) << errors.join(' ').toStdString();
    // The password is changed through the window, a different object from the store that remembers
    // it. The remembered answer must not let the old password in.
    EXPECT_FALSE(users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("old pw")));
    EXPECT_TRUE(users.CheckCredentials(QStringLiteral("ana"), QStringLiteral("new pw")));
}

TEST_F(UsersWindowTest, AUserWithoutNameOrPasswordIsRefusedAndRenuntaForgetsEdits) {
    window.open();
    window.insertUser();
    box("c0")->setText(QStringLiteral("nopass"));
    // A new user needs a password; an empty box is accepted only for one who already has a hash.
    EXPECT_FALSE(window.save());
    EXPECT_EQ(errors.size(), 1);
    window.discard();
    EXPECT_EQ(users.count(), 1);

    window.open();
    // The first row is current after open(), so "ana" is deleted without being selected, even
    // though she is the last user.
    window.deleteUser();
    EXPECT_EQ(users.count(), 0);
}

TEST_F(UsersWindowTest, TheListShowsTheSwitchAsACheckMark) {
    select(QStringLiteral("ana"));
    // Column 5 holds the switch, and the single user is in row 0.
    const QModelIndex cell = window.list().model()->index(0, 5);
    EXPECT_EQ(cell.data(Qt::CheckStateRole), QVariant(int(Qt::Unchecked)));
    // The mark alone shows the state; a display text would put the raw value beside it.
    EXPECT_TRUE(cell.data(Qt::DisplayRole).toString().isEmpty());
    auto* check = qobject_cast<QCheckBox*>(window.editor().control(QStringLiteral("c5")));
    ASSERT_NE(check, nullptr);
    check->click();
    // The list follows the editor at once, before anything is saved.
    EXPECT_EQ(cell.data(Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    EXPECT_TRUE(cell.data(Qt::DisplayRole).toString().isEmpty());
}

// Without a window manager "maximised" means nothing, and restored the window
// has the size it opened with: that size shows every field and column whole.
TEST_F(UsersWindowTest, OpensLargeEnoughForEveryFieldAndColumn) {
    window.showNormal();
    QTableView& list = window.list();
    const QHeaderView* columns = list.horizontalHeader();
    QWidget* fields = window.editor().viewport();
    const auto everythingShows = [&] {
        for (int c = 0; c < list.model()->columnCount(); ++c) {
            // The hidden password column takes no room and would not be measured sensibly.
            if (list.isColumnHidden(c)) continue;
            // The right edge, position plus width, must lie inside the viewport, or the list would
            // have to be scrolled sideways.
            const int width = columns->sectionSize(c);
            if (columns->sectionViewportPosition(c) + width > list.viewport()->width())
                return false;
            // Neither the title nor a value is cut short.
            if (width < columns->sectionSizeHint(c)) return false;
            // QTableView makes sizeHintForColumn() protected; through the base class it is public,
            // and the virtual call still reaches the table's own version.
            if (width < static_cast<QAbstractItemView&>(list).sizeHintForColumn(c)) return false;
        }
        for (const char* field : {"c0", "c1", "c2", "c3", "c4", "c5"}) {
            // A control need not be a direct child of the viewport, so its rectangle is mapped to
            // viewport coordinates before the comparison.
            const QWidget* control = window.editor().control(QLatin1String(field));
            if (!control ||
                !fields->rect().contains(QRect(control->mapTo(fields, QPoint()), control->size())))
                return false;
        }
        return true;
    };
    // Layouts settle over several turns of the event loop, so the condition is polled for up to
    // two seconds, and a failure prints the window's size.
    EXPECT_TRUE(QTest::qWaitFor(everythingShows, 2000)) << window.width() << "x" << window.height();
}

}  // namespace
