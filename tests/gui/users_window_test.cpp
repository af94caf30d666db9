#include <gtest/gtest.h>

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
    TempHome home;
    RowKey keys;
    UserStore users{QString::fromLatin1(MainDatabase::kConnection), keys};
    TUsers window{QString::fromLatin1(MainDatabase::kConnection), keys};
    QStringList errors;

    void SetUp() override {
        Translator t{QString::fromLatin1(MainDatabase::kConnection)};
        t.loadShippedIfEmpty();
        t.open();
        window.applyLanguage(t);
        window.showError = [this](const QString& e) { errors << e; };
        window.confirmDelete = [] { return true; };
        ASSERT_TRUE(users.addUser({QStringLiteral("ana"),
                                   {},
                                   QStringLiteral("User"),
                                   QStringLiteral("Ana"),
                                   {},
                                   false,
                                   {}},
                                  QStringLiteral("old pw")));
        window.open();
    }
    QLineEdit* box(const char* field) {
        return qobject_cast<QLineEdit*>(window.editor().control(QLatin1String(field)));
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
    window.insertUser();
    box("c0")->setText(QStringLiteral("ion"));
    box("c1")->setText(QStringLiteral("n3w pässword"));
    box("c3")->setText(QStringLiteral("Ion"));
    ASSERT_TRUE(window.save()) << errors.join(' ').toStdString();
    const auto ion = users.CheckCredentials(QStringLiteral("ion"), QStringLiteral("n3w pässword"));
    ASSERT_TRUE(ion.has_value());
    EXPECT_EQ(ion->cnp.size(), 25);
    EXPECT_TRUE(UserStore::isHash(stored(QStringLiteral("ion"))));
}

TEST_F(UsersWindowTest, AUserWithoutNameOrPasswordIsRefusedAndRenuntaForgetsEdits) {
    window.open();
    window.insertUser();
    box("c0")->setText(QStringLiteral("nopass"));
    EXPECT_FALSE(window.save());
    EXPECT_EQ(errors.size(), 1);
    window.discard();
    EXPECT_EQ(users.count(), 1);

    window.open();
    window.deleteUser();
    EXPECT_EQ(users.count(), 0);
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
            if (list.isColumnHidden(c)) continue;
            const int width = columns->sectionSize(c);
            if (columns->sectionViewportPosition(c) + width > list.viewport()->width())
                return false;
            // Neither the title nor a value is cut short.
            if (width < columns->sectionSizeHint(c)) return false;
            if (width < static_cast<QAbstractItemView&>(list).sizeHintForColumn(c)) return false;
        }
        for (const char* field : {"c0", "c1", "c2", "c3", "c4", "c5"}) {
            const QWidget* control = window.editor().control(QLatin1String(field));
            if (!control ||
                !fields->rect().contains(QRect(control->mapTo(fields, QPoint()), control->size())))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor(everythingShows, 2000)) << window.width() << "x" << window.height();
}

}  // namespace
