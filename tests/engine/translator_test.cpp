/*
 * Checks how texts are looked up by identifier and language, and how the program's own texts get
 * into the Translate table and are kept up to date there. In that table C0 holds the identifier
 * and C1 the texts, one line per language, the line number being the index given to setLanguage().
 * The Translator tests fill the table from a tab-separated text and open it. The shipped text
 * tests run install() with one version after another: a line that still has a wording shipped
 * before is replaced, any other is the user's and stays.
 */
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "CommitRefusal.h"
#include "TempHome.h"
#include "i18n/MessageTexts.h"
#include "i18n/ShippedTexts.h"
#include "i18n/TranslationText.h"
#include "i18n/Translator.h"

namespace {

struct TranslatorTest : ::testing::Test {
    TempHome home;
    Translator t{QString::fromLatin1(MainDatabase::kConnection)};

    void SetUp() override {
        // Three languages are named, but ID0001 and ID0002 have only two texts each, which leaves
        // a language without lines. The lower-case id0002 shows that identifiers are upper-cased
        // on import.
        ASSERT_TRUE(
            t.importReplace(QStringLiteral("ID0000\tEnglish\tRomână\tThird\r\nID0001\tLog "
                                           "in\tDeschide\r\nid0002\tLog out\tÎnchide\r\n")));
        ASSERT_TRUE(t.open());
    }
};

TEST_F(TranslatorTest, LooksUpTheLineOfTheCurrentLanguage) {
    // No language has been set yet, so the first one, index 0, applies.
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
    t.setLanguage(1);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Deschide"));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0002")),
              QStringLiteral("Închide"));  // stored upper-case
}

// A table that lacks a row or a language line never leaves a caption blank:
// the shipped English text stands in. Only a closed view gives empty texts.
TEST_F(TranslatorTest, MissingLanguageLineOrRowGivesTheShippedEnglishText) {
    t.setLanguage(3);  // ID0001 has lines 0..1 only
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
    t.setLanguage(1);
    // The table has no ID0003 row. The text that stands in is the English one although language 1
    // is set.
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0003")), QStringLiteral("Exit"));
    ASSERT_TRUE(
        QSqlQuery(home.db.db())
            .exec(QStringLiteral(
                "UPDATE Translate SET C1 = 'Log in' || char(10) || '' WHERE C0 = 'ID0001'")));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
    t.setLanguage(0);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0999")), QString());  // shipped nowhere
    t.close();
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QString());
}

TEST_F(TranslatorTest, GetWritingJoinsInReadingOrderOrReversedForRightToLeft) {
    // The two null strings at the end add nothing, so a caller may pass unused pieces.
    const QString joined = t.GetWriting({QStringLiteral("first"), QStringLiteral(" "),
                                         QStringLiteral("second"), QString(), QString()});
    EXPECT_EQ(joined, QStringLiteral("first second"));
    t.setRightToLeft(true);
    // Only the order of the pieces is turned round; the letters within each piece stay as they
    // are.
    EXPECT_EQ(
        t.GetWriting({QStringLiteral("first"), QStringLiteral(" "), QStringLiteral("second")}),
        QStringLiteral("second first"));
    QStringList sixteen;
    // One character per piece, so the length of the joined text is the number of pieces
    // GetWriting() took.
    for (int i = 0; i < 16; ++i) sixteen << QString::number(i % 10);
    t.setRightToLeft(false);
    EXPECT_EQ(t.GetWriting(sixteen).size(), Translator::kMaxPieces);
}

TEST_F(TranslatorTest, AnImportNotInTheFormatChangesNothing) {
    // The ID0001 line has the right form, but the first line decides for the whole text.
    EXPECT_FALSE(t.importReplace(QStringLiteral("garbage without tabs\r\nID0001\tx")));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
}

TEST_F(TranslatorTest, AnImportThatCannotBeCommittedFailsAndKeepsTheTexts) {
    QSqlDatabase& db = home.db.db();
    // ID0000 would be accepted and only ID0001 is refused, so the test shows that the import
    // stands or falls as a whole. The import in slices differs: it keeps the slices already
    // committed.
    refuseCommitsWhen(db, QStringLiteral("Translate"), QStringLiteral("NEW.C0 = 'ID0001'"));
    EXPECT_FALSE(t.importReplace(QStringLiteral("ID0000\tEnglish\r\nID0001\tSign in\r\n")));
    expectConnectionUsable(db);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0002")), QStringLiteral("Log out"));
}

