/*
 * Checks how message reports are gathered, filtered, ordered and written out. Tests on the Reports
 * fixture put rows into the live table or a dated archive with live() and archived(), run report()
 * over a period() and compare the message texts in order. The ordered-report tests drive the
 * gatherer themselves: Culegedate must fill its memory database before OrderedReport::build can
 * sort from it, and where finish() is called it follows the build. The remaining tests hand
 * ready-made rows to the report_output writers, or date strings to periodOf, and gather nothing.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "ReportRig.h"
#include "reports/OrderedReport.h"
#include "reports/ReportOutput.h"

namespace {

TEST_F(Reports, PeriodAcrossTwoMonthsTakesLiveRowsAndBothArchivesInTimeOrder) {
    // Both ends of the period count as inside it. 09:59:59 is one second before the start and
    // drops out, 10:00:00 stays; at the other end 09:00:00 stays and 09:00:01 drops out.
    live({"2012-01-31", "09:59:59", "0722000001", "", "live-too-early"});
    live({"2012-01-31", "10:00:00", "0722000002", "", "live-first-second"});
    live({"2012-02-01", "08:00:00", "0722000003", "", "live-feb"});
    live({"2012-02-02", "00:00:00", "0722000004", "", "live-after"});
    archived({"2012-01-30", "12:00:00", "0722000005", "", "jan30"});
    archived({"2012-01-31", "09:00:00", "0722000006", "", "jan31-early"});
    // Falls between two live rows in time, so the expected order only comes out if live and
    // archived rows are merged by time, not appended source by source.
    archived({"2012-01-31", "23:59:59", "0722000007", "", "jan31-late"});
    archived({"2012-02-01", "09:00:00", "0722000008", "", "feb1-last-second"});
    archived({"2012-02-01", "09:00:01", "0722000009", "", "feb1-too-late"});

    const QList<ReportRow> rows = report(period("2012-01-31 10:00:00", "2012-02-01 09:00:00"));
    EXPECT_EQ(texts(rows),
              QStringList({"live-first-second", "jan31-late", "live-feb", "feb1-last-second"}));
    // One archive day each for 31 January and 1 February; 30 January lies before the period and is
    // not opened.
    EXPECT_EQ(gatherer.daysRead(), 2);
}

TEST_F(Reports, MissingOrUnreadableArchivesAreSkipped) {
    live({"2012-03-10", "12:00:00", "0722", "", "live"});
    archived({"2012-03-11", "12:00:00", "0722", "", "march-11"});
    // April has a file that is not a database, May none at all; March 12 has no table.
    const QString april = home.paths.archiveDir + *archive_names::monthFile("2012-04-01");
    // The month file's folder may not exist yet, and QFile::open does not create folders.
    QDir().mkpath(QFileInfo(april).path());
    QFile junk(april);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file needs real junk in it: SQLite takes a zero-length file for a valid empty database,
    // which would test a missing table instead of an unreadable file.
    junk.write(QByteArray(4096, 'j'));
    junk.close();

    const QList<ReportRow> rows = report(period("2012-03-10 00:00:00", "2012-05-02 23:59:59"));
    EXPECT_EQ(texts(rows), QStringList({"live", "march-11"}));
    // SQLite creates a missing file when it opens one with its default flags, so a reader has to
    // look for the file first or ask for read-only access.
    EXPECT_FALSE(QFile::exists(home.paths.archiveDir + *archive_names::monthFile("2012-05-01")))
        << "reading must not create a month file";
}

TEST_F(Reports, SameDayWithStartAfterEndGivesNoRows) {
    live({"2012-01-31", "11:00:00", "0722", "", "live"});
    archived({"2012-01-31", "11:00:00", "0722", "", "arch"});
    // 11:00 lies between the two times, but a row must be at or after 12:00 and at or before
    // 10:00, which none can be. With both ends at 11:00:00 the period is one second long and takes
    // both rows.
    EXPECT_TRUE(report(period("2012-01-31 12:00:00", "2012-01-31 10:00:00")).isEmpty());
    EXPECT_EQ(texts(report(period("2012-01-31 11:00:00", "2012-01-31 11:00:00"))),
              QStringList({"live", "arch"}));
}

TEST_F(Reports, EndBeforeStartReadsNoArchiveAndOnlyTheTwoEdgesOfTheLiveTable) {
    live({"2012-02-01", "08:30:00", "0722", "", "start-day-after-start-time"});
    live({"2012-02-01", "07:30:00", "0722", "", "start-day-before"});
    live({"2012-01-31", "10:30:00", "0722", "", "end-day-before-end-time"});
    live({"2012-01-31", "11:30:00", "0722", "", "end-day-after"});
    archived({"2012-02-01", "08:30:00", "0722", "", "archived"});
    // With the dates reversed, the start day still gives rows from the start time on and the end
    // day rows up to the end time: 08:30 passes 08:00 and 10:30 passes 11:00, while 07:30 and
    // 11:30 fail. The archived 08:30 row would pass the same test but must not appear.
    const QList<ReportRow> rows = report(period("2012-02-01 08:00:00", "2012-01-31 11:00:00"));
    EXPECT_EQ(texts(rows), QStringList({"end-day-before-end-time", "start-day-after-start-time"}));
    EXPECT_EQ(gatherer.stepsTotal(), 1);
}

TEST_F(Reports, TextFiltersMatchAsTypedWithoutRegardToCase) {
    live({"2012-01-31", "10:00:00", "0722000000", "Ion Pop", "Hello world"});
    live({"2012-01-31", "10:00:01", "+40723000000", "O'Brien", "50% off"});
    live({"2012-01-31", "10:00:02", "0622000000", "Maria", "5 off_line"});
    // The quote and the SQL words must be stored and found as plain text. The trailing 3 is the
    // state; the rows without one answer to state 2, as the last case shows.
    live({"2012-01-31", "10:00:03", "0744", "x", "'; DROP TABLE Temporar; --", 3});
    ReportFilter f = period("2012-01-31 00:00:00", "2012-01-31 23:59:59");

    // An empty string or an empty optional leaves that field unfiltered, and the fields that are
    // set must match together: "07" with state 2 loses the 0744 row, whose state is 3.
    struct Case {
        const char* phone;
        const char* name;
        const char* content;
        std::optional<int> state;
        QStringList expected;
    };
    // A filter matches anywhere in the field, not just at its start: "07" is found inside
    // +40723000000 but not in 0622000000.
    const Case cases[] = {
        {"07", "", "", {}, {"Hello world", "50% off", "'; DROP TABLE Temporar; --"}},
        {"", "o'b", "", {}, {"50% off"}},
        {"", "", "HELLO", {}, {"Hello world"}},
        {"", "", "%", {}, {"50% off"}},  // a percent sign is a character, not "anything"
        {"", "", "_", {}, {"5 off_line"}},
        {"", "", "0% OFF", {}, {"50% off"}},
        {"", "", "' OR '1'='1", {}, {}},
        {"", "", "DROP TABLE", {}, {"'; DROP TABLE Temporar; --"}},
        {"", "", "", 3, {"'; DROP TABLE Temporar; --"}},
        {"07", "", "", 2, {"Hello world", "50% off"}},
    };
    // One filter object serves all cases, so each round sets all four fields; a skipped one would
    // keep the value of the case before.
    for (const Case& c : cases) {
        f.phone = c.phone;
        f.name = c.name;
        f.content = c.content;
        f.state = c.state;
        EXPECT_EQ(texts(report(f)), c.expected) << c.phone << '|' << c.name << '|' << c.content;
    }
}

TEST_F(Reports, GroupedReportsOrderByPhoneOrUserAndCountEachGroup) {
    live({"2012-01-31", "10:00:00", "0733", "Bob", "b1", 2, "zed"});
    live({"2012-01-31", "09:00:00", "0722", "Ana", "a1", 2, "zed"});
    live({"2012-01-31", "11:00:00", "0722", "Ana", "a2", 2, "amy"});
    const QList<ReportRow> byPhone =
        report(period("2012-01-31 00:00:00", "2012-01-31 23:59:59", 2));
    // Phone order comes first and time only decides within a phone, so a2 at 11:00 precedes b1 at
    // 10:00.
    EXPECT_EQ(texts(byPhone), QStringList({"a1", "a2", "b1"}));
    const QList<ReportRow> byUser = report(period("2012-01-31 00:00:00", "2012-01-31 23:59:59", 3));
    // amy sorts before zed, which puts a2 first although it is the latest row; zed's two rows then
    // follow by time.
    EXPECT_EQ(texts(byUser), QStringList({"a2", "a1", "b1"}));

    ReportFilter f = period("2012-01-31 00:00:00", "2012-01-31 23:59:59", 2);
    // The filter must carry the same report number the rows were gathered with, since the headings
    // and group totals follow from it. The group totals 2 and 1 add up to the closing 3.
    const QString html = report_output::html(byPhone, f, translator, QDateTime::currentDateTime());
    EXPECT_TRUE(html.contains("Phone: 0722 (Ana)")) << html.toStdString();
    EXPECT_TRUE(html.contains("Total messages 0722: 2"));
    EXPECT_TRUE(html.contains("Total messages 0733: 1"));
    EXPECT_TRUE(html.contains("Total messages 3"));
    EXPECT_TRUE(
        html.contains("Detailed report by contact 2012-01-31 00:00:00 - 2012-01-31 23:59:59"));
}

TEST_F(Reports, RestrictedUserSeesNoPhoneOrNameInAnyOutput) {
    live({"2012-01-31", "10:00:00", "0722123456", "Ion Secret", "hello"});
    // The grouped reports need the check most: their headings are built from phone and name, so
    // blanking the columns alone would not be enough.
    for (int n : {1, 2, 3}) {
        ReportFilter f = period("2012-01-31 00:00:00", "2012-01-31 23:59:59", n);
        const QList<ReportRow> rows = report(f, /*restricted=*/true);
        ASSERT_EQ(rows.size(), 1);
        const QString all = report_output::html(rows, f, translator, QDateTime::currentDateTime()) +
                            report_output::csv(rows, translator) +
                            report_output::clipboardText(rows);
        EXPECT_FALSE(all.contains("0722123456")) << n;
        EXPECT_FALSE(all.contains("Ion Secret")) << n;
        // Shows that the row was really written, so the two checks above do not pass on empty
        // output.
        EXPECT_TRUE(all.contains("hello")) << n;
    }
}

