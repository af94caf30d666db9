/*
 * Drives a ParamStore over the SMSParameters table of a fresh database and checks the contract
 * between its typed setters and getters. A value goes in through a setter and comes back through
 * the getter of the same type. Three outcomes are kept apart: the stored value, an empty value
 * when the row exists but was written as another type, and the caller's default when no row can be
 * read. Raw SQL beside the store looks at the table or damages it.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <functional>

#include "TempHome.h"
#include "store/ParamStore.h"

namespace {

struct ParamStoreTest : ::testing::Test {
    TempHome home;
    // Declared after home, so the database is set up before the store is built and outlives it.
    ParamStore p{QString::fromLatin1(MainDatabase::kConnection)};

    QStringList storedNames() {
        QStringList names;
        QSqlQuery q(home.db.db());
        q.exec(QStringLiteral("SELECT cxn FROM SMSParameters ORDER BY rowid"));
        while (q.next()) names << q.value(0).toString();
        return names;
    }
};

TEST_F(ParamStoreTest, NamesMatchWithoutCaseAndKeepTheFirstWritersSpelling) {
    ASSERT_TRUE(p.SetParam_Integer(QStringLiteral("Delay"), 5));
    EXPECT_EQ(p.GetParam_Integer(QStringLiteral("DELAY"), 0), 5);
    ASSERT_TRUE(p.SetParam_Integer(QStringLiteral("delay"), 6));
    EXPECT_EQ(p.GetParam_Integer(QStringLiteral("Delay"), 0), 6);
    // A single entry shows that the write as "delay" updated the row made as "Delay" instead of
    // adding a second one.
    EXPECT_EQ(storedNames(), QStringList({"Delay"}));
}

TEST_F(ParamStoreTest, ARowWithoutTheAskedColumnGivesTheEmptyValueNotTheDefault) {
    ASSERT_TRUE(p.SetParam_String(QStringLiteral("Name"), QStringLiteral("text")));
    // The default 7 differs from the empty value 0 on purpose; with a default of 0 the two
    // outcomes would look the same.
    EXPECT_EQ(p.GetParam_Integer(QStringLiteral("Name"), 7), 0);
    EXPECT_FALSE(p.GetParam_Boolean(QStringLiteral("Name"), true));
    EXPECT_EQ(p.GetParam_Memo(QStringLiteral("Name"), QStringLiteral("d")), QString());
    EXPECT_EQ(p.GetParam_Date(QStringLiteral("Name"), QDate(2000, 1, 1)), ParamStore::zeroDate());
    EXPECT_EQ(p.GetParam_String(QStringLiteral("Name"), QString()), QStringLiteral("text"));
}

TEST_F(ParamStoreTest, AnAbsentNameGivesTheDefault) {
    EXPECT_FALSE(p.Param_Exists(QStringLiteral("Nothing")));
    EXPECT_TRUE(p.GetParam_Boolean(QStringLiteral("Nothing"), true));
    EXPECT_EQ(p.GetParam_Float(QStringLiteral("Nothing"), 2.5), 2.5);
    EXPECT_EQ(p.GetParam_Time(QStringLiteral("Nothing"), QTime(1, 2, 3)), QTime(1, 2, 3));
}

TEST_F(ParamStoreTest, EveryWriterCreatesAMissingRowAndItsReaderGetsTheValueBack) {
    // The 250 ms matter: a store that kept whole seconds only would fail the T and DT comparisons.
    const QDateTime when(QDate(2026, 12, 16), QTime(8, 30, 15, 250));
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"S",
         [&] {
             return p.SetParam_String("S", "ăîşţ 'quoted'") &&
                    p.GetParam_String("S", {}) == QStringLiteral("ăîşţ 'quoted'");
         }},
        {"I", [&] { return p.SetParam_Integer("I", -42) && p.GetParam_Integer("I", 0) == -42; }},
        {"F", [&] { return p.SetParam_Float("F", 0.125) && p.GetParam_Float("F", 0) == 0.125; }},
        {"B", [&] { return p.SetParam_Boolean("B", true) && p.GetParam_Boolean("B", false); }},
        {"D",
         [&] {
             return p.SetParam_Date("D", when.date()) && p.GetParam_Date("D", {}) == when.date();
         }},
        {"T",
         [&] {
             return p.SetParam_Time("T", when.time()) && p.GetParam_Time("T", {}) == when.time();
         }},
        {"DT",
         [&] { return p.SetParam_DateTime("DT", when) && p.GetParam_DateTime("DT", {}) == when; }},
        {"M",
         [&] {
             return p.SetParam_Memo("M", QString(5000, 'x')) &&
                    p.GetParam_Memo("M", {}).size() == 5000;
         }},
    };
    for (const auto& [name, roundTrip] : cases) {
        // Each case has its own name and must start absent, so the setter is proved to insert and
        // not just to update.
        EXPECT_FALSE(p.Param_Exists(QLatin1String(name)));
        EXPECT_TRUE(roundTrip()) << name;
        EXPECT_TRUE(p.Param_Exists(QLatin1String(name))) << name;
    }
}

TEST_F(ParamStoreTest, NamesWithQuotesAreDataNotSql) {
    // The apostrophe would end an SQL string and the double quote a quoted identifier. Reading the
    // names back shows both that the table survived and that the name was kept unchanged.
    const QString tricky = QStringLiteral("O'Brien\"); DROP TABLE SMSParameters; --");
    ASSERT_TRUE(p.SetParam_Boolean(tricky, true));
    EXPECT_TRUE(p.GetParam_Boolean(tricky, false));
    EXPECT_EQ(storedNames(), QStringList({tricky}));
}

TEST_F(ParamStoreTest, ADroppedTableIsCreatedAgainByTheNextCall) {
    QSqlQuery(home.db.db()).exec(QStringLiteral("DROP TABLE SMSParameters"));
    EXPECT_EQ(p.GetParam_Integer(QStringLiteral("Delay"), 9), 9);
    EXPECT_FALSE(p.Param_Exists(QStringLiteral("Delay")));
    EXPECT_TRUE(p.SetParam_Integer(QStringLiteral("Delay"), 1));
}

TEST_F(ParamStoreTest, FailuresGiveTheDefaultOrFalseAndChangeNothing) {
    // Text of 251 characters is refused whole, not cut to fit: no row is left behind.
    EXPECT_FALSE(p.SetParam_String(QStringLiteral("Long"), QString(251, 'a')));
    EXPECT_FALSE(p.Param_Exists(QStringLiteral("Long")));
    ASSERT_TRUE(p.SetParam_Integer(QStringLiteral("Kept"), 3));
    // Closing comes last because nothing can be read or written afterwards. Kept holds 3, so
    // getting 11 proves the default was used.
    home.db.close();
    EXPECT_EQ(p.GetParam_Integer(QStringLiteral("Kept"), 11), 11);
    EXPECT_FALSE(p.Param_Exists(QStringLiteral("Kept")));
    EXPECT_FALSE(p.SetParam_Integer(QStringLiteral("Kept"), 4));
}

}  // namespace
