#include <gtest/gtest.h>

#include <QSqlQuery>

#include "CommitRefusal.h"
#include "TempHome.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"

namespace {

struct TranslatorTest : ::testing::Test {
    TempHome home;
    Translator t{QString::fromLatin1(MainDatabase::kConnection)};

    void SetUp() override {
        ASSERT_TRUE(
            t.importReplace(QStringLiteral("ID0000\tEnglish\tRomână\tThird\r\nID0001\tLog "
                                           "in\tDeschide\r\nid0002\tLog out\tÎnchide\r\n")));
        ASSERT_TRUE(t.open());
    }
};

TEST_F(TranslatorTest, LooksUpTheLineOfTheCurrentLanguage) {
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
    t.setLanguage(1);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Deschide"));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0002")),
              QStringLiteral("Închide"));  // stored upper-case
}

TEST_F(TranslatorTest, MissingLanguageLineRowOrTableGivesAnEmptyText) {
    t.setLanguage(3);  // ID0001 has lines 0..1 only
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QString());
    t.setLanguage(0);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0999")), QString());
    t.close();
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QString());
}

TEST_F(TranslatorTest, GetWritingJoinsInReadingOrderOrReversedForRightToLeft) {
    const QString joined = t.GetWriting({QStringLiteral("first"), QStringLiteral(" "),
                                         QStringLiteral("second"), QString(), QString()});
    EXPECT_EQ(joined, QStringLiteral("first second"));
    t.setRightToLeft(true);
    EXPECT_EQ(
        t.GetWriting({QStringLiteral("first"), QStringLiteral(" "), QStringLiteral("second")}),
        QStringLiteral("second first"));
    QStringList sixteen;
    for (int i = 0; i < 16; ++i) sixteen << QString::number(i % 10);
    t.setRightToLeft(false);
    EXPECT_EQ(t.GetWriting(sixteen).size(), Translator::kMaxPieces);
}

TEST_F(TranslatorTest, AnImportNotInTheFormatChangesNothing) {
    EXPECT_FALSE(t.importReplace(QStringLiteral("garbage without tabs\r\nID0001\tx")));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
}

TEST_F(TranslatorTest, AnImportThatCannotBeCommittedFailsAndKeepsTheTexts) {
    QSqlDatabase& db = home.db.db();
    refuseCommitsWhen(db, QStringLiteral("Translate"), QStringLiteral("NEW.C0 = 'ID0001'"));
    EXPECT_FALSE(t.importReplace(QStringLiteral("ID0000\tEnglish\r\nID0001\tSign in\r\n")));
    expectConnectionUsable(db);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0002")), QStringLiteral("Log out"));
}

TEST_F(TranslatorTest, ShippedTextsFillOnlyAnEmptyTable) {
    EXPECT_TRUE(t.loadShippedIfEmpty());
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0003")), QString());  // customised table kept

    QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Translate"));
    EXPECT_TRUE(t.loadShippedIfEmpty());
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0000")), QStringLiteral("English"));
    EXPECT_FALSE(t.GetTranslation(QStringLiteral("ID0003")).isEmpty());
}

TEST_F(TranslatorTest, MessageTextsAreKeptPerLanguageSwitch) {
    QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Translate"));
    ASSERT_TRUE(t.loadShippedIfEmpty());
    MessageTexts kept;
    EXPECT_EQ(kept.text(QStringLiteral("ID0061")), QString());
    kept.refresh(t);
    const QString english = kept.text(QStringLiteral("ID0061"));
    EXPECT_FALSE(english.isEmpty());
    t.setLanguage(1);
    EXPECT_EQ(kept.text(QStringLiteral("ID0061")), english);  // unchanged until the next switch
    kept.refresh(t);
    EXPECT_NE(kept.text(QStringLiteral("ID0061")), english);
}

}  // namespace