TEST(ReportText, ClipboardLinesKeepALineBreakInsideTheQuotes) {
    ReportRow a;
    a.c3 = "0722";
    a.c4 = "Ana";
    // A CR LF inside a text becomes a single LF within the quotes, because CR LF is what separates
    // the rows.
    a.c8 = "a\r\nb";
    ReportRow b;
    b.c3 = "x@y.ro";
    // A tab or a lone LF is dropped, so the words close up into "tabherelf"; a tab left in would
    // start a new column.
    b.c8 = "tab\there\nlf";
    // The second row has no name, which leaves two tabs side by side and keeps the text in the
    // third column. No CR LF follows the last row.
    EXPECT_EQ(report_output::clipboardText({a, b}),
              QString("0722\tAna\t\"a\nb\"\r\nx@y.ro\t\t\"tabherelf\""));
    EXPECT_TRUE(report_output::clipboardText({}).isEmpty());
}

TEST_F(Reports, CsvHasAHeaderAndOneQuotedLinePerMessage) {
    ReportRow r;
    r.c1 = "2012-01-31";
    r.c2 = "10:00:00";
    r.c3 = "+40722";
    r.c4 = "Pop, Ion";
    r.c8 = "say \"hi\"\nbye";
    const QString csv = report_output::csv({r, r}, translator);
    // Splitting on CR LF leaves each record whole, because the break inside the message is a lone
    // LF.
    const QStringList lines = csv.split("\r\n");
    EXPECT_EQ(lines.first(), "Date,Time,Phone,Name,Notes,User,Status,Message");
    // Only fields holding a comma, a quote or a line break are quoted, and inner quotes are
    // doubled. The three unset fields between name and message stay as empty columns, so the
    // message remains under its heading.
    EXPECT_EQ(lines.value(1), "2012-01-31,10:00:00,+40722,\"Pop, Ion\",,,,\"say \"\"hi\"\"\nbye\"");
    EXPECT_EQ(lines.size(), 4);  // header, two rows, the empty rest after the last CR LF
}

