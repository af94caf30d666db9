#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "i18n/MessageTexts.h"
#include "i18n/QtTranslations.h"
#include "i18n/TranslationText.h"
#include "i18n/Translator.h"
#include "store/MessageRow.h"

namespace {

QString id(int n) {
    return QStringLiteral("ID%1").arg(n, 4, 10, QLatin1Char('0'));
}

// Identifiers in ID0001..ID0429 that no window, message or engine uses.
const QSet<QString> kUnused{"ID0012", "ID0054", "ID0066", "ID0067",
                            "ID0068", "ID0080", "ID0089", "ID0409"};

}  // namespace

TEST(ShippedTexts, EveryUsedIdentifierHasAnEnglishAndARomanianText) {
    const QString text = Translator::shippedText();
    ASSERT_TRUE(translation_text::isWellFormed(text));
    const QList<translation_text::Entry> entries = translation_text::parse(text);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.first().id, QStringLiteral("ID0000"));
    EXPECT_EQ(entries.first().texts, QStringList({"English", "Română"}));

    QSet<QString> present;
    QString previous;
    for (const auto& e : entries) {
        EXPECT_GT(e.id, previous) << "identifiers must be unique and ascending: "
                                  << e.id.toStdString();
        previous = e.id;
        present.insert(e.id);
        ASSERT_EQ(e.texts.size(), 2) << e.id.toStdString();
        for (const QString& t : e.texts) EXPECT_FALSE(t.isEmpty()) << e.id.toStdString();
    }
    for (int n = 1; n <= 429; ++n) {
        if (kUnused.contains(id(n))) continue;
        EXPECT_TRUE(present.contains(id(n))) << id(n).toStdString();
    }
    for (const QString& kept : MessageTexts::identifiers()) EXPECT_TRUE(present.contains(kept));
    for (int s = 0; s <= 13; ++s) EXPECT_TRUE(present.contains(state::textId(s)));
}

// A digit at the end of a caption is almost always a slip of the keyboard; only
// captions that number something end in one.
TEST(ShippedTexts, OnlyNumberedCaptionsEndInADigit) {
    const QSet<QString> numbered{
        "ID0073", "ID0074", "ID0075",  // "Information 1" ... "Information 3"
        "ID0179", "ID0180",            // the port settings of GSM modem 1 and 2
        "ID0194",                      // the modem command "AT E0"
        "ID0822", "ID0823",            // GSM modem 1 and 2 in the conversation window
    };
    for (const auto& e : translation_text::parse(Translator::shippedText())) {
        if (numbered.contains(e.id)) continue;
        for (const QString& t : e.texts) {
            const QString trimmed = t.trimmed();
            EXPECT_FALSE(!trimmed.isEmpty() && trimmed.back().isDigit())
                << e.id.toStdString() << ": " << t.toStdString();
        }
    }
}

// Interface texts are shown as they are: nothing fills in "%1" and its kind,
// so such a placeholder would reach the operator as it stands.
TEST(ShippedTexts, NoTextCarriesAPlaceholder) {
    static const QRegularExpression placeholder(QStringLiteral("%L?[0-9]"));
    for (const auto& e : translation_text::parse(Translator::shippedText()))
        for (const QString& t : e.texts)
            EXPECT_FALSE(t.contains(placeholder)) << e.id.toStdString() << ": " << t.toStdString();
}

// The everyday Romanian words that are always written with a diacritic ("și",
// "în", "după", "fără", "până"); their bare forms mean a lost letter.
TEST(ShippedTexts, RomanianTextsKeepTheirDiacritics) {
    static const QRegularExpression bare(
        QStringLiteral("\\b(si|in|dupa|fara|pana)\\b"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    for (const auto& e : translation_text::parse(Translator::shippedText())) {
        if (e.texts.size() < 2) continue;
        EXPECT_FALSE(e.texts[1].contains(bare))
            << e.id.toStdString() << ": " << e.texts[1].toStdString();
    }
}

// Romanian writes s and t with a comma below; the cedilla forms are a
// different letter that some fonts draw wrongly.
TEST(ShippedTexts, RomanianUsesTheCommaBelowLetters) {
    for (const auto& e : translation_text::parse(Translator::shippedText()))
        for (const QString& t : e.texts)
            EXPECT_FALSE(
                t.contains(QRegularExpression(QStringLiteral("[\u015E\u015F\u0162\u0163]"))))
                << e.id.toStdString() << ": " << t.toStdString();
}

// Qt's standard buttons are translated for the locale that each language of
// the texts names.
TEST(ShippedTexts, EveryLanguageNamesALocale) {
    const auto entries = translation_text::parse(Translator::shippedText());
    ASSERT_FALSE(entries.isEmpty());
    for (const QString& name : entries.first().texts)
        EXPECT_NE(QtTranslations::localeOf(name), QLocale::c()) << name.toStdString();
    EXPECT_EQ(QtTranslations::localeOf(QStringLiteral("Română")).language(), QLocale::Romanian);
    EXPECT_EQ(QtTranslations::localeOf(QStringLiteral(" romanian ")).language(), QLocale::Romanian);
    EXPECT_EQ(QtTranslations::localeOf(QStringLiteral("Deutsch")).language(), QLocale::German);
    EXPECT_EQ(QtTranslations::localeOf(QStringLiteral("Third")), QLocale::c());
}
