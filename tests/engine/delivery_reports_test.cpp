/*
 * Tests how a modem's delivery report finds the sent message it belongs to and settles it. Each
 * matcher case stores rows with sent(), hands a matcher a report made of a reference, two times
 * and a status, then reads the rows back. A row matches by day, by the window that reportWindow()
 * draws around the report's first time, and by reference. Two matchers for two modems share one
 * store, so each has the other's rows in reach. The last test moves rows to an archive and
 * connects it to both matchers.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTemporaryDir>

#include "StoreRig.h"
#include "modem/DeliveryReports.h"
#include "store/Archive.h"

namespace {

struct DeliveryReportsTest : StoreRig {
    ModemEvents modemEvents{translator, texts, events};
    DeliveryMatcher matcher{1, QStringLiteral("ID0190"), store, texts, modemEvents};
    DeliveryMatcher matcher2{2, QStringLiteral("ID0191"), store, texts, modemEvents};

    void SetUp() override { loadTexts(); }

    QString sent(const QString& day, const QString& time, const QString& reference,
                 const QString& note = {}, int modem = 1) {
        MessageRow row = store.append();
        row.c1 = day;
        row.c2 = time;
        row.c3 = QStringLiteral("0722123456");
        row.c5 = note;
        row.c7n = state::SmsSent;
        row.c10 = reference;
        row.c12 = modem;
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // cannot stand in a function that returns one; t() is bound by the same.
        EXPECT_TRUE(store.post(row));
        return row.cnp;
    }
    // Looks the row up again at each call. An unknown key gives a default row, so a test for
    // absence has to ask store.find() itself.
    MessageRow row(const QString& key) const { return store.find(key).value_or(MessageRow{}); }
    QString t(const char* id) const {
        const QString text = texts.text(QLatin1String(id));
        EXPECT_FALSE(text.isEmpty()) << id;  // an empty text would match anything
        return text;
    }
};

TEST(ReportWindow, TenMinutesEachWayWithinTheDay) {
    // The window is clipped to the report's day. 23:55:10 plus ten minutes is 00:05:10 of the next
    // day, so the upper end becomes 23:59:59; 00:04:00 minus ten falls on the day before, so the
    // lower becomes 00:00:00. 23:50:00 is the edge: its upper end would be exactly midnight.
    const struct {
        const char* time;
        const char* lower;
        const char* upper;
    } cases[] = {
        {"2021-05-12 10:15:30", "10:05:30", "10:25:30"},
        {"2021-05-12 23:55:10", "23:45:10", "23:59:59"},
        {"2021-05-12 00:04:00", "00:00:00", "00:14:00"},
        {"2021-05-12 23:50:00", "23:40:00", "23:59:59"},
    };
    for (const auto& c : cases) {
        const auto w = reportWindow(QLatin1String(c.time));
        ASSERT_TRUE(w.has_value()) << c.time;
        EXPECT_EQ(w->day, QStringLiteral("2021-05-12"));
        EXPECT_EQ(w->lower, QLatin1String(c.lower)) << c.time;
        EXPECT_EQ(w->upper, QLatin1String(c.upper)) << c.time;
    }
    for (const char* bad : {"", "21/05/12,10:15:30", "2021-05-12", "2021-05-12 25:00:00"})
        EXPECT_FALSE(reportWindow(QLatin1String(bad)).has_value()) << bad;
}

TEST_F(DeliveryReportsTest, AReportSettlesTheRowSentInItsWindowWithItsReference) {
    const QString inside =
        sent(QStringLiteral("2021-05-12"), QStringLiteral("10:14:05"), QStringLiteral("57"));
    // The two decoys fail one condition each: this one has the right reference but lies 30 seconds
    // past 10:25:30, the next lies inside the window under another reference.
    const QString late =
        sent(QStringLiteral("2021-05-12"), QStringLiteral("10:26:00"), QStringLiteral("57"));
    const QString other =
        sent(QStringLiteral("2021-05-12"), QStringLiteral("10:15:00"), QStringLiteral("58"));
    EXPECT_EQ(
        RowUpdate::Written,
        matcher.ConfirmareMesaj({QStringLiteral("57"), QStringLiteral("2021-05-12 10:15:30"),
                                 QStringLiteral("2021-05-12 10:15:40"), QStringLiteral("0")}));
    EXPECT_EQ(row(inside).c7n, state::SmsDelivered);
    EXPECT_EQ(row(inside).c7, t("ID0340"));
    EXPECT_EQ(row(inside).c5, t("ID0250"));
    EXPECT_EQ(row(inside).c11, QStringLiteral("2021-05-12 10:15:40"));
    EXPECT_EQ(row(late).c7n, state::SmsSent);
    EXPECT_EQ(row(other).c7n, state::SmsSent);
    ASSERT_FALSE(events.lines().isEmpty());
    EXPECT_TRUE(events.lines().last().contains(t("ID0052")));
    EXPECT_TRUE(events.lines().last().contains(QStringLiteral(": 57")));
}

TEST_F(DeliveryReportsTest, StatusesOtherThanZeroMeanNotDeliveredAndAddToTheNote) {
    const struct {
        const char* status;
        int state;
        const char* textId;
    } cases[] = {{"70", state::SmsNotDelivered, "ID0264"},
                 {"150", state::SmsNotDelivered, "ID0339"},
                 {"96", state::SmsNotDelivered, "ID0253"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const QString key = sent(QStringLiteral("2021-05-12"), QStringLiteral("10:14:05"),
                                 QStringLiteral("7"), QStringLiteral("Tries: 1"));
        EXPECT_EQ(RowUpdate::Written,
                  matcher.ConfirmareMesaj(
                      {QStringLiteral("7"), QStringLiteral("2021-05-12 10:15:30"),
                       QStringLiteral("2021-05-12 10:16:00"), QLatin1String(c.status)}));
        EXPECT_EQ(row(key).c7n, c.state);
        // A note already there is kept and the status text joined on with "; ", whereas the empty
        // note in the test above became the text alone.
        EXPECT_EQ(row(key).c5, QStringLiteral("Tries: 1; ") + t(c.textId));
        // Each round reuses reference 7 and the same time, so a row left here would be a second
        // candidate for the next report.
        store.remove(key);
    }
}

TEST_F(DeliveryReportsTest, OnlyTheFirstOfTwoCandidatesIsUpdatedAndUnknownReportsChangeNothing) {
    const QString first =
        sent(QStringLiteral("2021-05-12"), QStringLiteral("10:14:05"), QStringLiteral("9"));
    // Both rows lie in the window, and this one is nearer to the report's 10:15:30, by 35 seconds
    // against 85; the earlier row still wins.
    const QString second =
        sent(QStringLiteral("2021-05-12"), QStringLiteral("10:16:05"), QStringLiteral("9"));
    EXPECT_EQ(
        RowUpdate::Written,
        matcher.ConfirmareMesaj({QStringLiteral("9"), QStringLiteral("2021-05-12 10:15:30"),
                                 QStringLiteral("2021-05-12 10:15:40"), QStringLiteral("0")}));
    EXPECT_EQ(row(first).c7n, state::SmsDelivered);
    EXPECT_EQ(row(second).c7n, state::SmsSent);
    events.clear();
    // The second row still waits under reference 9, so too loose a match would show. The reports
    // fail on an unused reference, on a time reportWindow() rejects, and on the day: the window of
    // 00:01:00 starts at 00:00:00 and does not reach back to the 12th.
    const StatusReport nowhere[] = {
        {QStringLiteral("200"), QStringLiteral("2021-05-12 10:15:30"), {}, QStringLiteral("0")},
        {QStringLiteral("9"), QStringLiteral("21/05/12,10:15:30"), {}, QStringLiteral("0")},
        {QStringLiteral("9"), QStringLiteral("2021-05-13 00:01:00"), {}, QStringLiteral("0")},
    };
    for (const StatusReport& r : nowhere)
        EXPECT_EQ(matcher.ConfirmareMesaj(r), RowUpdate::NotFound);
    EXPECT_TRUE(events.lines().isEmpty());
    EXPECT_EQ(row(second).c7n, state::SmsSent);
}

// References are one byte per modem: both modems hand out the same ones, and
// one modem's come round again after 256 messages. A report goes to the row
// its own modem sent that still waits, not to the oldest row with its number.
TEST_F(DeliveryReportsTest, AReportSettlesTheWaitingRowOfItsOwnModemFirst) {
    const QString day = QStringLiteral("2021-05-12");
    const QString byOne = sent(day, QStringLiteral("10:14:00"), QStringLiteral("5"), {}, 1);
    const QString byTwo = sent(day, QStringLiteral("10:14:30"), QStringLiteral("5"), {}, 2);
    EXPECT_EQ(
        matcher2.ConfirmareMesaj(
            {QStringLiteral("5"), QStringLiteral("2021-05-12 10:15:00"), {}, QStringLiteral("0")}),
        RowUpdate::Written);
    EXPECT_EQ(row(byTwo).c7n, state::SmsDelivered);
    EXPECT_EQ(row(byOne).c7n, state::SmsSent);
    EXPECT_EQ(
        matcher.ConfirmareMesaj(
            {QStringLiteral("5"), QStringLiteral("2021-05-12 10:15:02"), {}, QStringLiteral("70")}),
        RowUpdate::Written);
    EXPECT_EQ(row(byOne).c7n, state::SmsNotDelivered);
    // 256 messages later modem 1 hands out 5 again, within the same window.
    const QString again = sent(day, QStringLiteral("10:20:00"), QStringLiteral("5"), {}, 1);
    // The window runs from 10:10:05 to 10:30:05 and still holds byOne at 10:14:00, older and with
    // the same reference and modem. It is passed over because it no longer waits.
    EXPECT_EQ(
        matcher.ConfirmareMesaj(
            {QStringLiteral("5"), QStringLiteral("2021-05-12 10:20:05"), {}, QStringLiteral("0")}),
        RowUpdate::Written);
    EXPECT_EQ(row(again).c7n, state::SmsDelivered);
    EXPECT_EQ(row(byOne).c5, t("ID0264"));  // untouched
}

TEST_F(DeliveryReportsTest, ARowThatCannotBeWrittenIsToldApart) {
    const QString key =
        sent(QStringLiteral("2021-05-12"), QStringLiteral("10:14:05"), QStringLiteral("57"));
    // The trigger aborts each UPDATE on the table but leaves reads alone, so the row can be found
    // and the write fails. It is created after sent() so that storing the row is not affected.
    QSqlQuery(home.db.db())
        .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Messages BEGIN SELECT "
                             "RAISE(ABORT, 'full'); END"));
    EXPECT_EQ(
        matcher.ConfirmareMesaj(
            {QStringLiteral("57"), QStringLiteral("2021-05-12 10:15:30"), {}, QStringLiteral("0")}),
        RowUpdate::Failed);
    EXPECT_EQ(row(key).c7n, state::SmsSent);
    EXPECT_TRUE(events.lines().isEmpty());
}

// The row left for the archive before its report came: the report settles
// the archived copy, and only a row inside the window.
TEST_F(DeliveryReportsTest, AReportForAnArchivedRowSettlesTheArchivedCopy) {
    QTemporaryDir folder;
    Archive archive(folder.path() + QLatin1Char('/'), store, events, translator, texts);
    // The lambdas hold archive by reference, while the matchers belong to the fixture and outlive
    // it, so the hook must not be called once this test body has ended.
    for (DeliveryMatcher* m : {&matcher, &matcher2})
        m->inArchive = [&](const ReportWindow& w, const QString& reference, int sentBy,
                           const std::function<void(MessageRow&)>& update) {
            return archive.updateFirstSent(w.day, w.lower, w.upper, reference, sentBy, update);
        };
    const QString key =
        sent(QStringLiteral("2012-11-30"), QStringLiteral("23:55:00"), QStringLiteral("12"));
    const QString early =
        sent(QStringLiteral("2012-11-30"), QStringLiteral("23:40:00"), QStringLiteral("12"));
    // Moved with these columns the copies carry no modem, so day, window and reference have to be
    // enough to match. The move also takes the rows out of the store, so a Written result below
    // can come from the archive alone.
    ASSERT_EQ(archive.move({row(early), row(key)}, Archive::Columns::WithoutTriesAndModem).moved,
              2);
    ASSERT_FALSE(store.find(key).has_value());
    EXPECT_EQ(
        RowUpdate::Written,
        matcher.ConfirmareMesaj({QStringLiteral("12"), QStringLiteral("2012-11-30 23:55:10"),
                                 QStringLiteral("2012-11-30 23:56:00"), QStringLiteral("70")}));
    // This lookup goes by day and reference without a window, so it returns the 23:40 copy too and
    // can show that the report left it alone.
    const QList<MessageRow> copies =
        archive.findByReference(QStringLiteral("2012-11-30"), QStringLiteral("12"));
    ASSERT_EQ(copies.size(), 2);
    EXPECT_EQ(copies[0].c7n, state::SmsSent);  // 23:40, outside the window
    EXPECT_EQ(copies[1].c7n, state::SmsNotDelivered);
    EXPECT_EQ(copies[1].c5, t("ID0264"));
    EXPECT_EQ(copies[1].c11, QStringLiteral("2012-11-30 23:56:00"));
    EXPECT_EQ(
        matcher.ConfirmareMesaj(
            {QStringLiteral("13"), QStringLiteral("2012-11-30 23:55:10"), {}, QStringLiteral("0")}),
        RowUpdate::NotFound);
    // A copy that kept its modem: the report of that modem finds it first.
    const QString byOne =
        sent(QStringLiteral("2012-11-30"), QStringLiteral("23:50:00"), QStringLiteral("40"), {}, 1);
    const QString byTwo =
        sent(QStringLiteral("2012-11-30"), QStringLiteral("23:52:00"), QStringLiteral("40"), {}, 2);
    ASSERT_EQ(archive.move({row(byOne), row(byTwo)}, Archive::Columns::All).moved, 2);
    // Both copies are inside the window, which starts at 23:45:10, and byOne is the earlier, so
    // the modem number is what picks byTwo.
    EXPECT_EQ(
        matcher2.ConfirmareMesaj(
            {QStringLiteral("40"), QStringLiteral("2012-11-30 23:55:10"), {}, QStringLiteral("0")}),
        RowUpdate::Written);
    const QList<MessageRow> both =
        archive.findByReference(QStringLiteral("2012-11-30"), QStringLiteral("40"));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[0].c7n, state::SmsSent);
    EXPECT_EQ(both[1].c7n, state::SmsDelivered);
}

}  // namespace
