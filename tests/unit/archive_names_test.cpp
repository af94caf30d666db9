/*
 * Checks how a message's date becomes the folder, file and table names of the archive. One table
 * of dates pins the exact names, another test fixes the month spellings, and the last one feeds in
 * strings that must produce no name.
 */
#include <gtest/gtest.h>

#include "store/ArchiveNames.h"

namespace {

// One date with the results expected from the four functions that take it.
struct Named {
    const char* date;
    const char* calcluna;
    const char* salvareSMS;
    const char* file;
    const char* table;
};

// The month folder comes without a closing slash and the day folder with one. The month's file
// lies beside the month folder and repeats the year, while the table name is SMS and the date
// without its dashes.
TEST(ArchiveNames, BuildsEveryNameFromTheDate) {
    const Named cases[] = {
        {"2012-10-05", "Year_2012/Octomber", "Year_2012/Octomber/Day_05/",
         "Year_2012/Octomber_2012.dbe", "SMS20121005"},
        {"2012-11-30", "Year_2012/Noiember", "Year_2012/Noiember/Day_30/",
         "Year_2012/Noiember_2012.dbe", "SMS20121130"},
        {"2012-02-29", "Year_2012/February", "Year_2012/February/Day_29/",
         "Year_2012/February_2012.dbe", "SMS20120229"},
        {"2026-01-01", "Year_2026/January", "Year_2026/January/Day_01/",
         "Year_2026/January_2026.dbe", "SMS20260101"},
    };
    for (const Named& c : cases) {
        const QString date = QLatin1String(c.date);
        SCOPED_TRACE(c.date);
        EXPECT_EQ(calcluna(date), QLatin1String(c.calcluna));
        EXPECT_EQ(salvareSMS(date), QLatin1String(c.salvareSMS));
        EXPECT_EQ(archive_names::monthFile(date), QLatin1String(c.file));
        EXPECT_EQ(archive_names::dayTable(date), QLatin1String(c.table));
    }
}

// Archives on disk are found by these names, so correcting "Octomber" or "Noiember" would leave
// existing files unreachable.
TEST(ArchiveNames, MonthNamesKeepTheSpellingOfExistingFiles) {
    const char* const names[] = {"January",   "February", "March",    "April",
                                 "May",       "June",     "July",     "August",
                                 "September", "Octomber", "Noiember", "December"};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(archive_names::monthName(m), QLatin1String(names[m - 1]));
    // Months count from 1 to 12; the values just outside give an empty name rather than a
    // neighbouring month.
    EXPECT_TRUE(archive_names::monthName(0).isEmpty());
    EXPECT_TRUE(archive_names::monthName(13).isEmpty());
}

// A date goes into a path and a table name: anything that is not a real day in
// exactly the form "yyyy-MM-dd" gives no name at all.
TEST(ArchiveNames, AnythingButARealDateGivesNoName) {
    // Some have the right form but name no day: 2013 is not a leap year, while 2012-02-29 is
    // accepted above, and April has 30 days. Others name a day in the wrong form, with a
    // single-digit month, other separators or a space at either end. The last two use digits
    // outside ASCII, which a general digit test would let through.
    const QString bad[] = {
        QString(),
        QStringLiteral("2012-13-01"),
        QStringLiteral("2012-00-10"),
        QStringLiteral("2013-02-29"),
        QStringLiteral("2012-04-31"),
        QStringLiteral("0000-01-01"),
        QStringLiteral("2012-2-05"),
        QStringLiteral("2012/10/05"),
        QStringLiteral("2012-10-05 "),
        QStringLiteral(" 2012-10-05"),
        QStringLiteral("05.10.2012"),
        QStringLiteral("2012-10-0'"),
        QStringLiteral("../../etc/x"),
        QStringLiteral("2012-1a-05"),
        QString::fromUtf8("２０１２-10-05"),  // full-width digits
        QString::fromUtf8("2012-10-٠٥"),      // Arabic-Indic digits
    };
    // Each function is called on its own, so none of them may rely on the caller having used
    // parseDate() first.
    for (const QString& date : bad) {
        SCOPED_TRACE(date.toStdString());
        EXPECT_FALSE(archive_names::parseDate(date));
        EXPECT_FALSE(calcluna(date));
        EXPECT_FALSE(salvareSMS(date));
        EXPECT_FALSE(archive_names::monthFile(date));
        EXPECT_FALSE(archive_names::dayTable(date));
    }
}

}  // namespace