TEST_F(TranslatorTest, ShippedTextsFillAnEmptyTableAndKeepACustomisedOne) {
    // True also when there was nothing to do: the result tells of failure, not of whether texts
    // were loaded.
    EXPECT_TRUE(t.loadShippedIfEmpty());
    EXPECT_EQ(t.languageNames().size(), 3);  // customised table kept

    QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Translate"));
    // The translator is not opened again by the test, yet the lookups below must work with the new
    // rows.
    EXPECT_TRUE(t.loadShippedIfEmpty());
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0000")), QStringLiteral("English"));
    EXPECT_FALSE(t.GetTranslation(QStringLiteral("ID0003")).isEmpty());
}

TEST_F(TranslatorTest, MessageTextsAreKeptPerLanguageSwitch) {
    // The table from SetUp has no ID0061 row, so the shipped texts are put in its place.
    QSqlQuery(home.db.db()).exec(QStringLiteral("DELETE FROM Translate"));
    ASSERT_TRUE(t.loadShippedIfEmpty());
    MessageTexts kept;
    // Before the first refresh() nothing is held and the text is empty.
    EXPECT_EQ(kept.text(QStringLiteral("ID0061")), QString());
    kept.refresh(t);
    const QString english = kept.text(QStringLiteral("ID0061"));
    EXPECT_FALSE(english.isEmpty());
    t.setLanguage(1);
    EXPECT_EQ(kept.text(QStringLiteral("ID0061")), english);  // unchanged until the next switch
    // MessageTexts holds copies made in the language that is current at refresh(), so refresh()
    // has to follow setLanguage() for a switch to show.
    kept.refresh(t);
    EXPECT_NE(kept.text(QStringLiteral("ID0061")), english);
}

// A database filled by one version of the program and started by the next.
struct ShippedTextsTest : ::testing::Test {
    TempHome home;
    // Refers to the connection inside home, so it must be declared after it.
    QSqlDatabase& db = home.db.db();

    // The first version shipped these; the second corrects two texts, fixes a
    // letter and adds an identifier.
    const QString v1 = QStringLiteral(
        "ID0000\tEnglish\tRomână\r\nID0001\tLog in\tDeschide\r\n"
        "ID0002\tLog out\tÎnchide\r\nID0003\tExit\tIeşire\r\n");
    const QString v2 = QStringLiteral(
        "ID0000\tEnglish\tRomână\r\nID0001\tLog in\tAutentificare\r\n"
        "ID0002\tLog out\tDeconectare\r\nID0003\tExit\tIeșire\r\n"
        "ID0004\tContacts\tContacte\r\n");

    QString row(const char* id) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT C1 FROM Translate WHERE C0 = ? ORDER BY rowid"));
        q.addBindValue(QLatin1String(id));
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    // Plays the user's change with plain SQL, so install() learns of it only by comparing texts. A
    // failed assertion here leaves this helper, not the calling test.
    void edit(const char* id, const QString& c1) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("UPDATE Translate SET C1 = ? WHERE C0 = ?"));
        q.addBindValue(c1);
        q.addBindValue(QLatin1String(id));
        ASSERT_TRUE(q.exec());
    }
    // The whole table as one string in row order, to show with one comparison that nothing in it
    // changed.
    QString table() {
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT C0, C1 FROM Translate ORDER BY rowid")));
        QString all;
        while (q.next()) all += q.value(0).toString() + u'=' + q.value(1).toString() + u';';
        return all;
    }
    // Rows written on this connection so far.
    int writes() {
        // total_changes() counts inserted, updated and deleted rows since the connection was
        // opened; the queries of these helpers do not raise it.
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT total_changes()")) && q.next());
        return q.value(0).toInt();
    }
};

TEST_F(ShippedTextsTest, ANewVersionReplacesItsOldTextsKeepsTheUsersAndAddsNewIdentifiers) {
    // No earlier texts are given, so the second install can tell old wordings from the user's only
    // by what this first one recorded.
    ASSERT_TRUE(shipped_texts::install(db, v1, {}));
    EXPECT_EQ(row("ID0001"), QStringLiteral("Log in\nDeschide"));
    edit("ID0002", QStringLiteral("Log out\nIeși din cont"));      // the user's Romanian
    edit("ID0003", QStringLiteral("Quit\nIeşire"));                // the user's English only
    edit("ID0001", QStringLiteral("Log in\nDeschide\nAnmelden"));  // a language of the user's

    ASSERT_TRUE(shipped_texts::install(db, v2, {}));
    // "Deschide" is still the wording of v1, so it gives way to that of v2. The third line belongs
    // to no shipped language and is left alone.
    EXPECT_EQ(row("ID0001"), QStringLiteral("Log in\nAutentificare\nAnmelden"));
    EXPECT_EQ(row("ID0002"), QStringLiteral("Log out\nIeși din cont"));
    // Each line is judged by itself: "Quit" is not what v1 shipped and stays, while the untouched
    // Romanian line gets its corrected letter.
    EXPECT_EQ(row("ID0003"), QStringLiteral("Quit\nIeșire"));
    EXPECT_EQ(row("ID0004"), QStringLiteral("Contacts\nContacte"));

    // The next start of the same version writes nothing, and a text the user
    // sets back to an older wording is the user's from then on.
    edit("ID0001", QStringLiteral("Log in\nDeschide"));
    const QString before = table();
    // Taken after the edit, so that its own write is not counted. The count is needed besides the
    // table: rewriting a row with the same text would leave the table equal but still raise the
    // count.
    const int written = writes();
    ASSERT_TRUE(shipped_texts::install(db, v2, {}));
    EXPECT_EQ(writes(), written);
    EXPECT_EQ(table(), before);
}

