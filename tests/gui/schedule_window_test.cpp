/*
 * Drives the schedule window, TProgramare, as an operator would and checks what ends up in the
 * Schedule table of a temporary database. Tests insert rows by SQL, open the window, work its
 * controls and buttons, and read single columns back by the job's key. The fixture answers the
 * window's questions and takes over the running of jobs through the confirm and runJob callbacks,
 * noting the calls for later comparison. Rows go in by SQL before open(), or are followed by
 * reload(), so that the window lists them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include "ModalAnswerer.h"
#include "TempHome.h"
#include "core/Clock.h"
#include "i18n/Translator.h"
#include "schedule/ui/TProgramare.h"
#include "settings/CurrentSettings.h"
#include "store/RowKey.h"
#include "widgets/FieldEditor.h"
#include "widgets/GridLooks.h"

namespace {

// Members are destroyed in reverse order, so the window goes before the translator, the keys and
// the database it was built from. Keep window below them.
struct ScheduleWindowTest : ::testing::Test {
    ModalAnswerer dialogs;
    TempHome home;
    RowKey keys;
    Translator translator{QString::fromLatin1(MainDatabase::kConnection)};
    std::unique_ptr<TProgramare> window;
    QStringList asked;   // confirmation texts, in order
    bool answer = true;  // what the operator answers
    QStringList runs;    // jobs run from the window

    void SetUp() override {
        ASSERT_TRUE(translator.loadShippedIfEmpty());
        translator.open();
        window = std::make_unique<TProgramare>(home.db.connectionName(), keys);
        window->applyLanguage(translator);
        // The answer is read when the question comes, not when the callback is set, so a test can
        // change it between two clicks. The text is noted even when the answer is no.
        window->confirm = [this](const QString& text) {
            asked << text;
            return answer;
        };
        // Notes the job as key:destination, with the destination read from the table at that
        // moment. An edit still waiting in the editor would therefore show up as the old value.
        window->runJob = [this](const QString& job) {
            runs << job + QLatin1Char(':') + column(job, "C6");
            return true;
        };
    }
    // Returns nothing because ASSERT_TRUE needs a void function. A failed statement ends only this
    // helper; the calling test goes on, marked as failed.
    void exec(const QString& sql) {
        QSqlQuery q(home.db.db());
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
    }
    // Stores a job for 08:30 on any day, with confirmation and SMS on and e-mail off. The key is
    // put between the quotes as it is, so it may not contain a quote itself. The cancelled flag
    // becomes C9, 1 or 0.
    void addJob(const char* key, bool cancelled = false) {
        exec(QStringLiteral("INSERT INTO Schedule (C0, C1, C2, C3, C4, C5, C6, C8, C9, C11, C12, "
                            "CNP) VALUES ('####', '##', '##', '08', '30', 1, '0722', 'hi', %1, 1, "
                            "0, '%2')")
                 .arg(cancelled ? 1 : 0)
                 .arg(QLatin1String(key)));
    }
    // The column name is put into the statement as text, since SQL binds only values, while the
    // key is bound. A missing row or a failed query gives a marker text, unlike a NULL column,
    // which gives an empty one.
    QString column(const QString& key, const char* name) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral("SELECT %1 FROM Schedule WHERE CNP = ?").arg(QLatin1String(name)));
        q.addBindValue(key);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // A missing control is reported with EXPECT_NE, as the fatal ASSERT forms cannot be used in a
    // function that returns a value. The caller then gets an empty list.
    QStringList items(const char* field) {
        auto* box = qobject_cast<QComboBox*>(window->editor().control(QLatin1String(field)));
        EXPECT_NE(box, nullptr) << field;
        QStringList out;
        if (box)
            for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    QPushButton* button(const char* name) {
        return window->findChild<QPushButton*>(QLatin1String(name));
    }
    QString text(const char* id) { return translator.GetTranslation(QLatin1String(id)); }
};

// Both ends are included and values below ten get a leading zero: numbers(0, 55, 5) gives 00, 05
// and so on to 55, twelve entries.
QStringList numbers(int from, int to, int step = 1) {
    QStringList out;
    for (int v = from; v <= to; v += step)
        out << QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    return out;
}

TEST_F(ScheduleWindowTest, TheEditorOffersTheFixedListsAndANewJobStartsWithItsSwitches) {
    exec(
        QStringLiteral("INSERT INTO Customers (C0, C6, CNP) VALUES ('071', 'Work', '1'), "
                       "('072', 'Family', '2'), ('073', 'Work', '3')"));
    window->open();
    window->insertJob();

    QStringList years{QStringLiteral("####")};
    for (int y = 2001; y <= 2099; ++y) years << QString::number(y);
    EXPECT_EQ(items("c0"), years);
    EXPECT_EQ(items("c1"), QStringList{"##"} + numbers(1, 12));
    EXPECT_EQ(items("c2"), QStringList{"##"} + numbers(1, 31));
    EXPECT_EQ(items("c3"), QStringList{"##"} + numbers(0, 23));
    EXPECT_EQ(items("c4"), QStringList{"##"} + numbers(0, 55, 5));
    for (const char* fixed : {"c0", "c1", "c2", "c3", "c4"})
        EXPECT_FALSE(
            qobject_cast<QComboBox*>(window->editor().control(QLatin1String(fixed)))->isEditable())
            << fixed;
    // The destination is typed freely or taken from the contact categories.
    EXPECT_EQ(items("c6"), (QStringList{"Family", "Work"}));
    EXPECT_TRUE(
        qobject_cast<QComboBox*>(window->editor().control(QStringLiteral("c6")))->isEditable());
    for (const char* box : {"c5", "c9", "c11", "c12"})
        EXPECT_NE(qobject_cast<QCheckBox*>(window->editor().control(QLatin1String(box))), nullptr)
            << box;
    EXPECT_EQ(window->editor().Campuri().indexOf(QStringLiteral("c7")), 7);
    EXPECT_EQ(window->editor().NumaiCitire().at(7), QStringLiteral("true"));
    for (const char* hidden : {"c8", "c10", "cnp"})
        EXPECT_EQ(window->editor().control(QLatin1String(hidden)), nullptr) << hidden;
    EXPECT_EQ(window->editor().title(QStringLiteral("c0"))->text(), text("ID0361"));

    // Stored without touching a field, so the columns read below are the window's own defaults and
    // not values from the test.
    ASSERT_TRUE(window->post());
    const QString job = window->currentJob();
    EXPECT_EQ(job.size(), 25);
    EXPECT_EQ(column(job, "C5"), QStringLiteral("1"));
    EXPECT_EQ(column(job, "C9"), QStringLiteral("0"));
    EXPECT_EQ(column(job, "C11"), QStringLiteral("1"));
    EXPECT_EQ(column(job, "C12"), QStringLiteral("1"));
}

// At the size it opens with, every field of a job is in view without
// scrolling, each check box shows its whole caption, in either language.
TEST_F(ScheduleWindowTest, EveryFieldShowsWholeAtTheOpeningSize) {
    addJob("k1");
    window->open();
    window->showNormal();
    // The viewport is only the visible part of the scrolled editor, so a control that lies inside
    // its rectangle needs no scrolling.
    QWidget* area = window->editor().viewport();
    for (int language : {0, 1}) {
        translator.setLanguage(language);
        window->applyLanguage(translator);
        const auto everyFieldShows = [&] {
            for (const char* field :
                 {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c9", "c11", "c12"}) {
                const QWidget* control = window->editor().control(QLatin1String(field));
                // The control's corner is converted to viewport coordinates first, because its own
                // position is relative to its parent. A field cut at the edge fails.
                if (!control ||
                    !area->rect().contains(QRect(control->mapTo(area, QPoint()), control->size())))
                    return false;
                // A check box squeezed by the layout can lie inside the viewport and pass the test
                // above with its caption cut. The size hint is the width that box and caption
                // need.
                if (auto* check = qobject_cast<const QCheckBox*>(control);
                    check && check->width() < check->sizeHint().width())
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(QTest::qWaitFor(everyFieldShows, 2000))
            << language << ": " << area->width() << "x" << area->height();
    }
}

// The list shows its switches as check marks, before and after the job is
// stored, never as 1, 0 or true.
TEST_F(ScheduleWindowTest, TheListShowsSwitchesAsCheckMarks) {
    addJob("k1", true);
    window->open();
    const QAbstractItemModel& list = *window->list().model();
    const auto cell = [&](int column) { return list.index(0, column); };
    // Confirmation, cancelled, SMS, e-mail: as addJob stores them.
    const std::pair<int, Qt::CheckState> stored[] = {
        {5, Qt::Checked}, {9, Qt::Checked}, {11, Qt::Checked}, {12, Qt::Unchecked}};
    for (const auto& [column, state] : stored) {
        EXPECT_EQ(cell(column).data(Qt::CheckStateRole), QVariant(int(state))) << column;
        EXPECT_TRUE(cell(column).data(Qt::DisplayRole).toString().isEmpty()) << column;
    }
    auto* mail = qobject_cast<QCheckBox*>(window->editor().control(QStringLiteral("c12")));
    ASSERT_NE(mail, nullptr);
    mail->click();  // edited, not yet stored
    EXPECT_EQ(cell(12).data(Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    EXPECT_TRUE(cell(12).data(Qt::DisplayRole).toString().isEmpty());
    ASSERT_TRUE(window->post());
    EXPECT_EQ(cell(12).data(Qt::CheckStateRole), QVariant(int(Qt::Checked)));
    EXPECT_TRUE(cell(12).data(Qt::DisplayRole).toString().isEmpty());
    // The other columns keep their text.
    EXPECT_EQ(cell(3).data(Qt::DisplayRole).toString(), QStringLiteral("08"));
    // An invalid value means the view draws no check box at all; an unchecked state would draw an
    // empty one.
    EXPECT_FALSE(cell(3).data(Qt::CheckStateRole).isValid());
}

TEST_F(ScheduleWindowTest, TheTextCountsAsTypedAndItsMenuInsertsPlaceholdersAtTheCaret) {
    addJob("J");
    window->setLimits({160, 70});
    window->open();
    QPlainTextEdit& memo = window->text();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("hi"));

    memo.setPlainText(QStringLiteral("Hello dear"));
    // The expectation is built with VerificaLungime itself, so it pins down which text is counted
    // and not how the counter is worded.
    EXPECT_EQ(window->counterText(), VerificaLungime(QStringLiteral("Hello dear"), {}, {160, 70},
                                                     text("ID0416"), text("ID0417")));
    // A selection is replaced.
    QTextCursor c = memo.textCursor();
    // textCursor() returns a copy, so the selection takes effect only through setTextCursor().
    // Positions 6 to 10 cover "dear"; the blank after "Hello" stays, which is why two blanks
    // precede [N] afterwards.
    c.setPosition(6);
    c.setPosition(10, QTextCursor::KeepAnchor);
    memo.setTextCursor(c);
    window->insertPlaceholder(QStringLiteral(" [N] "));
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Hello  [N] "));

    // Through the menu, at the caret.
    c.setPosition(5);
    memo.setTextCursor(c);
    QStringList offered;
    // Set before the signal is sent, because the menu keeps control in its own event loop until it
    // closes, and the timer fires inside that loop. With no popup open, nothing is collected and
    // the comparison below fails.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
            if (a->text().startsWith(QLatin1Char('['))) offered << a->text();
            if (a->text() == QStringLiteral("[I2]")) a->trigger();
        }
        // trigger() runs the action but does not close the menu, so it is closed here to let the
        // signal below return.
        menu->close();
    });
    Q_EMIT memo.customContextMenuRequested(QPoint(2, 2));
    EXPECT_EQ(offered, (QStringList{"[T]", "[N]", "[A]", "[I1]", "[I2]", "[I3]", "[C]"}));
    // The inserted " [I2] " ends in one blank and the two from before follow it, hence three
    // blanks before [N].
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Hello [I2]   [N] "));
    EXPECT_NE(window->counterText(), QString());

    ASSERT_TRUE(window->post());
    EXPECT_EQ(column(QStringLiteral("J"), "C8"), QStringLiteral("Hello [I2]   [N] "));
}

// A job for a group counts its markers as the contact with the longest
// values receives them; a job for one number sends the text as typed.
TEST_F(ScheduleWindowTest, TheCounterFillsMarkersOnlyForAGroup) {
    exec(
        QStringLiteral("INSERT INTO Customers (C0, C1, C6, CNP) VALUES "
                       "('0722000001', 'Ana', 'Night', '1'), "
                       "('0722000002', 'Constantin Ionescu', 'Night', '2')"));
    addJob("J");
    window->setLimits({160, 70});
    window->open();
    auto* destination = qobject_cast<QComboBox*>(window->editor().control(QStringLiteral("c6")));
    ASSERT_NE(destination, nullptr);
    destination->setEditText(QStringLiteral("Night"));
    window->text().setPlainText(QStringLiteral("Hi [N]"));
    // "Hi " and the 18 characters of the longer name.
    EXPECT_EQ(window->counterText(), VerificaLungime(QStringLiteral("Hi Constantin Ionescu"), {},
                                                     {160, 70}, text("ID0416"), text("ID0417")) +
                                         QStringLiteral("  ") + text("ID0631"));
    // Only the destination changes here, so this also shows that the counter is refreshed without
    // an edit of the text. The six characters of "Hi [N]" now count as typed, and ID0631 is gone.
    destination->setEditText(QStringLiteral("0722000009"));
    EXPECT_EQ(window->counterText(), VerificaLungime(QStringLiteral("Hi [N]"), {}, {160, 70},
                                                     text("ID0416"), text("ID0417")));
}

TEST_F(ScheduleWindowTest, TheButtonsAskFirstThenCancelOrActivateOneJobOrAll) {
    addJob("A");
    addJob("B");
    window->open();
    // The second row is made current, so a button that acted on the first row or on both would be
    // found out.
    window->goTo(1);
    ASSERT_EQ(window->currentJob(), QStringLiteral("B"));

    answer = false;
    QTest::mouseClick(button("cancel"), Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("B"), "C9"), QStringLiteral("0"));
    answer = true;
    QTest::mouseClick(button("cancel"), Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("B"), "C9"), QStringLiteral("1"));
    EXPECT_EQ(column(QStringLiteral("A"), "C9"), QStringLiteral("0"));
    EXPECT_EQ(window->currentJob(), QStringLiteral("B"));
    EXPECT_TRUE(window->isCancelled(1));
    QTest::mouseClick(button("activate"), Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("B"), "C9"), QStringLiteral("0"));
    QTest::mouseClick(button("cancelAll"), Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("A"), "C9") + column(QStringLiteral("B"), "C9"),
              QStringLiteral("11"));
    QTest::mouseClick(button("activateAll"), Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("A"), "C9") + column(QStringLiteral("B"), "C9"),
              QStringLiteral("00"));
    // Each of the five clicks asked once. The refused one counts too, which is why ID0374 stands
    // twice.
    EXPECT_EQ(asked, (QStringList{text("ID0374"), text("ID0374"), text("ID0375"), text("ID0376"),
                                  text("ID0377")}));
    EXPECT_EQ(button("cancel")->text(), text("ID0369"));
    EXPECT_EQ(button("run")->text(), text("ID0373"));
    EXPECT_EQ(window->windowTitle(), text("ID0359"));
}

TEST_F(ScheduleWindowTest, CancelledJobsHaveTheLooksOfMessagesInErrorAndTheOthersAreStriped) {
    addJob("A");
    addJob("B", true);
    addJob("C");
    CurrentSettings settings;
    settings.set(QStringLiteral("Color Font3"), 0x0000FF);
    settings.set(QStringLiteral("Color Background3"), 0xC0C0FF);
    settings.set(QStringLiteral("Bold Font3"), true);
    GridLooks looks;
    looks.load(settings);
    window->applyLooks(looks);
    window->open();
    const QAbstractItemModel* shown = window->list().model();
    const auto role = [&](int row, int r) { return shown->index(row, 0).data(r); };
    const CellLook& error = looks.group(3);
    EXPECT_EQ(role(1, Qt::BackgroundRole).value<QBrush>().color(), error.background);
    EXPECT_EQ(role(1, Qt::ForegroundRole).value<QBrush>().color(), error.text);
    EXPECT_TRUE(role(1, Qt::FontRole).value<QFont>().bold());
    // Indexes 0 and 2 both take the odd background, so the stripes count rows from one. The
    // cancelled job between them takes its colours from the error look instead.
    EXPECT_EQ(role(0, Qt::BackgroundRole).value<QBrush>().color(),
              GridLooks::fromWindowsColor(GridLooks::kOddBackground));
    EXPECT_EQ(role(2, Qt::BackgroundRole).value<QBrush>().color(),
              GridLooks::fromWindowsColor(GridLooks::kOddBackground));
    EXPECT_NE(role(0, Qt::BackgroundRole).value<QBrush>().color(), error.background);
}

TEST_F(ScheduleWindowTest, ExecutaStoresTheEditsThenRunsTheCurrentJobAfterAsking) {
    addJob("J");
    window->open();
    auto* destination = qobject_cast<QComboBox*>(window->editor().control(QStringLiteral("c6")));
    ASSERT_NE(destination, nullptr);
    destination->setEditText(QStringLiteral("Family"));
    answer = false;
    QTest::mouseClick(button("run"), Qt::LeftButton);
    EXPECT_TRUE(runs.isEmpty());
    answer = true;
    QTest::mouseClick(button("run"), Qt::LeftButton);
    // The row began with the destination 0722 and the test never called post(), so Family here
    // shows that the button stored the edit before runJob was called.
    EXPECT_EQ(runs, QStringList{"J:Family"});
    EXPECT_EQ(asked, (QStringList{text("ID0378"), text("ID0378")}));
}

// A job stored with a date and time that have passed is told: when it runs
// next, or that it never will. A job whose time was not changed is not.
TEST_F(ScheduleWindowTest, AJobDatedInThePastIsToldWhenItRunsNextIfEver) {
    FixedClock clock(QDateTime(QDate(2026, 12, 17), QTime(10, 2)));
    Clock::install(&clock);
    // Declared after the clock and so destroyed first: the installed pointer is taken back before
    // the clock is gone, also when an ASSERT leaves the test early.
    struct Restore {
        ~Restore() { Clock::install(nullptr); }
    } restore;
    QStringList warnings;
    dialogs.onDialog([&](QDialog* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d)) warnings << box->text();
        d->reject();
    });
    const QString never = text("ID0610");
    const QString next = text("ID0611") + QLatin1Char(' ');
    // The table below uses an empty text for no warning, so an empty caption would turn the
    // "never" cases into their opposite.
    ASSERT_FALSE(never.isEmpty());
    // #### and ## stand for any value. At 10:02 a daily job for 08:30 has missed today and is told
    // to run on the 18th; an hourly job at minute 00 has missed 10:00 but is expected to say
    // nothing.
    const struct {
        const char* time;  // year month day hour minute
        QString warning;   // empty: none
    } cases[] = {
        {"2026 12 17 08 30", never},                      // earlier today, once
        {"2025 ## ## ## ##", never},                      // all of last year
        {"2026 12 17 10 00", never},                      // this five minutes: examined already
        {"#### 02 30 ## ##", never},                      // a day that never comes
        {"#### ## ## 08 30", next + "2026-12-18 08:30"},  // daily, today's time passed
        {"#### 03 ## ## ##", next + "2027-03-01 00:00"},  // every March
        {"#### ## 17 09 ##", next + "2027-01-17 09:00"},  // monthly, this month's hour passed
        {"#### 02 29 12 00", next + "2028-02-29 12:00"},  // leap days only
        {"2026 12 17 10 05", {}},                         // the next five minutes
        {"#### ## ## ## ##", {}},                         // every five minutes
        {"#### ## ## ## 00", {}},                         // hourly, due this hour already
        {"2027 01 01 00 00", {}},
    };
    window->open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        window->insertJob();
        const QStringList parts = QString::fromLatin1(c.time).split(QLatin1Char(' '));
        for (int i = 0; i < 5; ++i) {
            auto* box =
                qobject_cast<QComboBox*>(window->editor().control(QStringLiteral("c%1").arg(i)));
            ASSERT_NE(box, nullptr);
            // findText() returns -1 for a value the list lacks, which clears the choice; the
            // comparison after it catches that.
            box->setCurrentIndex(box->findText(parts[i]));
            ASSERT_EQ(box->currentText(), parts[i]);
        }
        warnings.clear();
        ASSERT_TRUE(window->post());
        EXPECT_EQ(warnings, c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
    }
    // Stored again with only its text changed, a job in the past says nothing.
    addJob("OLD");
    // The row went in by SQL while the window was open, so the list has to be read again. It is a
    // daily job for 08:30, a time that was told above, so silence after post() comes from the time
    // being unchanged.
    window->reload();
    window->goTo(window->table().rowCount() - 1);
    ASSERT_EQ(window->currentJob(), QStringLiteral("OLD"));
    window->text().setPlainText(QStringLiteral("new words"));
    warnings.clear();
    ASSERT_TRUE(window->post());
    EXPECT_EQ(column(QStringLiteral("OLD"), "C8"), QStringLiteral("new words"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('|')).toStdString();
}

// A destination that reaches nobody today is stored as typed, and told.
TEST_F(ScheduleWindowTest, ADestinationThatReachesNobodyIsTold) {
    exec(QStringLiteral("INSERT INTO Customers (C0, C6, CNP) VALUES ('071', 'Night', '1')"));
    QStringList warnings;
    dialogs.onDialog([&](QDialog* d) {
        if (auto* box = qobject_cast<QMessageBox*>(d)) warnings << box->text();
        d->reject();
    });
    const QString nobody = text("ID0615");
    ASSERT_FALSE(nobody.isEmpty());
    // Nigth matches no category and 07abc is no phone number, while night is accepted in spite of
    // its case. The plain number and the e-mail address belong to no contact and still bring no
    // warning.
    const struct {
        const char* destination;
        bool told;
    } cases[] = {
        {"Nigth", true},  {"07abc", true},       {"night", false},
        {"Night", false}, {"0722000111", false}, {"ops@example.com", false},
    };
    window->open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        window->insertJob();
        auto* destination =
            qobject_cast<QComboBox*>(window->editor().control(QStringLiteral("c6")));
        ASSERT_NE(destination, nullptr);
        destination->setEditText(QLatin1String(c.destination));
        warnings.clear();
        ASSERT_TRUE(window->post());
        const QString expected =
            c.told ? nobody + QStringLiteral(": ") + QLatin1String(c.destination) : QString();
        EXPECT_EQ(warnings.join(QLatin1Char('|')).toStdString(), expected.toStdString());
    }
}

}  // namespace
