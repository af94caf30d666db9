/*
 * Sets up windows of the program over temporary databases, brings them into a chosen state and
 * writes what they paint as PNG files. Sample data goes in first where a window reads it on being
 * built or opened; the window is then shown, worked through its own methods, and grabbed, mostly
 * through save(). Conditions that can be asked for are awaited with qWaitFor, while layout and
 * painting get a short fixed wait. The assertions guard that a state is reached, and do not judge
 * what the picture shows.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QSqlQuery>
#include <QTest>

#include "ModalAnswerer.h"
#include "ModemSimulator.h"
#include "TempHome.h"
#include "app/TConversation.h"
#include "app/TVelmoraSMS.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"
#include "contacts/ui/TClienti.h"
#include "i18n/Translator.h"
#include "i18n/ui/TTranslate.h"
#include "schedule/RestartTimetable.h"
#include "settings/ui/TOptiuni.h"
#include "settings/ui/TRestartApp.h"
#include "store/MessageRow.h"
#include "store/ParamStore.h"
#include "store/RowKey.h"

// The pictures in docs/: the main window with a few messages in several
// states and the contacts window, at 1366 x 768, in English and Romanian.
// They are written only when VELMORA_SCREENSHOTS names the folder to write
// them to (scripts/screenshots.sh); otherwise there is nothing to do.

namespace {

const QSize kScreen(1366, 768);

struct Shot {
    int c7n;
    const char* phone;
    const char* name;
    const char* noteIds;  // interface texts joined into the note, blank-separated
    const char* messageId;
    const char* delivered;
};

const Shot kMessages[] = {
    {state::SmsDelivered, "0722000111", "Ana Popescu", "", "17", "2026-12-17 10:02:11"},
    {state::SmsSent, "0722000112", "Mihai Ionescu", "", "18", ""},
    {state::SmsFailed, "0722000113", "Elena Dumitru", "ID0209 3; ID0277", "", ""},
    {state::SmsQueued, "0722000114", "Radu Stan", "", "", ""},
    {state::SmsReceived, "0722000115", "Ioana Marin", "", "", ""},
    {state::SmsCancelled, "0722000116", "Victor Pop", "ID0064", "", ""},
    {state::MailSent, "dispecerat@example.com", "Dispecerat", "", "", ""},
};

// "ID0209 3; ID0277" -> "Tries: 3; Network out of order" in the language.
QString note(const Translator& t, const char* ids) {
    // Works by replacement within the whole string, so the 3 and the semicolon pass through
    // unchanged. An id missing from the list below would stay in the note as it is, so a message
    // that uses a new id needs it added there.
    QString out = QString::fromLatin1(ids);
    for (const char* id : {"ID0209", "ID0277", "ID0064"})
        out.replace(QLatin1String(id), t.GetTranslation(QLatin1String(id)));
    return out;
}

// State and note are stored as finished text, so the translator must be set to its language before
// this is called.
void addMessages(QSqlDatabase db, const Translator& t) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO Messages (C1, C2, C3, C4, C5, C6, C7, C7n, C8, C9, C10, C11, C12, CNP) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    int i = 0;
    for (const Shot& s : kMessages) {
        // The order is that of the column list above, with C7n after C7 and the key last, 14
        // values in all. The time leaves one digit for i, enough for ten rows: the third message
        // gets 10:02:00. The key pads i to three digits, 25 characters in total.
        const QVariantList values = {
            QStringLiteral("2026-12-17"),
            QStringLiteral("10:0%1:00").arg(i),
            QLatin1String(s.phone),
            QLatin1String(s.name),
            note(t, s.noteIds),
            QStringLiteral("chief"),
            t.GetTranslation(state::textId(s.c7n)),
            s.c7n,
            QStringLiteral("Hello from Velmora"),
            0,
            QLatin1String(s.messageId),
            QLatin1String(s.delivered),
            0,
            QStringLiteral("2026121710000000000000%1").arg(i, 3, 10, QLatin1Char('0'))};
        for (const QVariant& v : values) q.addBindValue(v);
        ASSERT_TRUE(q.exec());
        ++i;
    }
}

void addContacts(TClienti& contacts, RowKey& keys) {
    // The night shift of the README's walk-through.
    const char* const people[][5] = {
        {"0722000001", "Ana", "", "", "Night"},
        {"0722000002", "Bob", "", "", "Night"},
        {"0722000003", "Cid", "", "", "Night"},
    };
    for (const auto& p : people) {
        Contact c;
        c.phone = QString::fromUtf8(p[0]);
        c.name = QString::fromUtf8(p[1]);
        c.address = QString::fromUtf8(p[2]);
        c.info1 = QString::fromUtf8(p[3]);
        c.category = QString::fromUtf8(p[4]);
        ASSERT_TRUE(contacts.store().insert(c, keys));
    }
}

void save(QWidget& w, const QString& file) {
    const QImage picture = w.grab().toImage();
    // The image is measured in device pixels: a scale factor of 2 would give 2732 x 1536 and fail,
    // as would a window whose minimum size is larger.
    ASSERT_EQ(picture.size(), kScreen) << file.toStdString();
    ASSERT_TRUE(picture.save(file)) << file.toStdString();
}

TEST(Screenshots, MainAndContactsWindowsInEachLanguage) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELMORA_SCREENSHOTS names no folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    const std::pair<int, const char*> languages[] = {{0, ""}, {1, "-ro"}};
    for (const auto& [language, suffix] : languages) {
        // Everything is built anew for each language, as addMessages() writes the same keys every
        // time with texts in another language.
        ModalAnswerer dialogs;
        TempHome home;
        RowKey keys;
        Translator texts{QString::fromLatin1(MainDatabase::kConnection)};
        ASSERT_TRUE(texts.loadShippedIfEmpty());
        texts.open();
        texts.setLanguage(language);
        addMessages(home.db.db(), texts);
        ParamStore params{QString::fromLatin1(MainDatabase::kConnection)};
        // The window is handed only the paths and the database, so the language reaches it through
        // this parameter, which has to be stored before the window is built.
        params.SetParam_Integer(QStringLiteral("Language"), language);

        TVelmoraSMS window(home.paths, home.db);
        window.resize(kScreen);
        window.show();
        // The start-up work runs from the event loop after show() has returned, so the test waits
        // for it before going on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.startupRuns() > 0; }, 5000));
        window.Activare(true, true, true, true);
        window.grid().setCurrentIndex(window.grid().messages().index(1, 0));
        QTest::qWait(200);
        save(window, QStringLiteral("%1/main-window%2.png").arg(folder, QLatin1String(suffix)));

        TClienti& contacts = window.contactsWindow();
        addContacts(contacts, keys);
        contacts.open();
        // It fills the screen, and the screen here is not 1366 x 768.
        contacts.showNormal();
        contacts.setGeometry(QRect(QPoint(0, 0), kScreen));
        contacts.setTemplateText(QStringLiteral("Shift starts at 6, [N]"));
        QTest::qWait(200);
        save(contacts,
             QStringLiteral("%1/contacts-window%2.png").arg(folder, QLatin1String(suffix)));
        contacts.close();
        window.close();
    }
}

// A right-to-left language added to the shipped two with "Adauga": the
// captions it has are Hebrew, the others stay English; the windows mirror.
const char* const kHebrew =
    "ID0000\tעברית\r\n"
    "ID0001\tהתחברות\r\nID0002\tהתנתקות\r\nID0003\tיציאה\r\nID0004\tאנשי קשר\r\n"
    "ID0035\tכניסה\r\nID0036\tעריכה\r\nID0037\tדוחות\r\nID0038\tאפשרויות\r\n"
    "ID0039\tאודות\r\nID0043\tתאריך\r\nID0044\tשעה\r\nID0045\tטלפון\r\n"
    "ID0046\tשם\r\nID0047\tהערה\r\nID0048\tמשתמש\r\nID0049\tמצב\r\n"
    "ID0050\tהודעה\r\n";

TEST(Screenshots, LanguageWindowAndARightToLeftLanguage) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELMORA_SCREENSHOTS names no folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    ModalAnswerer dialogs;
    TempHome home;
    Translator texts{QString::fromLatin1(MainDatabase::kConnection)};
    ASSERT_TRUE(texts.loadShippedIfEmpty());
    texts.open();
    addMessages(home.db.db(), texts);
    QSqlQuery(home.db.db())
        .exec(QString::fromUtf8("UPDATE Messages SET C8 = 'המשמרת מתחילה בשש' WHERE C7n = 1"));

    TVelmoraSMS window(home.paths, home.db);
    window.resize(kScreen);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.startupRuns() > 0; }, 5000));
    window.Activare(true, true, true, true);

    TTranslate& language = window.languageWindow();
    language.show();
    language.setGeometry(QRect(QPoint(0, 0), kScreen));
    // The clipboard is the only way the captions get to the window, so it has to be filled before
    // AdaugaClick().
    QApplication::clipboard()->setText(QString::fromUtf8(kHebrew));
    language.AdaugaClick();
    // The import can go on after AdaugaClick() has returned, so the selector is looked at only
    // once importing() has turned false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !language.importing(); }, 10000));
    language.findChild<QListWidget*>(QStringLiteral("ID"))->setCurrentRow(1);
    auto* selector = language.findChild<QComboBox*>(QStringLiteral("Language"));
    // The two shipped languages and the new one, which is index 2. Without a third entry the test
    // stops here.
    ASSERT_EQ(selector->count(), 3);
    selector->setCurrentIndex(2);
    language.findChild<QCheckBox*>(QStringLiteral("ForceRightToLeft"))->setChecked(true);
    QTest::qWait(200);
    save(language, QStringLiteral("%1/language-window.png").arg(folder));

    language.SalveazaClick();
    window.grid().setCurrentIndex(window.grid().messages().index(3, 0));
    QTest::qWait(200);
    save(window, QStringLiteral("%1/main-window-rtl.png").arg(folder));
    window.close();
    // The direction belongs to the whole application and would otherwise carry over into tests
    // that run later in the same process.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

// The restart window with a plan a dispatch centre might keep: early on
// Monday and Thursday, twice on Sunday, and the session locked after start.
TEST(Screenshots, RestartWindow) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELMORA_SCREENSHOTS names no folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    TempHome home;
    Gateway gateway(home.paths, home.db);
    gateway.start();
    RestartTimetable plan;
    plan.active = true;
    plan.delay = 45;
    plan.lock = true;
    // Days count from Monday at 0, so 3 is Thursday and 6 is Sunday, whose 3 and 15 are its two
    // restarts.
    plan.days[0] = {true, {4, 0, 0, 0}};
    plan.days[3] = {true, {4, 0, 0, 0}};
    plan.days[6] = {true, {3, 15, 0, 0}};
    // Written before the options are built, so that the restart window finds the plan in the
    // parameters.
    ASSERT_TRUE(plan.write(gateway.params()));
    TOptiuni options(gateway);
    options.applyLanguage(gateway.texts());
    TRestartApp& window = options.restartWindow();
    window.StartApp();
    window.open();
    // This window takes the size its contents need, so save() with its fixed size does not fit;
    // only the upper limits are checked.
    window.adjustSize();
    QTest::qWait(100);
    const QImage picture = window.grab().toImage();
    ASSERT_LE(picture.width(), kScreen.width());
    ASSERT_LE(picture.height(), kScreen.height());
    ASSERT_TRUE(picture.save(QStringLiteral("%1/restart-window.png").arg(folder)));
    window.reject();
    gateway.FormClose({});
}

// The modems' conversation after a text went out on modem 1 and a message
// was read on modem 2, at 1366 x 768.
TEST(Screenshots, ConversationWindow) {
    const QString folder = qEnvironmentVariable("VELMORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "VELMORA_SCREENSHOTS names no folder";
    ASSERT_TRUE(QDir().mkpath(folder));
    ModalAnswerer dialogs;
    TempHome home;
    // Declared before the window and so destroyed after it: the devices last as long as the modems
    // that use them.
    ModemSimulator sims[2];
    TVelmoraSMS window(home.paths, home.db);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.startupRuns() > 0; }, 5000));
    window.Activare(true, true, true, true);
    // Sends one command and waits for its reply, so the commands follow one another in the
    // conversation. The callback fills reply while qWaitFor processes events, and expect names the
    // kind of answer to wait for.
    const auto ask = [&](int n, const QByteArray& command, ModemPort::Expect expect) {
        std::optional<AtReply> reply;
        window.modem(n).ask(command, 3000, expect, [&](AtReply r) { reply = std::move(r); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 10000));
    };
    using E = ModemPort::Expect;
    for (int n = 1; n <= 2; ++n) {
        ASSERT_TRUE(sims[n - 1].start());
        // Modems count from 1 and simulators from 0, hence n - 1.
        window.modem(n).line().setDeviceSetting(sims[n - 1].devicePath());
        ASSERT_TRUE(window.modem(n).open());
        // Echo off, error codes as numbers, and text mode last; the quoted number and "ALL" used
        // below are forms of the text mode.
        for (const char* c : {"AT E0\r", "AT+CMEE=1\r", "AT+CSMP=17,167,0,0\r", "AT+CMGF=1\r"})
            ask(n, c, E::Result);
    }
    // AT+CMGS is first answered by a prompt for the text and not by a final result, so this step
    // expects Prompt. The text then ends with Ctrl+Z, 0x1a, which submits it.
    ask(1, "AT+CMGS=\"0722000111\"\r", E::Prompt);
    ask(1, "Shift starts at 6, Ana\x1a", E::Submission);
    // sims[1] is the device of modem 2. The message has to be there before AT+CMGL lists it;
    // AT+CMGD then deletes the one at index 1.
    sims[1].injectSms(QStringLiteral("+40722000115"), QStringLiteral("On my way"), false);
    ask(2, "AT+CMGL=\"ALL\"\r", E::Listing);
    ask(2, "AT+CMGD=1\r", E::Result);

    TConversation& conversation = window.conversationWindow();
    window.action(42)->trigger();
    conversation.setGeometry(QRect(QPoint(0, 0), kScreen));
    conversation.tabs().setCurrentIndex(0);
    QTest::qWait(200);
    save(conversation, QStringLiteral("%1/conversation-window.png").arg(folder));
    window.close();
}

}  // namespace
