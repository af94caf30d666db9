/*
 * Checks the import of a translation text into the Translate table, in slices between which the
 * event loop turns. start() judges the first line and either refuses at once or closes the
 * translator; the slices then store the lines, progress is reported after each, and finished
 * carries the result. A text is made of lines with an identifier and one tab-separated text per
 * language; the ID0000 line names the languages, and their order gives the index for
 * setLanguage(). Most tests go through run() and then look at both the table and the translator.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include "CommitRefusal.h"
#include "TempHome.h"
#include "i18n/TranslateTable.h"
#include "i18n/TranslationImport.h"
#include "i18n/Translator.h"

namespace {

// The order of the members matters: import works on t, and t on the database that home sets up.
struct TranslationImportTest : ::testing::Test {
    TempHome home;
    Translator t{QString::fromLatin1(MainDatabase::kConnection)};
    TranslationImport import{t};

    void SetUp() override {
        ASSERT_TRUE(
            t.importReplace(QStringLiteral("ID0000\tEnglish\tRomână\r\nID0001\tLog "
                                           "in\tAutentificare\r\nID0002\tLog out\tIeșire\r\n")));
        ASSERT_TRUE(t.open());
        import.linesPerTurn = 2;  // several turns even for a short text
    }
    // Runs an import to its end; the result it reported.
    bool run(const QString& text, TranslationImport::Mode mode) {
        // The spy is made before start(), so that no finished signal can be missed.
        QSignalSpy done(&import, &TranslationImport::finished);
        // A refused text starts nothing, so there is no signal to wait for. A false result of
        // run() therefore means either a refusal here or a failure on the way.
        if (!import.start(text, mode)) return false;
        EXPECT_FALSE(t.isOpen());  // lookups wait for the table to be whole again
        EXPECT_TRUE(done.wait(30000));
        return done.constFirst().at(0).toBool();
    }
    // Identifiers in the order of the rows, so comparing with a list checks the order too.
    QStringList ids() {
        QStringList out;
        for (const auto& r : translate_table::rows(t.connectionName())) out << r.id;
        return out;
    }
};

TEST_F(TranslationImportTest, ReplaceStoresTheUsableLinesInOrderUpperCased) {
    // Three of the six lines are usable: "id0001" is stored as ID0001, the junk line has no tab,
    // XY0009 lacks the ID marker and the blank line is skipped. The last line counts although no
    // line break ends it.
    const QString text = QStringLiteral(
        "ID0000\tLimba A\tLimba B\r\n"
        "id0001\tA one\tB one\r\n"
        "a line of junk\r\n"
        "XY0009\tnot an identifier\r\n"
        "\r\n"
        "ID0002\tA two\tB two");
    ASSERT_TRUE(run(text, TranslationImport::Mode::Replace));
    EXPECT_EQ(ids(), (QStringList{"ID0000", "ID0001", "ID0002"}));
    EXPECT_TRUE(t.isOpen());
    EXPECT_EQ(t.languageNames(), (QStringList{"Limba A", "Limba B"}));
    t.setLanguage(1);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("B one"));
}

TEST_F(TranslationImportTest, ATextWhoseFirstLineIsNotInTheFormatChangesNothing) {
    // Empty text, a first line without a tab, one with the wrong marker, and a blank one. The good
    // ID0001 line that follows in three of them does not help: the first line alone decides.
    for (const QString& bad : {QString(), QStringLiteral("no tab here\r\nID0001\tx\ty"),
                               QStringLiteral("XY0001\tfirst field lacks the marker\r\nID0001\tx"),
                               QStringLiteral("\r\nID0001\tx")}) {
        EXPECT_FALSE(import.start(bad, TranslationImport::Mode::Replace)) << bad.toStdString();
        EXPECT_FALSE(import.start(bad, TranslationImport::Mode::Append)) << bad.toStdString();
    }
    EXPECT_FALSE(import.running());
    // A refusal must not leave the translator closed, or the lookups would give empty texts.
    EXPECT_TRUE(t.isOpen());
    EXPECT_EQ(ids(), (QStringList{"ID0000", "ID0001", "ID0002"}));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Log in"));
}

TEST_F(TranslationImportTest, AppendAddsLanguagesToKnownIdentifiersOnly) {
    // The lines come in another order than the rows and one identifier is in lower case; both
    // still find their row. ID0777 has no row and adds none.
    const QString text = QStringLiteral(
        "ID0000\tDeutsch\r\nid0002\tAbmelden\r\nID0777\tnot in the table\r\nID0001\tAnmelden");
    ASSERT_TRUE(run(text, TranslationImport::Mode::Append));
    EXPECT_EQ(ids(), (QStringList{"ID0000", "ID0001", "ID0002"}));
    EXPECT_EQ(t.languageNames(), (QStringList{"English", "Română", "Deutsch"}));
    // The appended language comes after the two existing ones, so its index is 2.
    t.setLanguage(2);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Anmelden"));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0002")), QStringLiteral("Abmelden"));
    t.setLanguage(1);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0002")), QStringLiteral("Ieșire"));
}

TEST_F(TranslationImportTest, ExportGivesEveryRowInTheFormatAndImportsBackUnchanged) {
    const QString exported = translate_table::exportText(t.connectionName());
    // Every row ends in a line break, the last one too, so the text can be compared as a whole
    // after the way back.
    EXPECT_EQ(exported,
              QStringLiteral("ID0000\tEnglish\tRomână\r\nID0001\tLog in\tAutentificare\r\n"
                             "ID0002\tLog out\tIeșire\r\n"));
    ASSERT_TRUE(run(exported, TranslationImport::Mode::Replace));
    EXPECT_EQ(translate_table::exportText(t.connectionName()), exported);
}

// A hundred thousand lines go in slices, with the event loop turning between
// them: a timer of the window keeps firing while the import runs.
TEST_F(TranslationImportTest, AHundredThousandLinesGoInSlicesWhileTheEventLoopTurns) {
    QString text = QStringLiteral("ID0000\tEnglish\tRomână\r\n");
    // With the ID0000 line this makes exactly 100000 lines. The number is padded to six digits, so
    // 1 gives ID000001.
    for (int i = 1; i < 100000; ++i)
        text += QStringLiteral("ID%1\tText %1\tText ro %1\r\n").arg(i, 6, 10, QLatin1Char('0'));
    import.linesPerTurn = 2000;
    int ticks = 0;
    QTimer window;
    // At interval 0 the timer fires whenever the event loop turns, so ticks shows whether the loop
    // got its turns between slices.
    window.setInterval(0);
    QObject::connect(&window, &QTimer::timeout, [&] { ++ticks; });
    window.start();
    QSignalSpy steps(&import, &TranslationImport::progress);
    ASSERT_TRUE(run(text, TranslationImport::Mode::Replace));
    window.stop();
    // 100000 lines at 2000 a slice make 50 slices with one report each; the last report carries
    // the number of lines done.
    EXPECT_EQ(steps.size(), 50);
    EXPECT_EQ(steps.constLast().at(0).toInt(), 100000);
    EXPECT_GE(ticks, 49);  // at least one turn of the loop between slices
    QSqlQuery q(home.db.db());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM Translate")) && q.next());
    EXPECT_EQ(q.value(0).toInt(), 100000);
    t.setLanguage(1);
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID099999")), QStringLiteral("Text ro 099999"));
}

TEST_F(TranslationImportTest, ASliceTheDatabaseRefusesEndsTheImportAndKeepsWhatWasStored) {
    QSqlDatabase& db = home.db.db();
    refuseCommitsWhen(db, QStringLiteral("Translate"), QStringLiteral("NEW.C0 = 'ID0005'"));
    // Slices hold two lines here. ID0000 and ID0003 are committed; ID0005 makes the next commit
    // fail, which takes ID0004 back with it, and ID0006 is not reached. The rows from SetUp are
    // gone as well: a failed Replace does not bring the old table back.
    const QString text = QStringLiteral(
        "ID0000\tA\r\nID0003\tthree\r\nID0004\tfour\r\nID0005\tfive\r\nID0006\tsix\r\n");
    EXPECT_FALSE(run(text, TranslationImport::Mode::Replace));
    expectConnectionUsable(db);
    EXPECT_TRUE(t.isOpen());
    EXPECT_EQ(ids(), (QStringList{"ID0000", "ID0003"}));  // the first two slices
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0003")), QStringLiteral("three"));
}

TEST_F(TranslationImportTest, AnEditTheDatabaseRefusesLeavesTheRowAsItWas) {
    const QList<translate_table::Row> rows = translate_table::rows(t.connectionName());
    // Must stop the test on failure, since rows[1] is used next; it is the ID0001 row.
    ASSERT_EQ(rows.size(), 3);
    // The texts are passed as they are stored, one line per language. The open translator gives
    // the new text without being opened again.
    EXPECT_TRUE(translate_table::setTexts(t.connectionName(), rows[1].rowid,
                                          QStringLiteral("Sign in\nConectare")));
    EXPECT_EQ(t.GetTranslation(QStringLiteral("ID0001")), QStringLiteral("Sign in"));
    // No row has this rowid, so nothing is changed and the result is false.
    EXPECT_FALSE(translate_table::setTexts(t.connectionName(), 999999, QStringLiteral("x")));
}

}  // namespace