TEST_F(ShippedTextsTest, ATableFromBeforeTheRecordIsRecognisedByTheEarlierShippedTexts) {
    // importReplace() stores the rows without the record that install() keeps, so the next install
    // has to judge by the earlier texts alone.
    Translator t{QString::fromLatin1(MainDatabase::kConnection)};
    ASSERT_TRUE(t.importReplace(v1));  // as the start-up of an older version left it
    edit("ID0002", QStringLiteral("Log out\nIeși din cont"));
    // The earlier versions: an older wording of ID0001 besides the first one.
    const QString earlier = v1 + QStringLiteral("ID0001\tSign in\tIntră\r\n");

    ASSERT_TRUE(shipped_texts::install(db, v2, earlier));
    // The earlier texts list ID0001 twice, and "Deschide" is not the last wording. Matching any of
    // them is enough to count as shipped.
    EXPECT_EQ(row("ID0001"), QStringLiteral("Log in\nAutentificare"));
    // This Romanian line matches no earlier wording, so it is taken for the user's.
    EXPECT_EQ(row("ID0002"), QStringLiteral("Log out\nIeși din cont"));
    EXPECT_EQ(row("ID0003"), QStringLiteral("Exit\nIeșire"));
    EXPECT_EQ(row("ID0004"), QStringLiteral("Contacts\nContacte"));
}

TEST_F(ShippedTextsTest, AnUpdateThatCannotBeCommittedChangesNothingAndIsTriedAgain) {
    ASSERT_TRUE(shipped_texts::install(db, v1, {}));
    // ID0004 is new in v2, so the update fails on an added row, and the changes to the other three
    // must be undone with it.
    refuseCommitsWhen(db, QStringLiteral("Translate"), QStringLiteral("NEW.C0 = 'ID0004'"));
    const QString before = table();
    EXPECT_FALSE(shipped_texts::install(db, v2, {}));
    expectConnectionUsable(db);
    EXPECT_EQ(table(), before);

    stopRefusingCommits(db, QStringLiteral("Translate"));
    // Works only if the failed try did not record v2 as installed. With v2 on record and
    // "Deschide" still in the table, that line would pass for the user's own and stay for good.
    ASSERT_TRUE(shipped_texts::install(db, v2, {}));
    EXPECT_EQ(row("ID0001"), QStringLiteral("Log in\nAutentificare"));
}

// The texts of every earlier version, as the start-up of this version finds
// them in an installation that never saw the record, become today's texts.
TEST_F(ShippedTextsTest, EveryOlderShippedTextIsBroughtUpToDateByTheStartUp) {
    const QList<translation_text::Entry> now = translation_text::parse(shipped_texts::current());
    // insert() replaces the value of a key it already has, so of several earlier wordings the last
    // one listed is kept.
    QHash<QString, QStringList> old;
    for (const auto& e : translation_text::parse(shipped_texts::earlier()))
        old.insert(e.id, e.texts);
    QList<translation_text::Entry> installed;
    int older = 0;
    // A copy on purpose: its texts are put back to the old wording, while the list of today's
    // texts must stay intact for the comparison at the end.
    for (auto e : now) {
        if (old.contains(e.id) && old.value(e.id) != e.texts) {
            e.texts = old.value(e.id);
            ++older;
        }
        installed << e;
    }
    // Without a single differing text the test would pass and prove nothing.
    ASSERT_GT(older, 0);
    Translator t{QString::fromLatin1(MainDatabase::kConnection)};
    ASSERT_TRUE(t.importReplace(translation_text::format(installed)));
    // Makes sure the table really starts from an old wording before the update runs.
    ASSERT_EQ(row("ID0001"), QStringLiteral("Log in\nDeschide"));

    // Takes the shipped texts by itself, where install() above is given them as arguments.
    ASSERT_TRUE(t.installShipped());
    for (const auto& e : now)
        EXPECT_EQ(row(e.id.toLatin1().constData()), e.texts.join(u'\n')) << e.id.toStdString();
}

}  // namespace