TEST_F(Reports, OrderedRowsAreReadByPositionWithTheirGroups) {
    live({"2012-01-31", "10:00:00", "0733", "Bob", "b1", 2, "zed"});
    live({"2012-01-31", "09:00:00", "0722", "Ana", "a1", 2, "zed"});
    live({"2012-01-31", "11:00:00", "0722", "Ana", "a2", 2, "amy"});
    live({"2012-01-31", "08:00:00", "0744", "Cid", "c1", 2, "amy"});
    live({"2012-01-31", "12:00:00", "0722", "Ana", "a3", 2, "amy"});
    using Group = ReportRowSource::Group;
    // A group is its first position and its size. By user, amy's c1, a2 and a3 fill positions 0 to
    // 2 and each gives {0, 3}; zed's a1 and b1 both give {3, 2}. An empty list, as for report 1,
    // leaves the groups unchecked.
    struct Case {
        int report;
        bool restricted;
        QStringList order;
        QList<Group> groups;  // the group of each position
    };
    const Case cases[] = {
        {1, false, {"c1", "a1", "b1", "a2", "a3"}, {}},
        {2, false, {"a1", "a2", "a3", "b1", "c1"}, {{0, 3}, {0, 3}, {0, 3}, {3, 1}, {4, 1}}},
        {3, false, {"c1", "a2", "a3", "a1", "b1"}, {{0, 3}, {0, 3}, {0, 3}, {3, 2}, {3, 2}}},
        // Without the phones the report by contact is one group: the way it
        // splits must not tell the numbers apart either.
        {2, true, {"a1", "a2", "a3", "b1", "c1"}, {{0, 5}, {0, 5}, {0, 5}, {0, 5}, {0, 5}}},
    };
    const ReportGatherer::Period p{"2012-01-31", "00:00:00", "2012-01-31", "23:59:59"};
    for (const Case& c : cases) {
        // Gathered afresh for each case, before the build that sorts these rows.
        ASSERT_TRUE(gatherer.Culegedate(p));
        ReportFilter f = period("2012-01-31 00:00:00", "2012-01-31 23:59:59", c.report);
        OrderedReport ordered(gatherer.memory());
        QString error;
        ASSERT_TRUE(ordered.build(f, c.restricted, &error)) << error.toStdString();
        ASSERT_EQ(ordered.count(), 5);
        EXPECT_EQ(texts(ordered.rows(0, 5)), c.order) << c.report;
        // rows() takes a start position and a count. A count past the end is cut short, so (3,
        // 100) gives the last two rows, and starting at the end gives none.
        EXPECT_EQ(texts(ordered.rows(1, 2)), c.order.mid(1, 2));
        EXPECT_EQ(texts(ordered.rows(3, 100)), c.order.mid(3));
        EXPECT_TRUE(ordered.rows(5, 10).isEmpty());
        for (qsizetype pos = 0; pos < c.groups.size(); ++pos) {
            const Group g = ordered.groupAt(pos);
            EXPECT_EQ(g.first, c.groups[pos].first) << c.report << " at " << pos;
            EXPECT_EQ(g.size, c.groups[pos].size) << c.report << " at " << pos;
        }
        // Compares in both directions: a restricted report blanks phone and name in each row, an
        // unrestricted one must not lose both.
        for (const ReportRow& r : ordered.rows(0, 5))
            EXPECT_EQ(r.c3.isEmpty() && r.c4.isEmpty(), c.restricted) << r.c8.toStdString();
    }
}

