/*
 * Moves contacts between the store and tab-separated text in both directions and checks what is
 * kept, refused and counted. A transfer works in timed steps on the event loop, commits as it goes
 * and hands its result to a callback; the shared active flag is true while it runs, and clearing
 * it asks for a stop. The counts in the result have to agree with the stored rows also when a
 * short line, a refused commit, a full disk or a stop ends the transfer early. The filters that
 * choose the listed contacts are tested on the same store.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "CommitRefusal.h"
#include "SmallDisk.h"
#include "TempHome.h"
#include "contacts/ContactClipboard.h"
#include "contacts/ContactFilter.h"
#include "contacts/ContactStore.h"
#include "contacts/ContactTransfer.h"
#include "store/RowKey.h"

namespace {

// The order is that of the columns in the text: phone, name, address, three free fields, category.
// Import recognises its header line by these labels, and export writes them.
const QStringList kLabels{QStringLiteral("Telefon"),      QStringLiteral("Nume"),
                          QStringLiteral("Adresă"),       QStringLiteral("Informaţie 1"),
                          QStringLiteral("Informaţie 2"), QStringLiteral("Informaţie 3"),
                          QStringLiteral("Categorie")};

struct ContactTransferTest : ::testing::Test {
    // The application folder is made under the given folder (a small disk, say).
    explicit ContactTransferTest(const QString& under = {}) : home(under) {}
    // Has to come first: the store is built on this home's database, and the transfer on the
    // store, the keys and the flag that follow.
    TempHome home;
    RowKey keys;
    ContactStore store{home.db.db()};
    bool active = false;
    ContactTransfer transfer{store, keys, active};
    // Empty until the finished callback has run, which tells a transfer still under way from one
    // that ended with nothing done.
    std::optional<ContactTransfer::Result> result;
    QList<QPair<int, int>> progress;

    void SetUp() override {
        ASSERT_TRUE(store.StartApp());
        transfer.setLabels(kLabels);
        transfer.finished = [this](const ContactTransfer::Result& r) { result = r; };
        transfer.progress = [this](int row, int total) { progress.append({row, total}); };
    }
    void add(const QString& phone, const QString& name, const QString& category = {}) {
        // The last field, the contact's own key, is left empty here as it is for a new contact.
        Contact c{phone, name, {}, {}, {}, {}, category, {}};
        ASSERT_TRUE(store.insert(c, keys));
    }
    ContactTransfer::Result run(bool import, const QString& text = {}, const ContactQuery& q = {}) {
        // Without the reset, the result of an earlier run in the same test would end the wait at
        // once.
        result.reset();
        EXPECT_TRUE(import ? transfer.startImport(text) : transfer.startExport(q));
        // The flag must be set before the event loop has run, and be cleared again by the time the
        // result is there.
        EXPECT_TRUE(active);
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60000));
        EXPECT_FALSE(active);
        // After a timeout there is no result; the default one lets the test go on to its own
        // checks instead of reading an empty optional.
        return result.value_or(ContactTransfer::Result{});
    }
    QStringList phones(const ContactQuery& q = {}) {
        QStringList out;
        for (const Contact& c : store.select(q)) out << c.phone;
        return out;
    }
    // Seven fields with six TABs between them, the full set an import line needs.
    static QString line(const QString& phone, const QString& name = QStringLiteral("N")) {
        return phone + QStringLiteral("\t") + name + QStringLiteral("\ta@b.ro\t1\t2\t3\tVIP");
    }
};

TEST_F(ContactTransferTest, ImportSkipsTheHeaderDuplicatesInvalidPhonesAndJunk) {
    add(QStringLiteral("0722000001"), QStringLiteral("Old"));
    const QStringList lines{
        contact_clipboard::headerLine(kLabels),
        line(QStringLiteral("0722000001"), QStringLiteral("Dup of stored")),
        line(QStringLiteral("0722000002"), QStringLiteral("Ana")),
        line(QStringLiteral("0722000002"), QStringLiteral("Dup in text")),
        line(QStringLiteral("+40722000003")),
        line(QStringLiteral("0722 000004")),
        line(QString()),
        line(QStringLiteral("*100#"), QStringLiteral("Service")),
        QString::fromLatin1("\x01\x02\xff\xfe\t\x7f\t\t\t\t\t"),
        QString(),
        QStringLiteral("0722000005\t") + QString(1000000, QLatin1Char('x')) +
            QStringLiteral("\t\t\t\t\t"),
        line(QStringLiteral("0722000006"), QStringLiteral("Last")),
    };
    const auto r = run(true, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.unterminatedField, -1);
    EXPECT_EQ(r.added, 3);
    // The header and the blank line are neither contacts nor refusals.
    EXPECT_EQ(r.duplicates, 2);
    EXPECT_EQ(r.invalid, 5);
    EXPECT_EQ(r.invalidLines, (QList<int>{5, 6, 7, 9, 11}));
    EXPECT_EQ(r.lines, int(lines.size()));
    EXPECT_EQ(r.line, int(lines.size()));
    EXPECT_EQ(phones(), (QStringList{"*100#", "0722000001", "0722000002", "0722000006"}));
    const QList<Contact> all = store.select({});
    // The stored contact keeps its name: a duplicate is dropped and never overwrites. The same
    // holds within the text, where the first Ana wins over the later line.
    EXPECT_EQ(all[1].name, QStringLiteral("Old"));
    EXPECT_EQ(all[2].name, QStringLiteral("Ana"));
    EXPECT_EQ(all[2].category, QStringLiteral("VIP"));
    EXPECT_EQ(all[2].cnp.size(), 25);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), qMakePair(int(lines.size()), int(lines.size())));
}

TEST_F(ContactTransferTest, TheContactCheckRefusesWhatTheImportRefuses) {
    add(QStringLiteral("0722000001"), QStringLiteral("Ana"));
    const QString anasKey = store.select({}).first().cnp;
    struct Case {
        const char* phone;
        const char* key;  // the contact's own key; empty for a new one
        ContactProblem problem;
        const char* owner;
    };
    const Case cases[] = {
        {"", "", ContactProblem::NoPhone, ""},
        {"   ", "", ContactProblem::NoPhone, ""},
        {"07ab12cd", "", ContactProblem::InvalidPhone, ""},
        {"+40722000009", "", ContactProblem::InvalidPhone, ""},
        {"0722 000009", "", ContactProblem::InvalidPhone, ""},
        {"0722000001", "", ContactProblem::DuplicatePhone, "Ana"},
        {"0722000001", "another key", ContactProblem::DuplicatePhone, "Ana"},
        {"0722000001", "own", ContactProblem::None, ""},  // Ana keeps her own number
        {"0722000009", "", ContactProblem::None, ""},
        {"*100#", "", ContactProblem::None, ""},
    };
    for (const Case& c : cases) {
        Contact typed;
        typed.phone = QString::fromUtf8(c.phone);
        typed.name = QStringLiteral("Typed");
        // Ana's key is made when she is stored, so the table can't hold it and uses the word own
        // in its place.
        typed.cnp = qstrcmp(c.key, "own") == 0 ? anasKey : QString::fromUtf8(c.key);
        const ContactCheck check = store.check(typed);
        EXPECT_EQ(check.problem, c.problem) << c.phone << " " << c.key;
        EXPECT_EQ(check.owner, QString::fromUtf8(c.owner)) << c.phone;
    }
    // The import follows the same rule, line by line.
    QStringList lines;
    // An import line carries no key, so only the cases without one can be compared. That leaves
    // eight lines: five without a usable phone, one duplicate and two good ones, which gives the
    // counts below.
    for (const Case& c : cases)
        if (!*c.key) lines << line(QString::fromUtf8(c.phone));
    const auto r = run(true, lines.join(QStringLiteral("\r\n")));
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(r.invalid, 5);
}

TEST_F(ContactTransferTest, AShortLineStopsTheImportAndKeepsTheRowsBeforeIt) {
    const QString text = line(QStringLiteral("01")) + QStringLiteral("\r\n") +
                         line(QStringLiteral("02")) + QStringLiteral("\r\n") +
                         QStringLiteral("03\tName\taddress") + QStringLiteral("\r\n") +
                         line(QStringLiteral("04"));
    const auto r = run(true, text);
    // Fields count from 0. The third line ends inside its address, field 2, where a TAB should
    // have followed, and the fourth line is never looked at.
    EXPECT_EQ(r.unterminatedField, 2);
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(phones(), (QStringList{"01", "02"}));
}

TEST_F(ContactTransferTest, AStepThatCannotBeCommittedStopsTheImportWithItsError) {
    // The step holding the third line cannot be committed.
    QSqlDatabase& db = home.db.db();
    refuseCommitsWhen(db, QStringLiteral("Customers"), QStringLiteral("NEW.C0 = '03'"));
    transfer.stepMs = 0;  // one line per step
    QStringList lines;
    for (int i = 1; i <= 5; ++i) lines << line(QStringLiteral("0%1").arg(i));
    const auto r = run(true, lines.join(QStringLiteral("\r\n")));
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.line, 3);  // nothing from this line on was kept
    EXPECT_FALSE(transfer.running());
    // The refusal is lifted before the rows are read. The second look after using the connection
    // would show rows of the failed step if its transaction had been left open and were committed
    // by later work.
    stopRefusingCommits(db, QStringLiteral("Customers"));
    EXPECT_EQ(phones(), (QStringList{"01", "02"}));
    expectConnectionUsable(db);
    EXPECT_EQ(phones(), (QStringList{"01", "02"})) << "nothing of the failed step came back";
}

// The real way a commit fails: the disk is full.
struct ContactTransferFullDiskTest : SmallDisk, ContactTransferTest {
    // The base order matters: the disk must be mounted before the home is made in its folder.
    ContactTransferFullDiskTest()
        : SmallDisk(8 * 1024 * 1024), ContactTransferTest(SmallDisk::folder()) {}
    void SetUp() override {
        // Skipping here also keeps the test body from running, so nothing is filled where the
        // small disk could not be mounted.
        if (!mounted()) GTEST_SKIP() << why().toStdString();
        ContactTransferTest::SetUp();
    }
};

TEST_F(ContactTransferFullDiskTest, AnImportOnAFullDiskCountsNothingAndCanBeRunAgain) {
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << line(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')));
    const QString text = lines.join(QStringLiteral("\r\n"));
    // Filled only now, after SetUp has created the tables, so that the import is the first to run
    // out of space.
    ASSERT_TRUE(fill(home.db.db()));
    transfer.stepMs = 0;
    const auto r = run(true, text);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(store.count(), 0);
    free();
    expectConnectionUsable(home.db.db());
    // Running the same text again proves the first run left nothing behind: a row kept by it would
    // turn up as a duplicate and bring the count below 200.
    const auto again = run(true, text);
    EXPECT_FALSE(again.failed);
    EXPECT_EQ(again.added, 200);
    EXPECT_EQ(store.count(), 200);
}

TEST_F(ContactTransferTest, TenThousandLinesImportInStepsThatLetTheEventLoopRun) {
    QStringList lines;
    for (int i = 0; i < 10000; ++i)
        lines << line(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Fires on each turn of the event loop, so an import done in one go would leave the count at 0
    // or close to it.
    ticker.start(0);
    QElapsedTimer clock;
    clock.start();
    const auto r = run(true, lines.join(QStringLiteral("\r\n")));
    EXPECT_EQ(r.added, 10000);
    EXPECT_EQ(store.count(), 10000);
    EXPECT_LT(clock.elapsed(), 20000);
    // Other events were handled between the steps.
    EXPECT_GT(ticks, 2);
}

TEST_F(ContactTransferTest, ClearingTheFlagStopsTheImportAndKeepsWholeRows) {
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << line(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')));
    transfer.stepMs = 1;
    transfer.progress = [this](int row, int) {
        // The flag is cleared from the event loop and so between two steps, not in the middle of
        // one. The step that reported row 1200 still runs to its end, which is why the count is
        // checked against a range.
        if (row == 1200) QTimer::singleShot(0, [this] { active = false; });
    };
    const auto r = run(true, lines.join(QStringLiteral("\r\n")));
    EXPECT_TRUE(r.stopped);
    EXPECT_GE(r.added, 1200);
    EXPECT_LT(r.added, 5000);
    EXPECT_EQ(store.count(), r.added);
    // How far it got: every line read was a new contact, and was kept.
    EXPECT_EQ(r.line, r.added);
    EXPECT_EQ(r.lines, 5000);
    // The rows kept are the first ones, complete.
    const QList<Contact> kept = store.select({});
    // Phones start at 0, so the last one kept is one less than the count: 1350 added rows would
    // end with 0700001349.
    EXPECT_EQ(kept.last().phone, QStringLiteral("07%1").arg(r.added - 1, 8, 10, QLatin1Char('0')));
    EXPECT_EQ(kept.last().category, QStringLiteral("VIP"));
}

TEST_F(ContactTransferTest, ExportWritesTheHeaderAndTheListedRowsInListOrder) {
    // An empty list gives empty text, not a lone header.
    EXPECT_TRUE(run(false).text.isEmpty());  // nothing to put on the clipboard
    add(QStringLiteral("0722000002"), QStringLiteral("Bob"), QStringLiteral("Grup"));
    add(QStringLiteral("0722000001"), QStringLiteral("Ana"), QStringLiteral("Grup"));
    add(QStringLiteral("0722000003"), QStringLiteral("Cip"), QStringLiteral("Other"));
    ContactQuery q = ContactQuery::group(QStringLiteral("grup"));
    // By name descending, Bob comes before Ana; by phone it would be the other way round, so the
    // list's own order is what is seen in the text.
    q.orderBy = QStringLiteral("C1 DESC");
    const auto r = run(false, {}, q);
    EXPECT_EQ(r.written, 2);
    EXPECT_EQ(
        r.text,
        contact_clipboard::headerLine(kLabels) +
            QStringLiteral("\r\n0722000002\tBob\t\t\t\t\tGrup\r\n0722000001\tAna\t\t\t\t\tGrup"));
}

TEST_F(ContactTransferTest, AStoppedExportKeepsTheHeaderAndTheLinesWrittenSoFar) {
    ASSERT_TRUE(home.db.db().transaction());
    for (int i = 0; i < 3000; ++i) add(QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0')), {});
    ASSERT_TRUE(home.db.db().commit());
    transfer.stepMs = 1;
    transfer.progress = [this](int row, int) {
        if (row == 500) QTimer::singleShot(0, [this] { active = false; });
    };
    const auto r = run(false);
    EXPECT_TRUE(r.stopped);
    EXPECT_GE(r.written, 500);
    EXPECT_LT(r.written, 3000);
    const QStringList lines = r.text.split(QStringLiteral("\r\n"));
    // One line more than the rows written, for the header. The last line has no break after it, so
    // the split leaves no empty piece at the end.
    ASSERT_EQ(lines.size(), r.written + 1);
    EXPECT_EQ(lines.first(), contact_clipboard::headerLine(kLabels));
    // A contact with only a phone still gets its six TABs, so a stopped export ends in a complete
    // line.
    EXPECT_EQ(lines.last(),
              QStringLiteral("07%1\t\t\t\t\t\t").arg(r.written - 1, 8, 10, QLatin1Char('0')));
}

TEST_F(ContactTransferTest, AnExportImportedIntoAnEmptyBookGivesTheSameContacts) {
    for (int i = 0; i < 30; ++i) {
        // Letters outside ASCII and three different categories make sure that text and columns
        // both survive the trip.
        Contact c{QStringLiteral("07%1").arg(i, 2, 10, QLatin1Char('0')),
                  QStringLiteral("Name ţ %1").arg(i),
                  QStringLiteral("n%1@x.ro").arg(i),
                  QStringLiteral("a"),
                  QStringLiteral("b"),
                  QStringLiteral("c"),
                  QStringLiteral("Categorie %1").arg(i % 3),
                  {}};
        ASSERT_TRUE(store.insert(c, keys));
    }
    const QList<Contact> before = store.select({});
    const auto exported = run(false);
    ASSERT_TRUE(store.removeAll());
    const auto imported = run(true, exported.text);
    EXPECT_EQ(imported.added, 30);
    const QList<Contact> after = store.select({});
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        Contact a = after[i], b = before[i];
        // The key is not part of the exported text and the import gives each contact a new one, so
        // it is blanked on both sides before comparing.
        a.cnp = b.cnp = {};
        EXPECT_EQ(a, b) << i;
    }
}

TEST_F(ContactTransferTest, FiltersMatchByModeAndTypedTextIsNeverSql) {
    add(QStringLiteral("0722111"), QStringLiteral("Ana Pop"), QStringLiteral("VIP"));
    add(QStringLiteral("0733222"), QStringLiteral("O'Brien"), QStringLiteral("vip2"));
    add(QStringLiteral("0744333"), QStringLiteral("50% off"), QStringLiteral("Staff"));
    add(QStringLiteral("0755444"), QStringLiteral("x OR 1=1"), QString());
    struct Case {
        int column;
        const char* text;
        MatchMode mode;
        QStringList expected;
    };
    const Case cases[] = {
        {6, "vip", MatchMode::Equals, {"0722111"}},
        {6, "vip", MatchMode::BeginsWith, {"0722111", "0733222"}},
        {0, "22", MatchMode::Contains, {"0722111", "0733222"}},
        {0, "444", MatchMode::EndsWith, {"0755444"}},
        {0, "444", MatchMode::Equals, {}},
        {1, "o'brien", MatchMode::Equals, {"0733222"}},
        {1, "' OR '1'='1", MatchMode::Contains, {}},
        {1, "OR 1=1", MatchMode::Contains, {"0755444"}},
        {1, "x'); DELETE FROM Customers; --", MatchMode::Contains, {}},
        {1, "%", MatchMode::Contains, {"0722111", "0733222", "0744333", "0755444"}},
        {1, "_na%", MatchMode::Equals, {"0722111"}},
        {0, "07_2%", MatchMode::Equals, {"0722111"}},
    };
    for (const Case& c : cases) {
        // One box per column, in the order of the labels: 0 is the phone, 1 the name, 6 the
        // category. Empty boxes do not filter.
        QList<FilterBox> boxes(7);
        boxes[c.column] = {QString::fromUtf8(c.text), c.mode};
        // Case does not matter, quotes are plain text, and a typed % or _ acts as a wildcard even
        // with Equals: _na% finds Ana Pop, and 07_2% finds 0722111 but not 0733222, whose fourth
        // digit is 3.
        EXPECT_EQ(phones(contact_filter::build(boxes)), c.expected) << c.text;
    }
    QList<FilterBox> two(7);
    two[0] = {QStringLiteral("07"), MatchMode::BeginsWith};
    two[6] = {QStringLiteral("VIP"), MatchMode::Contains};
    // Two filled boxes must both match. The four phones all begin with 07, and the category
    // narrows them to VIP and vip2.
    EXPECT_EQ(phones(contact_filter::build(two)), (QStringList{"0722111", "0733222"}));
    // The four contacts are still there, so the DELETE typed into a box was searched for and not
    // run.
    EXPECT_EQ(store.count(), 4);
}

}  // namespace
