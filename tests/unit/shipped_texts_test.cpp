#include <gtest/gtest.h>

#include <QSet>

#include "i18n/MessageTexts.h"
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