TEST_F(Reports, EachOrderedReportKeepsItsRowsWhileTheNextIsGatheredAndDropsThemWhenGone) {
    live({"2012-01-31", "10:00:00", "0722", "Ana", "sent", 2});
    live({"2012-01-31", "11:00:00", "0722", "Ana", "failed", 3});
    const ReportGatherer::Period p{"2012-01-31", "00:00:00", "2012-01-31", "23:59:59"};
    // Lists the tables in the gatherer's memory database, by name so that a failed check shows
    // which ones were left behind.
    const auto tables = [this] {
        QSqlQuery q(gatherer.memory());
        q.exec("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
        QStringList names;
        while (q.next()) names << q.value(0).toString();
        return names;
    };
    ReportFilter f = period("2012-01-31 00:00:00", "2012-01-31 23:59:59", 2);
    ASSERT_TRUE(gatherer.Culegedate(p));
    // Held by pointer so that it can be destroyed before the test ends and the tables looked at
    // afterwards.
    auto sent = std::make_unique<OrderedReport>(gatherer.memory());
    f.state = 2;
    ASSERT_TRUE(sent->build(f, false));
    gatherer.finish();
    {
        // A second report gathered while the first is still on screen.
        ASSERT_TRUE(gatherer.Culegedate(p));
        OrderedReport failed(gatherer.memory());
        // The first report was built with state 2 and must not follow this change to the shared
        // filter.
        f.state = 3;
        ASSERT_TRUE(failed.build(f, false));
        gatherer.finish();
        EXPECT_EQ(texts(failed.rows(0, 10)), QStringList({"failed"}));
        EXPECT_EQ(texts(sent->rows(0, 10)), QStringList({"sent"}));
    }
    EXPECT_EQ(texts(sent->rows(0, 10)), QStringList({"sent"}));
    // The second report is gone and the gatherer has finished, so these three tables belong to the
    // first report; releasing it must leave none.
    EXPECT_EQ(tables().size(), 3) << tables().join(' ').toStdString();
    sent.reset();
    EXPECT_TRUE(tables().isEmpty()) << tables().join(' ').toStdString();
}

TEST(ReportText, AWriteThatFailsStopsTheFileAndSaysSo) {
    // 5000 texts of 40 characters make 200,000 characters, meant to need more than one piece;
    // output that fitted into one would never meet the refusal.
    QList<ReportRow> many(5000);
    for (qsizetype i = 0; i < many.size(); ++i) many[i].c8 = QString(40, QChar('x'));
    const ReportRowList rows(many, 1);
    Translator texts{QStringLiteral("none")};
    int pieces = 0;
    // Accepts the first piece and refuses the second. The count rises before the comparison, so a
    // call made after the refusal would show up as 3.
    const report_output::Sink fullDisk = [&](const QString&) { return ++pieces < 2; };
    EXPECT_FALSE(report_output::writeCsv(rows, texts, fullDisk));
    EXPECT_EQ(pieces, 2) << "nothing more is written after the failure";
    // Without the reset the HTML writer would be refused at its first piece and the count would
    // not end at 2.
    pieces = 0;
    ReportFilter f;
    EXPECT_FALSE(report_output::writeHtml(rows, f, texts, QDateTime::currentDateTime(), fullDisk));
    EXPECT_EQ(pieces, 2);
}

TEST(ReportPeriod, UnreadableDatesBecomeTodayAndTimesNow) {
    const QDateTime now(QDate(2013, 5, 6), QTime(7, 8, 9));
    // Each of the four parts is judged alone: 30 February and hour 25 do not exist and are
    // replaced, while the valid end date stays beside a replaced time. The result starts in 2013
    // and ends in 2012; periodOf does not put the ends in order.
    const ReportGatherer::Period p =
        ReportGatherer::periodOf("2012-02-30", "25:00:00", "2012-02-01", "'; --", now);
    EXPECT_EQ(p.startDate, "2013-05-06");
    EXPECT_EQ(p.startTime, "07:08:09");
    EXPECT_EQ(p.endDate, "2012-02-01");
    EXPECT_EQ(p.endTime, "07:08:09");
}

}  // namespace
