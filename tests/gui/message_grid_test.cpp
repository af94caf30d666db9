/*
 * Tests a message grid from its paged table model up to painted pixels, then the cell-look rules
 * and the dialog that shows one message. Grid tests write numbered rows straight into the table,
 * open the widget or a bare model, drive it with clicks, keys, refresh calls or timers, and
 * compare the result with an order or colour worked out from the row numbers. The look tests need
 * no database: they fill settings, load them once and ask for the look of a given state, modem and
 * record. New rows reach a model through reload() or refresh(), so a test fills the table first
 * and then calls one of them.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <algorithm>
#include <functional>
#include <numeric>

#include "TempHome.h"
#include "app/TMesajForm.h"
#include "app/grid/GridRefreshThrottle.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"
#include "i18n/Translator.h"
#include "settings/CurrentSettings.h"
#include "widgets/GridLooks.h"

namespace {

// Row keys that sort in the order of i, shaped like real ones (25 digits).
QString key(int i) {
    // The 17-character prefix plus eight zero-padded digits gives 25 characters. Without the
    // padding, key(10) would sort before key(9) as text.
    return QStringLiteral("20240101000000000%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Writes n rows straight into the table, in one transaction, so a hundred
// thousand rows take a second rather than a minute.
void fill(QSqlDatabase db, int n, const std::function<void(int, MessageRow&)>& shape = {},
          int first = 0) {
    // Rows are numbered from first, so passing the current row count appends: fill(db, 5, {}, n)
    // adds the keys n to n + 4 and cannot collide with earlier ones.
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO Messages (C1, C2, C3, C4, C5, C6, C7, C7n, C8, C9, C10, C11, C12, CNP) "
        "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (int i = first; i < first + n; ++i) {
        MessageRow r;
        r.c1 = QStringLiteral("2024-01-01");
        r.c2 = QStringLiteral("10:00:00");
        // Phones repeat every 97 rows, so a large table has many equal values and a sort by phone
        // has to fall back on the key to be definite.
        r.c3 = QStringLiteral("07%1").arg(i % 97, 8, 10, QLatin1Char('0'));
        r.c7n = state::SmsSent;
        r.c8 = QStringLiteral("text %1").arg(i);
        r.cnp = key(i);
        // Runs after the defaults are set, so a shape changes just the fields it cares about. An
        // empty function, the default argument, is skipped.
        if (shape) shape(i, r);
        // Binding is by position: this list has to keep the order of the column names in the
        // INSERT above, or values land in the wrong columns without an error.
        for (const QVariant& v : QVariantList{r.c1, r.c2, r.c3, r.c4, r.c5, r.c6, r.c7, r.c7n, r.c8,
                                              r.c9, r.c10, r.c11, r.c12, r.cnp})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
    }
    db.commit();
}

// Asks for the rows one by one from the top, which makes the model read its pages in downward
// order.
QStringList keysInGridOrder(const MessageGridModel& model) {
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i) keys << model.keyAt(i);
    return keys;
}

// Members are destroyed in reverse order, so the grid goes before the settings and the database it
// was built on. Keep home and settings declared ahead of grid.
struct GridTest : ::testing::Test {
    TempHome home;
    CurrentSettings settings;
    std::unique_ptr<MessageGrid> grid;

    QSqlDatabase db() { return home.db.db(); }
    MessageGridModel& model() { return grid->messages(); }

    // May be called again within a test, which replaces the grid. References taken from model() or
    // refreshTimer() before that belong to the old grid and must be fetched anew, as must any
    // signal spy.
    void open(QTimer* refreshTimer = nullptr) {
        grid = std::make_unique<MessageGrid>(db(), settings, refreshTimer);
        grid->resize(1100, 400);
        grid->show();
        // Reads what the test has filled in so far, which is why tests call fill() before open()
        // when they need rows from the start.
        grid->messages().reload();
    }
    // Clicks the middle of the title, away from the section edges where a press would begin a
    // resize. The event goes to the header's viewport because that is the widget that receives
    // mouse input in a scroll area.
    void clickTitle(int column) {
        QHeaderView* header = grid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // The painted colour just inside a cell's left edge, clear of its text.
    QColor background(int row, int column) {
        // Grabbing renders the viewport at once, so the colour reflects the settings and blink
        // state at the time of this call, with no event loop needed.
        const QImage shot = grid->viewport()->grab().toImage();
        const QRect cell = grid->visualRect(model().index(row, column));
        return shot.pixelColor(cell.left() + 1, cell.center().y());
    }
};

// --- Reading the table a page at a time -------------------------------------

// Every way of reaching a row (scrolling down, scrolling up, jumping about)
// must give the same order as sorting the whole table would, also for
// columns with equal, empty and missing values, across page boundaries.
TEST_F(GridTest, PagesReadInAnyOrderJoinIntoTheSortedTable) {
    // Five full pages and a short one of 37 rows, so that both page boundaries and an incomplete
    // last page are crossed.
    const int n = MessageGridModel::kPageRows * 5 + 37;
    fill(db(), n, [](int i, MessageRow& r) {
        // Null for every eleventh row, otherwise one of 13 values: row 1 gives 7919 % 13 = 2,
        // hence "072". The phone lambda below has to repeat this formula exactly, as delivery has
        // to repeat the one for c11.
        r.c3 = i % 11 == 0 ? QString() : QStringLiteral("07%1").arg((i * 7919) % 13);
        r.c11 = i % 3 == 0 ? QString() : QStringLiteral("12:%1").arg(i % 5);
    });
    MessageGridModel model(db());
    model.reload();
    ASSERT_EQ(model.rowCount(), n);

    // Describes one step: what to click, the value of the sorted column for a given row number,
    // and the direction the model is expected to end up in.
    struct Sort {
        int clickedColumn;  // -1: reload
        std::function<QString(int)> value;
        bool ascending;
    };
    const auto phone = [](int i) {
        return i % 11 == 0 ? QString() : QStringLiteral("07%1").arg((i * 7919) % 13);
    };
    const auto delivery = [](int i) {
        return i % 3 == 0 ? QString() : QStringLiteral("12:%1").arg(i % 5);
    };
    // Gives every row the same value, so the comparison is decided by the key alone.
    const auto none = [](int) { return QString(); };
    // The order matters, as each click acts on the sort left by the step before. Column 1 comes
    // out descending because the reload already sorts by key upwards; columns 2 and 8 go ascending
    // on the first click and descending on the second.
    const Sort sorts[] = {{-1, none, true},  {1, none, false},    {2, phone, true},
                          {2, phone, false}, {8, delivery, true}, {8, delivery, false}};
    for (const Sort& s : sorts) {
        if (s.clickedColumn < 0)
            model.reload();
        else
            model.titleClick(s.clickedColumn);
        std::vector<int> order(std::size_t(n), 0);
        std::iota(order.begin(), order.end(), 0);
        // Pairs compare by value and then by key, so equal values have one definite order.
        // Descending swaps the whole pair, which puts the latest of several equal rows first. Null
        // strings compare as empty and come before any other value.
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const auto ka = std::make_pair(s.value(a), key(a));
            const auto kb = std::make_pair(s.value(b), key(b));
            return s.ascending ? ka < kb : kb < ka;
        });
        QStringList expected;
        for (int i : order) expected << key(i);
        const std::string what = model.queryText().toStdString();

        EXPECT_EQ(keysInGridOrder(model), expected) << what << ", top to bottom";
        // Drops the pages left by the downward pass, so that the upward pass has to read from the
        // bottom itself.
        model.refresh();
        QStringList upwards;
        for (int i = n - 1; i >= 0; --i) upwards.prepend(model.keyAt(i));
        EXPECT_EQ(upwards, expected) << what << ", bottom to top";
        model.refresh();
        // A fixed seed gives the same 40 jumps on each run and for each sort, so a failure can be
        // repeated.
        QRandomGenerator random(7);
        for (int jump = 0; jump < 40; ++jump) {
            const int row = int(random.bounded(n));
            ASSERT_EQ(model.keyAt(row), expected[row]) << what << ", row " << row;
            // Checked after every jump, because random access is what would make a cache without a
            // limit grow.
            ASSERT_LE(model.cachedRowCount(), MessageGridModel::maxCachedRows());
        }
        model.refresh();  // nothing cached: the position comes from the table
        for (int row : {0, 1, n / 2, n - 1}) EXPECT_EQ(model.rowOfKey(expected[row]), row) << what;
        // The keys in the table stop at n - 1, so this one is absent and must give -1 rather than
        // the nearest row.
        EXPECT_EQ(model.rowOfKey(key(n + 1)), -1);
    }
}

// The engines add rows all the time while the grid is only re-read now and
// then: until it is, the rows on screen must not shift.
TEST_F(GridTest, RowsAddedSinceTheLastReadWaitForTheNextRefresh) {
    const int n = MessageGridModel::kPageRows * 6 + 10;
    fill(db(), n);
    MessageGridModel model(db());
    model.reload();
    // The five new keys sort after the existing ones. A model that located a page by counting back
    // from the table's present end would now be five rows out.
    fill(db(), 5, {}, n);
    EXPECT_EQ(model.rowCount(), n);
    // Starts at the end and moves up through other pages, so that rows are read after the insert
    // as well as taken from what the model already holds. Row n - 1 must still be key(n - 1), not
    // the newest row n + 4.
    for (int row : {n - 1, n - 2, n - MessageGridModel::kPageRows - 1, n / 2 + 1, 3})
        EXPECT_EQ(model.keyAt(row), key(row)) << row;
    model.refresh();
    EXPECT_EQ(model.rowCount(), n + 5);
    EXPECT_EQ(model.keyAt(n + 4), key(n + 4));
    EXPECT_EQ(model.keyAt(n - 1), key(n - 1));
}

// Memory use must depend on the page limit and not on the table size, in key order as well as in a
// sort with about a thousand rows to each phone.
TEST_F(GridTest, ScrollingToTheEndOfAHundredThousandRowsKeepsOnlyAFewPages) {
    const int n = 100000;
    fill(db(), n);
    open();
    ASSERT_EQ(model().rowCount(), n);
    for (int column : {-1, 2}) {  // creation order, then by phone
        if (column >= 0) clickTitle(column);
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        grid->viewport()->grab();  // paints the rows now on screen
        // Probes two pixels above the lower edge, so it finds the row actually shown at the bottom
        // instead of trusting the scroll bar's value.
        const QModelIndex bottom = grid->indexAt(QPoint(5, grid->viewport()->height() - 2));
        EXPECT_EQ(bottom.row(), n - 1);
        EXPECT_GT(model().cachedRowCount(), 0);
        EXPECT_LE(model().cachedRowCount(), MessageGridModel::maxCachedRows());
        // A jump to the middle needs pages far from those at the end; the limit has to hold after
        // they are read too.
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
        grid->viewport()->grab();
        EXPECT_LE(model().cachedRowCount(), MessageGridModel::maxCachedRows());
    }
    // The largest phone ends in 96; of its rows, the latest is last.
    EXPECT_EQ(model().keyAt(n - 1), key((n - 1 - 96) / 97 * 97 + 96));
    // With n = 100000, (99999 - 96) / 97 is 1029 in whole numbers and 1029 * 97 + 96 = 99909. The
    // next row with that phone would be 100006, past the end.
    EXPECT_EQ(model().rowAt(n - 1).c3, QStringLiteral("0700000096"));
}

TEST_F(GridTest, ColumnsAndTitlesFollowTheLanguage) {
    Translator texts{QString::fromLatin1(MainDatabase::kConnection)};
    ASSERT_TRUE(texts.loadShippedIfEmpty());
    texts.open();
    MessageGridModel model(db());
    model.applyLanguage(texts);
    QStringList titles;
    for (int i = 0; i < model.columnCount(); ++i)
        titles << model.headerData(i, Qt::Horizontal).toString();
    // The position in this list is the column number used by the clicks and indexes in the other
    // tests: Phone is 2, Name is 3, Delivery confirmation is 8.
    EXPECT_EQ(titles, (QStringList{"Date", "Time", "Phone", "Name", "Notes", "User", "Status",
                                   "Message ID", "Delivery confirmation"}));
    texts.setLanguage(1);
    model.applyLanguage(texts);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Telefon"));

    fill(db(), 1, [](int, MessageRow& r) {
        r.c4 = QStringLiteral("Ana");
        r.c7 = QStringLiteral("Sent");
        r.c10 = QStringLiteral("17");
        r.c11 = QStringLiteral("12:01");
    });
    // fill() also sets c8 to "text 0", and that string appears in none of the cells: the column
    // after Status shows c10, so grid columns do not simply follow the table's numbering. The null
    // c5 and c6 come out as empty text.
    model.reload();
    QStringList cells;
    for (int i = 0; i < model.columnCount(); ++i) cells << model.index(0, i).data().toString();
    EXPECT_EQ(cells, (QStringList{"2024-01-01", "10:00:00", "0700000000", "Ana", "", "", "Sent",
                                  "17", "12:01"}));
}

// --- Sorting by title clicks and F5 -----------------------------------------

TEST_F(GridTest, TitleClicksAndF5FollowTheSortingRule) {
    // Phones out of creation order, so every order is told apart by its first row.
    const QStringList phones{"0733", "0711", "0755", "0722", "0744"};
    // Names run against creation order: row 0 is "name 4" and row 4 is "name 0". A sort by name
    // therefore starts with row 4 and its reverse with row 0.
    fill(db(), 5, [&](int i, MessageRow& r) {
        r.c3 = phones[i];
        r.c4 = QStringLiteral("name %1").arg(4 - i);
    });
    // Outside the range of column numbers, so it can share the click field with them.
    constexpr int F5 = -1;
    struct Step {
        int click;
        const char* order;
        int firstRow;  // creation number of the row shown first
    };
    // Clicking a title that maps to the current sort key reverses the direction; a title with
    // another key starts ascending. Columns 0 and 1 both map to CNP, so after F5, which gives CNP
    // ASC, a first click on either is already a reversal.
    const std::vector<std::vector<Step>> sequences{
        {{1, "CNP DESC", 4}, {0, "CNP ASC", 0}},  // C2 then C1 share the key
        {{0, "CNP DESC", 4}, {0, "CNP ASC", 0}, {0, "CNP DESC", 4}},
        {{2, "C3 ASC", 1}, {2, "C3 DESC", 2}, {F5, "CNP ASC", 0}},  // "Telefon" twice
        {{2, "C3 ASC", 1}, {3, "C4 ASC", 4}, {3, "C4 DESC", 0}, {1, "CNP ASC", 0}},
        {{1, "CNP DESC", 4}, {F5, "CNP ASC", 0}, {1, "CNP DESC", 4}},
    };
    open();
    for (const auto& sequence : sequences) {
        // Returns to CNP ASC before each sequence. Otherwise the first click would depend on how
        // the previous sequence ended.
        QTest::keyClick(grid.get(), Qt::Key_F5);
        std::string trail;
        for (const Step& step : sequence) {
            if (step.click == F5)
                QTest::keyClick(grid.get(), Qt::Key_F5);
            else
                clickTitle(step.click);
            trail += " " + std::to_string(step.click);
            EXPECT_EQ(model().queryText(), QStringLiteral("Select * from \"Messages\" order by ") +
                                               QLatin1String(step.order))
                << trail;
            EXPECT_EQ(model().keyAt(0), key(step.firstRow)) << trail;
            EXPECT_EQ(grid->currentIndex().row(), 0) << trail;  // reopened on its first row
        }
    }
}

// --- The throttled refresh ---------------------------------------------------

TEST_F(GridTest, RefreshRequestsAreThrottledByTableSizeAndRepeatedTenSecondsLater) {
    struct Case {
        int rows;
        int requests;
        std::vector<int> refreshedAt;  // requests answered by a refresh at once
    };
    // 999 and 1000 rows pin the threshold: below it each request refreshes at once. From there the
    // cases fit one refresh in every rows / 100 requests, 1000 / 100 = 10 and 5000 / 100 = 50.
    const Case cases[] = {
        {150, 3, {1, 2, 3}},
        {999, 3, {1, 2, 3}},
        {1000, 20, {10, 20}},
        {5000, 100, {50, 100}},
    };
    // The table grows from case to case and only the missing rows are added, so the cases must
    // stay in ascending order of size.
    int filled = 0;
    for (const Case& c : cases) {
        fill(db(), c.rows - filled, {}, filled);
        filled = c.rows;
        open();
        // Created after open(), so the initial reload cannot be counted, and once per case because
        // the model is replaced along with the grid.
        QSignalSpy refreshes(&model(), &MessageGridModel::refreshed);
        std::vector<int> refreshedAt;
        for (int request = 1; request <= c.requests; ++request) {
            // Comparing the count around the call tells an immediate refresh from a skipped one.
            // The loop runs no events, so the timer cannot fire in between and blur the result.
            const qsizetype before = refreshes.size();
            grid->DBRefresh();
            if (refreshes.size() > before) refreshedAt.push_back(request);
        }
        EXPECT_EQ(refreshedAt, c.refreshedAt) << c.rows << " rows";
        QTimer& later = grid->refreshTimer();
        // The last request of each case was answered at once, yet the delayed refresh is still
        // pending: it follows a request whether or not that request was skipped.
        EXPECT_TRUE(later.isActive());
        EXPECT_TRUE(later.isSingleShot());
        EXPECT_EQ(later.interval(), GridRefreshThrottle::kDelayMs);

        const qsizetype now = refreshes.size();
        // Setting the interval of a running QTimer restarts it with the new value, so the pending
        // refresh now comes after about 20 ms.
        later.setInterval(20);  // stands in for the ten seconds
        EXPECT_TRUE(QTest::qWaitFor([&] { return refreshes.size() == now + 1; }, 2000))
            << c.rows << " rows";
        // Waits three more intervals to show that the delayed refresh happens once and does not
        // start the timer again.
        QTest::qWait(60);
        EXPECT_EQ(refreshes.size(), now + 1);
        EXPECT_FALSE(later.isActive());
    }
}

// Neither an immediate nor a delayed refresh may follow, so both the signal count and the timer
// are checked. Ten rows would otherwise be few enough for a refresh at once.
TEST_F(GridTest, AHiddenGridIgnoresRefreshRequests) {
    fill(db(), 10);
    open();
    grid->hide();
    QSignalSpy refreshes(&model(), &MessageGridModel::refreshed);
    grid->DBRefresh();
    EXPECT_EQ(refreshes.size(), 0);
    EXPECT_FALSE(grid->refreshTimer().isActive());
}

TEST_F(GridTest, TheDelayedRefreshUsesTheTimerItIsGiven) {
    fill(db(), 2000);
    QTimer TMRefresh;
    TMRefresh.setSingleShot(true);
    // The grid has to keep the interval of a timer it is given. If it put in its own ten seconds,
    // the two-second wait at the end would run out.
    TMRefresh.setInterval(30);
    open(&TMRefresh);
    EXPECT_EQ(&grid->refreshTimer(), &TMRefresh);
    // Rows 2000 to 2002 are in the table before the request, so the count stays at 2000 until the
    // timer fires and then becomes 2003.
    fill(db(), 3, {}, 2000);
    grid->DBRefresh();  // a large view: skipped now
    EXPECT_EQ(model().rowCount(), 2000);
    EXPECT_TRUE(TMRefresh.isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().rowCount() == 2003; }, 2000));
}

TEST_F(GridTest, ARefreshKeepsTheCursorOnItsMessage) {
    // Padding to four digits makes phone order equal creation order: row 200 has "070200" and
    // starts out at grid row 200.
    fill(db(), 300, [](int i, MessageRow& r) {
        r.c3 = QStringLiteral("07%1").arg(i, 4, 10, QLatin1Char('0'));
    });
    open();
    clickTitle(2);  // by phone
    // Column 3 is neither the first nor the sorted one, so a refresh that restored just the row
    // would show.
    grid->setCurrentIndex(model().index(200, 3));
    const int scrolled = grid->verticalScrollBar()->value();
    // Ten rows that sort before it, and one that comes after.
    fill(
        db(), 10, [](int i, MessageRow& r) { r.c3 = QStringLiteral("06%1").arg(i); }, 300);
    fill(
        db(), 1, [](int, MessageRow& r) { r.c3 = QStringLiteral("09"); }, 310);
    // The ten phones "06300" to "06309" sort ahead of every "07" one and "09" goes last. The
    // message moves from row 200 to 210, and the 311th row is key(310).
    model().refresh();
    EXPECT_EQ(model().rowCount(), 311);
    EXPECT_EQ(grid->currentIndex().row(), 210);
    EXPECT_EQ(grid->currentIndex().column(), 3);
    EXPECT_EQ(grid->currentMessage()->cnp, key(200));
    EXPECT_EQ(model().keyAt(310), key(310));

    // In creation order new rows only add to the end: nothing moves.
    QTest::keyClick(grid.get(), Qt::Key_F5);
    grid->setCurrentIndex(model().index(100, 1));
    // Set after the cursor, because choosing a row may itself scroll the view. The refresh then
    // has to leave this position alone instead of scrolling back to the current row.
    grid->verticalScrollBar()->setValue(scrolled);
    fill(db(), 5, {}, 311);
    model().refresh();
    EXPECT_EQ(grid->currentIndex().row(), 100);
    EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(model().rowCount(), 316);
}

// --- Looks -------------------------------------------------------------------

TEST(GridLooks, WindowsColourValuesHaveRedInTheLowByte) {
    // The two palette colours differ from each other and from the plain cases, so a system colour
    // looked up under the wrong role would be noticed.
    QPalette palette;
    palette.setColor(QPalette::ToolTipBase, QColor(1, 2, 3));
    palette.setColor(QPalette::Base, QColor(4, 5, 6));
    // Plain values are blue * 65536 + green * 256 + red: 169 * 65536 + 235 * 256 + 254 = 11135998.
    // The last three carry a marker in the top byte and an index in the low one, and are answered
    // from the palette. The type is 64 bits wide so that both the unsigned and the negative form
    // fit.
    const std::pair<qint64, QColor> cases[] = {
        {255, QColor(255, 0, 0)},          {65280, QColor(0, 255, 0)},
        {16711680, QColor(0, 0, 255)},     {8388608, QColor(0, 0, 128)},  // navy
        {11135998, QColor(254, 235, 169)},                                // the selected cell
        {15588041, QColor(201, 218, 237)},                                // odd rows
        {0xFF000018, QColor(1, 2, 3)},  // the system's info-tip colour
        {-16777192, QColor(1, 2, 3)},   // the same value read as a signed number
        {0x80000005, QColor(4, 5, 6)},  // the window colour, older form
    };
    for (const auto& [value, colour] : cases)
        EXPECT_EQ(GridLooks::fromWindowsColor(value, palette), colour) << value;
}

// Four groups with colours and fonts all different, so each rule shows.
struct LooksTest : ::testing::Test {
    CurrentSettings settings;
    GridLooks looks;
    QColor white{Qt::white};
    // The settings have to be complete before load() at the end, which turns them into the four
    // groups.
    void SetUp() override {
        const int fonts[] = {0x000001, 0x000002, 0x000003, 0x000004};
        // Written with blue in the high byte: 0x0000A0 is a red, 0x00B000 a green and 0xC00000 a
        // blue.
        const int backs[] = {0x0000A0, 0x00B000, 0xC00000, 0x505050};
        for (int n = 1; n <= 4; ++n) {
            const QString N = QString::number(n);
            settings.set(QStringLiteral("Color Font") + N, fonts[n - 1]);
            settings.set(QStringLiteral("Color Background") + N, backs[n - 1]);
            settings.set(QStringLiteral("Size Font") + N, 8 + n);
        }
        settings.set(QStringLiteral("Bold Font3"), true);
        settings.set(QStringLiteral("Italic Font4"), true);
        QPalette palette;
        // The grid's own background comes from the palette and not from group 1, whose background
        // is red here; white tells the two apart.
        palette.setColor(QPalette::Base, white);
        looks.load(settings, palette);
    }
    // The expected look of an undecorated row: the grid's font and text on (201, 218, 237) for odd
    // record numbers and (226, 235, 245) for even ones. Records count from 1.
    CellLook alternating(int recordNumber) const {
        const CellLook& grid = looks.gridLook();
        return {grid.font, grid.text,
                GridLooks::fromWindowsColor(recordNumber % 2 ? 15588041 : 16116706)};
    }
};

TEST_F(LooksTest, GroupsComeFromTheSettings) {
    EXPECT_EQ(looks.group(2).background, QColor(0, 0xB0, 0));
    EXPECT_EQ(looks.group(3).background, QColor(0, 0, 0xC0));
    EXPECT_EQ(looks.group(1).text, QColor(1, 0, 0));
    EXPECT_EQ(looks.group(4).font.pointSize(), 12);
    EXPECT_TRUE(looks.group(3).font.bold());
    EXPECT_FALSE(looks.group(2).font.bold());
    EXPECT_TRUE(looks.group(4).font.italic());
    EXPECT_EQ(looks.gridLook().font, looks.group(1).font);
    EXPECT_EQ(looks.gridLook().background, white);
    EXPECT_EQ(looks.blinkA(), looks.group(4));
    EXPECT_EQ(looks.blinkB(), looks.group(2));
}

TEST_F(LooksTest, ColoursByStateWithDisplayColors) {
    // The first flag is static display and the second is colours by state.
    const DisplayModes colors{false, true};
    // C7n -> group (0: the grid's own look).
    const std::pair<int, int> cases[] = {{2, 2},  {6, 2},  {8, 2},  {4, 1},  {9, 1},
                                         {0, 3},  {3, 3},  {7, 3},  {10, 3}, {5, 4},
                                         {13, 4}, {11, 0}, {14, 0}, {-1, 0}};
    for (const auto& [state, group] : cases) {
        const CellLook expected = group ? looks.group(group) : looks.gridLook();
        // Tries an odd and an even record, since with colours on the row's parity must make no
        // difference, even for states without a group.
        for (int record : {1, 2})
            EXPECT_EQ(looks.cellLook(colors, state, 1, record, false), expected) << state;
    }
    // Queued rows take blink A when any modem may send them, blink B for a chosen modem.
    for (int state : {1, 12}) {
        // The third argument is the modem: 0 and -1 both mean any, a positive number a chosen one.
        // Before the first tick blink A equals group 4 and blink B equals group 2.
        EXPECT_EQ(looks.cellLook(colors, state, 0, 1, false), looks.group(4));
        EXPECT_EQ(looks.cellLook(colors, state, -1, 1, false), looks.group(4));
        EXPECT_EQ(looks.cellLook(colors, state, 2, 1, false), looks.group(2));
    }
}

TEST_F(LooksTest, StaticAndPlainDisplayUseAlternatingRows) {
    // staticLook has both flags set, which shows that static display wins over colours.
    const DisplayModes staticLook{true, true}, plain{false, false};
    for (int state : {0, 1, 2, 4, 12, 13}) {
        for (int record : {1, 2, 3}) {
            EXPECT_EQ(looks.cellLook(staticLook, state, 2, record, false), alternating(record));
            // Plain display gives the queued states 1 and 12 a blink background, checked
            // separately below. Under static display they get no exception, so that check comes
            // before the skip.
            if (state == 1 || state == 12) continue;
            EXPECT_EQ(looks.cellLook(plain, state, 2, record, false), alternating(record));
        }
    }
    // Plain display still marks queued rows, by the blink background alone.
    CellLook queued = alternating(2);
    queued.background = looks.group(4).background;
    EXPECT_EQ(looks.cellLook(plain, 12, 0, 2, false), queued);
    queued.background = looks.group(2).background;
    EXPECT_EQ(looks.cellLook(plain, 1, 1, 2, false), queued);
}

TEST_F(LooksTest, TheSelectedCellAlwaysHasTheSelectedLook) {
    // Dark blue text on the highlight colour, in the grid's font. State 99 belongs to no group and
    // is included to show that the state plays no part once the cell is selected.
    const CellLook selected{looks.gridLook().font, QColor(0, 0, 128), QColor(254, 235, 169)};
    for (DisplayModes modes :
         {DisplayModes{true, false}, DisplayModes{false, true}, DisplayModes{false, false}})
        for (int state : {1, 2, 3, 5, 99})
            EXPECT_EQ(looks.cellLook(modes, state, 2, 1, true), selected);
}

TEST_F(LooksTest, BlinkAlternatesByDisplayMode) {
    const DisplayModes colors{false, true}, plain{false, false};
    // With colours: A between groups 4 and 1, B between groups 2 and 4.
    for (int tick = 1; tick <= 4; ++tick) {
        // Each tick swaps both phases at once. Tick 1 takes A from group 4 to group 1 and B from
        // group 2 to group 4; tick 2 brings both back.
        looks.blinkTick(true);
        const bool odd = tick % 2;
        EXPECT_EQ(looks.cellLook(colors, 1, 0, 1, false), looks.group(odd ? 1 : 4)) << tick;
        EXPECT_EQ(looks.cellLook(colors, 12, 2, 1, false), looks.group(odd ? 4 : 2)) << tick;
    }
    // Without: only the backgrounds move, A between the two row colours, B
    // between the odd-row colour and group 2's background.
    const QColor odd(201, 218, 237), even(226, 235, 245);
    for (int tick = 1; tick <= 4; ++tick) {
        looks.blinkTick(false);
        // Record 2 has the even row colour by itself, so the odd colour can only have come from
        // the blink.
        EXPECT_EQ(looks.cellLook(plain, 1, 0, 2, false).background, tick % 2 ? odd : even);
        EXPECT_EQ(looks.cellLook(plain, 1, 2, 2, false).background,
                  tick % 2 ? odd : looks.group(2).background);
        EXPECT_EQ(looks.cellLook(plain, 1, 2, 2, false).text, looks.gridLook().text);
    }
}

// The painted grid, end to end: the options as they are at paint time, the
// rows' states, the selection and the blink.
TEST_F(GridTest, CellsArePaintedByStateModeAndBlink) {
    settings.set(QStringLiteral("Color Background2"), 0x00B000);
    settings.set(QStringLiteral("Color Background3"), 0xC00000);
    settings.set(QStringLiteral("Color Background4"), 0x505050);
    // One row per rule, in grid order: group 1, group 2, group 3, and a queued row that uses blink
    // B.
    const int states[] = {state::SmsReceived, state::SmsSent, state::SmsFailed, state::SmsQueued};
    fill(db(), 4, [&](int i, MessageRow& r) {
        r.c7n = states[i];
        r.c12 = 2;  // the queued one waits for modem 2
    });
    settings.set(QStringLiteral("Display colors"), true);
    open();
    const QColor group1(Qt::white), group2(0, 0xB0, 0), group3(0, 0, 0xC0),
        group4(0x50, 0x50, 0x50);
    const QColor selected(254, 235, 169), odd(201, 218, 237), even(226, 235, 245);
    // The cursor starts on the first cell. Selection is per cell, so the next column of the same
    // row still shows the look of its state.
    ASSERT_EQ(grid->currentIndex(), model().index(0, 0));
    EXPECT_EQ(background(0, 0), selected);
    EXPECT_EQ(background(0, 1), group1);
    EXPECT_EQ(background(1, 1), group2);
    EXPECT_EQ(background(2, 4), group3);
    // A queued SMS for modem 2 goes from the sent look to the editing look and back.
    EXPECT_EQ(background(3, 1), group2);
    // Ticked twice, so that the blink is back in its starting phase when the part without colours
    // begins.
    grid->blinkTick();
    EXPECT_EQ(background(3, 1), group4);
    grid->blinkTick();
    EXPECT_EQ(background(3, 1), group2);

    // No reopening or refresh follows: the next grab must already use the changed option. Rows 1
    // and 2 are records 2 and 3, hence the even colour and then the odd one.
    settings.set(QStringLiteral("Display colors"), false);
    EXPECT_EQ(background(1, 1), even);
    EXPECT_EQ(background(2, 1), odd);
    grid->blinkTick();
    EXPECT_EQ(background(3, 1), odd);
    grid->blinkTick();
    EXPECT_EQ(background(3, 1), group2);

    // Static display stops the queued row from blinking and returns record 4 to the even colour,
    // while the selected cell keeps its highlight.
    settings.set(QStringLiteral("Display static"), true);
    EXPECT_EQ(background(3, 1), even);
    EXPECT_EQ(background(0, 0), selected);
}

// Where the text of a cell is painted: the span of pixels that differ from
// its background.
std::pair<int, int> textSpan(const QImage& shot, const QRect& cell) {
    // Takes the colour just inside the top left corner as the background, so the cell has to be
    // evenly filled and its text must not reach that pixel.
    const QColor back = shot.pixelColor(cell.left() + 1, cell.top() + 1);
    // Starts with the span reversed. If no pixel differs, from stays greater than to, which the
    // caller tests to detect a cell without text.
    int from = cell.right(), to = cell.left();
    for (int x = cell.left() + 1; x < cell.right(); ++x)
        for (int y = cell.top() + 1; y < cell.bottom(); ++y)
            if (shot.pixelColor(x, y) != back) {
                from = std::min(from, x);
                to = std::max(to, x);
            }
    return {from, to};
}

TEST_F(GridTest, RightAlignmentMovesCellsAndTitles) {
    fill(db(), 3, [](int, MessageRow& r) { r.c4 = QStringLiteral("Ana"); });
    for (bool right : {false, true}) {
        settings.set(QStringLiteral("Right alignment"), right);
        open();
        // Moves the cursor off row 1, whose cell is measured, so that no selection or focus
        // drawing counts as text.
        grid->setCurrentIndex(model().index(2, 0));
        const QRect cell = grid->visualRect(model().index(1, 3));
        const auto [from, to] = textSpan(grid->viewport()->grab().toImage(), cell);
        ASSERT_LT(from, to) << "no text painted";
        if (right) {
            EXPECT_GT(from, cell.center().x());
            EXPECT_GE(to, cell.right() - 8);
        } else {
            EXPECT_LT(to, cell.center().x());
            EXPECT_LE(from, cell.left() + 8);
        }
        // The mask removes the vertical part of the alignment, which does not matter here.
        EXPECT_EQ(grid->horizontalHeader()->defaultAlignment() & Qt::AlignHorizontal_Mask,
                  right ? Qt::AlignRight : Qt::AlignLeft);
    }
}

TEST_F(GridTest, ColumnWidthsAreCountedInCharacters) {
    // These names count columns from 1 while the grid counts from 0: Column3 is index 2, Column4
    // is index 3 and Column7 is index 6.
    settings.set(QStringLiteral("Column3"), 40);
    settings.set(QStringLiteral("Column4"), 10);
    settings.set(QStringLiteral("Column7"), 10);
    open();
    grid->resize(1800, 400);  // room for every column at the width asked for
    const int digit = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // Subtracting two columns cancels any fixed margin they share, leaving 40 - 10 = 30 digit
    // widths.
    EXPECT_EQ(grid->columnWidth(2) - grid->columnWidth(3), 30 * digit);
    EXPECT_EQ(grid->columnWidth(6), grid->columnWidth(3));
}

// --- Phone column and the view dialog ----------------------------------------

TEST_F(GridTest, WithoutThePhoneColumnNoMessageCanBeOpened) {
    fill(db(), 3);
    open();
    QSignalSpy views(grid.get(), &MessageGrid::viewRequested);
    // Sends a single click first, as a real double click does, so the row becomes current before
    // the second press. It aims at column 1, which stays visible while the phone column is hidden.
    const auto doubleClick = [&](int row) {
        const QRect cell = grid->visualRect(model().index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    };
    grid->setPhoneColumnVisible(false);
    EXPECT_TRUE(grid->isColumnHidden(MessageGridModel::kPhoneColumn));
    doubleClick(1);
    EXPECT_EQ(views.size(), 0);

    grid->setPhoneColumnVisible(true);
    EXPECT_FALSE(grid->isColumnHidden(MessageGridModel::kPhoneColumn));
    // Uses another row than before, so the message checked at the end must come from this double
    // click.
    doubleClick(2);
    EXPECT_EQ(views.size(), 1);
    ASSERT_TRUE(grid->currentMessage());
    EXPECT_EQ(grid->currentMessage()->cnp, key(2));
}

// Row 0 does not exist here, so asking for it must give an empty key and a default row, and the
// grid must report no current message.
TEST_F(GridTest, AnEmptyGridHasNoCurrentMessage) {
    open();
    EXPECT_FALSE(grid->currentMessage());
    EXPECT_EQ(model().keyAt(0), QString());
    EXPECT_EQ(model().rowAt(0), MessageRow{});
}

// Too narrow for all the titles: each keeps its title whole and the scroll
// bar reaches the last column, a pixel at a time.
TEST_F(GridTest, ANarrowGridScrollsToItsLastColumn) {
    Translator texts{QString::fromLatin1(MainDatabase::kConnection)};
    ASSERT_TRUE(texts.loadShippedIfEmpty());
    texts.open();
    fill(db(), 3);
    open();
    // Title lengths differ between languages, so the widths have to be worked out again after each
    // change.
    for (int language : {0, 1}) {
        texts.setLanguage(language);
        grid->applyLanguage(texts);
        grid->resize(420, 300);
        // Lets the event loop deliver pending layout work before any geometry is read.
        QTest::qWait(20);
        QHeaderView* header = grid->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << language << " " << c;
        QScrollBar* bar = grid->horizontalScrollBar();
        // Without this there would be nothing to scroll and the checks that follow would prove
        // little.
        ASSERT_GT(header->length(), grid->viewport()->width());
        // The range is the hidden width in pixels. With scrolling by whole columns the maximum
        // would be a column count instead.
        EXPECT_EQ(bar->maximum(), header->length() - grid->viewport()->width()) << language;
        bar->setValue(bar->maximum());
        const int last = MessageGridModel::kColumnCount - 1;
        // At the far end the right edge of the last column must meet the viewport's edge exactly,
        // with no part cut off and no gap.
        EXPECT_EQ(header->sectionViewportPosition(last) + header->sectionSize(last),
                  grid->viewport()->width())
            << language;
    }
}

TEST(TMesajForm, LineBreaksBecomeCarriageReturnLineFeed) {
    // Either order of the two characters counts as one break, paired from left to right:
    // "\r\n\n\r" is "\r\n" followed by "\n\r", so it gives two breaks and not three or four.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\rb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"a\n\rb", "a\r\nb"},
        {"a\n\nb", "a\r\n\r\nb"},
        {"a\r\rb\r", "a\r\n\r\nb\r\n"},
        {"\r\n\n\r", "\r\n\r\n"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TMesajForm::AdjustLineBreaks(QLatin1String(in)), QLatin1String(out)) << in;
}

TEST_F(GridTest, TheViewDialogShowsTheRowInTheChosenLanguage) {
    Translator texts{QString::fromLatin1(MainDatabase::kConnection)};
    ASSERT_TRUE(texts.loadShippedIfEmpty());
    texts.open();
    texts.setLanguage(1);
    TMesajForm form;
    form.applyLanguage(texts);
    MessageRow row;
    row.c1 = QStringLiteral("2024-03-01");
    row.c2 = QStringLiteral("09:05:07");
    row.c3 = QStringLiteral("0722000111");
    row.c4 = QStringLiteral("Ana Pop");
    // Mixes a lone carriage return with a lone line feed; the memo must show three lines and
    // return both breaks as "\r\n".
    row.c8 = QStringLiteral("first\rsecond\nthird");
    form.setMessage(row);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Vizualizare SMS"));
    EXPECT_EQ(form.line(0), QStringLiteral("Telefon : 0722000111"));
    EXPECT_EQ(form.line(1), QStringLiteral("Nume : Ana Pop"));
    EXPECT_EQ(form.line(2), QStringLiteral("Data : 2024-03-01"));
    EXPECT_EQ(form.line(3), QStringLiteral("Ora : 09:05:07"));
    EXPECT_EQ(form.memoText(), QStringLiteral("first\r\nsecond\r\nthird"));
    EXPECT_EQ(form.memo()->blockCount(), 3);
    EXPECT_TRUE(form.memo()->isReadOnly());
    EXPECT_EQ(form.memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(form.closeButton()->text(), QStringLiteral("Închide"));

    // The form has to be visible first, or the check after the click would pass without the button
    // doing anything.
    form.show();
    QTest::mouseClick(form.closeButton(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());

    // The message is not set again: the form must rebuild its lines from the row it already holds
    // when the language changes.
    texts.setLanguage(0);
    form.applyLanguage(texts);
    EXPECT_EQ(form.line(0), QStringLiteral("Phone : 0722000111"));
}

}  // namespace
