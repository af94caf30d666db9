/*
 * Runs the import and export commands of the main window against the real clipboard, with the
 * login and the questions answered by the test. start() adds an account, shows the window and
 * waits until the login has enabled the commands. Action 38 imports and action 39 exports; both
 * can go on after trigger() returns, with BulkOperationActive and statusPanel(2) telling how far
 * an operation is. The tests then compare the stored rows and the questions and errors collected
 * on the way.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTest>

#include "ModalAnswerer.h"
#include "TempHome.h"
#include "app/TVelmoraSMS.h"
#include "store/ParamStore.h"
#include "users/ui/TParola.h"

namespace {

// The main window logged in; the import's question and the notes it raises
// are answered and kept by the test.
struct ExchangeCommandsTest : ::testing::Test {
    // Members are destroyed in reverse order, so the window goes first, while the home directory
    // and database it was built on still exist.
    ModalAnswerer dialogs;
    TempHome home;
    std::unique_ptr<TVelmoraSMS> window;
    QStringList asked, errors, notes;

    // The login box is filled in and accepted; other dialogs are rejected, so that no modal box
    // can hold up the test.
    void SetUp() override {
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
    void start(const QString& type) {
        window = std::make_unique<TVelmoraSMS>(home.paths, home.db);
        // The account must exist before show(), because the dialog handler logs in with exactly
        // this name and password.
        ASSERT_TRUE(window->users().addUser(
            {QStringLiteral("chief"), {}, type, QStringLiteral("Chief"), {}, false, {}},
            QStringLiteral("pw")));
        window->confirm = [this](const QString& text) {
            asked << text;
            return true;
        };
        window->showError = [this](const QString& text) { errors << text; };
        window->showNote = [this](const QString& text) { notes << text; };
        window->show();
        // Action 2 becoming enabled is taken as the sign that the login has finished.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->action(2)->isEnabled(); }, 5000));
    }
    void TearDown() override {
        if (window) window->close();
    }
    QString text(const char* id) { return window->texts().GetTranslation(QLatin1String(id)); }
    QStringList rows() {
        QStringList out;
        // Only three columns are compared, so values such as keys, which differ from one import to
        // the next, play no part.
        for (const MessageRow& r : window->store().select())
            out << r.c3 + QLatin1Char('|') + r.c4 + QLatin1Char('|') + r.c8;
        return out;
    }
    void clearRows() {
        QSqlQuery q(window->store().db());
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM Messages")));
    }
    static QString numbered(int n, const QString& phone) {
        // There is no header line and no line break at the end: numbered(2, "0722") gives
        // "0722\tN\tText 1\r\n0722\tN\tText 2".
        QStringList lines;
        for (int i = 1; i <= n; ++i) lines << phone + QStringLiteral("\tN\tText %1").arg(i);
        return lines.join(QStringLiteral("\r\n"));
    }
};

TEST_F(ExchangeCommandsTest, CommandsFollowTheRightsAndTheOption) {
    struct Case {
        const char* type;
        bool option, import, export_;
    };
    // The Restricted type may import but not export, and with the option off even an Administrator
    // gets neither command.
    for (const Case& c :
         {Case{"Administrator", true, true, true}, Case{"Restricted", true, true, false},
          Case{"Administrator", false, false, false}}) {
        SCOPED_TRACE(c.type);
        ParamStore(QString::fromLatin1(MainDatabase::kConnection))
            .SetParam_Boolean(QStringLiteral("Import Export"), c.option);
        start(QString::fromLatin1(c.type));
        EXPECT_EQ(window->action(38)->isEnabled(), c.import);
        EXPECT_EQ(window->action(39)->isEnabled(), c.export_);
        window->close();
        window.reset();
        // The account is removed so that the next start() can add the same name again with another
        // type.
        QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Users"));
    }
    // Turning the option off in the options takes the commands away at once.
    ParamStore(QString::fromLatin1(MainDatabase::kConnection))
        .SetParam_Boolean(QStringLiteral("Import Export"), true);
    start(QStringLiteral("Administrator"));
    ASSERT_TRUE(window->action(38)->isEnabled());
    window->engine().saveSettings({{QStringLiteral("Import Export"), false}}, {});
    EXPECT_FALSE(window->action(38)->isEnabled());
    EXPECT_FALSE(window->action(39)->isEnabled());
}

TEST_F(ExchangeCommandsTest, ExportThenImportThroughTheClipboardGivesBackTheSameMessages) {
    // An import signs each text again when the signature is on: off here, so
    // that the round trip can give back the same texts.
    ParamStore(QString::fromLatin1(MainDatabase::kConnection))
        .SetParam_Boolean(QStringLiteral("Send user name"), false);
    start(QStringLiteral("Administrator"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The header is built from the translated column titles, since the import has to recognise it
    // in the language of the window.
    const QString header =
        text("ID0045") + QLatin1Char('\t') + text("ID0046") + QLatin1Char('\t') + text("ID0050");
    // The rows cover a line break inside quotes, letters of several alphabets, and 200 letters
    // that do not fit one part of 160. Three messages thus become 1 + 1 + 2 = 4 rows.
    clipboard->setText(header +
                       QStringLiteral("\r\n0722000111\tIon\t\"First\nsecond line\"\r\n"
                                      "0733000222\tAna\t\"Ştefan ţară Привет\"\r\n"
                                      "0744000333\tDan\t") +
                       QString(200, QLatin1Char('z')));
    window->action(38)->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].startsWith(text("ID0127")));
    EXPECT_TRUE(asked[0].contains(header));
    EXPECT_TRUE(asked[0].endsWith(text("ID0129")));
    // The import may still be running when trigger() returns, so the rows are read only after the
    // flag has dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->BulkOperationActive; }, 10000));
    const QStringList before = rows();
    ASSERT_EQ(before.size(), 4);  // the header skipped, the long text in two parts
    EXPECT_EQ(before[0], QStringLiteral("0722000111|Ion|First\rsecond line"));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(notes.isEmpty());

    // Emptied first, so that any text found afterwards must come from the export.
    clipboard->clear();
    window->action(39)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clipboard->text().isEmpty(); }, 10000));
    EXPECT_FALSE(window->BulkOperationActive);
    EXPECT_TRUE(window->statusPanel(2).isEmpty());
    // With the old rows gone, only the second import can make the comparison succeed.
    clearRows();
    window->action(38)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->BulkOperationActive; }, 10000));
    EXPECT_EQ(rows(), before);
}

TEST_F(ExchangeCommandsTest, TheSecondPressStopsTheImportAndTheNextStartsAnew) {
    start(QStringLiteral("User"));
    // With this many rows the import is still under way when the second press comes.
    QGuiApplication::clipboard()->setText(numbered(30000, QStringLiteral("0722")));
    window->action(38)->trigger();
    const QString progress = window->action(38)->text() + QLatin1Char(' ');
    // The panel shows the command's caption, then a count ending in the total; waiting for it
    // proves that the import has begun.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return window->statusPanel(2).startsWith(progress) &&
                   window->statusPanel(2).endsWith(QStringLiteral("/30000"));
        },
        10000))
        << window->statusPanel(2).toStdString();
    window->action(38)->trigger();
    EXPECT_EQ(asked.size(), 1);  // the stop asks nothing
    EXPECT_FALSE(window->BulkOperationActive);
    EXPECT_TRUE(window->statusPanel(2).isEmpty());
    // Rows stored before the stop are kept, so the count lies strictly between nothing and the
    // full list.
    const int kept = window->store().count();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 30000);
    // The event loop runs a little longer, to show that no leftover step of the stopped import
    // adds rows.
    QTest::qWait(100);
    EXPECT_EQ(window->store().count(), kept);

    QGuiApplication::clipboard()->setText(numbered(5, QStringLiteral("0799")));
    window->action(38)->trigger();
    EXPECT_EQ(asked.size(), 2);
    // Exactly five more rows: the new import starts with its own list and does not take up the
    // stopped one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->store().count() == kept + 5; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->BulkOperationActive; }, 10000));
}

TEST_F(ExchangeCommandsTest, BinaryJunkOnTheClipboardIsRefusedWithAClearMessage) {
    start(QStringLiteral("Administrator"));
    QByteArray junk(2048, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, and the zero written below makes sure of
    // at least one NUL.
    QRandomGenerator gen(7);
    for (char& c : junk) c = char(gen.bounded(256));
    junk[10] = 0;
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("text/plain"), junk);
    // The clipboard takes ownership of the mime data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(mime);
    window->action(38)->trigger();
    EXPECT_EQ(errors, QStringList{text("ID0790")});
    EXPECT_FALSE(window->BulkOperationActive);
    EXPECT_EQ(window->store().count(), 0);
}

}  // namespace
