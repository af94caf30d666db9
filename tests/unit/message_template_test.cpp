#include <gtest/gtest.h>

#include "contacts/MessageTemplate.h"
#include "contacts/TemplateCount.h"
#include "sms/SmsText.h"

using namespace message_template;

namespace {

Contact ana() {
    Contact c;
    c.phone = QStringLiteral("0722000001");
    c.name = QStringLiteral("Ana");
    c.address = QStringLiteral("ana@example.org");
    c.info1 = QStringLiteral("Shift A");
    c.info2 = QStringLiteral("Gate 2");
    c.info3 = QStringLiteral("[C]");  // a value holding a later marker
    c.category = QStringLiteral("Drivers");
    return c;
}

}  // namespace

TEST(MessageTemplate, FillsTheFirstOccurrenceOfEachMarkerInOrder) {
    const struct {
        const char* sm;
        const char* expected;
    } cases[] = {
        // The name marker twice and the first information marker once.
        {"Hello [N], [N] works [I1].", "Hello Ana, [N] works Shift A."},
        {"[T] [A] [I2] [C]", "0722000001 ana@example.org Gate 2 Drivers"},
        // "[I3]" brings in "[C]", which is then replaced in its turn; the
        // template's own "[C]" after it stays.
        {"[I3] and [C]", "Drivers and [C]"},
        {"no markers at all", "no markers at all"},
        {"[n] is not a marker", "[n] is not a marker"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMesaj(QString::fromUtf8(c.sm), ana()), QString::fromUtf8(c.expected))
            << c.sm;
}

TEST(MessageTemplate, ComposesTheTextOfOneContact) {
    const QString signature = QStringLiteral("\r\rDispatcher.");
    const struct {
        const char* sm;
        const char* expected;  // empty: nothing to send
    } cases[] = {
        {"Hi [N]", "Hi Ana\r\rDispatcher."},
        // TABs and LFs go, CRs stay as line breaks; the untrimmed template is filled.
        {" Line\tone\r\nline two ", " Lineone\rline two \r\rDispatcher."},
        {"   ", ""},
        {" \r\n\t\r\n ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(forContact(QString::fromUtf8(c.sm), ana(), signature),
                  QString::fromUtf8(c.expected))
            << c.sm;
    EXPECT_TRUE(isBlank(QStringLiteral(" \r\n ")));
    EXPECT_FALSE(hasContent(QStringLiteral("\t\r\n")));
    EXPECT_TRUE(hasContent(QStringLiteral(" x ")));
}

// The counter counts what a contact receives: markers filled in, not the
// brackets of the markers themselves.
TEST(TemplateCount, CountsTheTextAsFilledInForTheSample) {
    using template_count::filled;
    Contact wide = template_count::typicalContact();
    wide.name = QStringLiteral("Ștefan");  // a letter outside the plain set
    Contact longName = template_count::typicalContact();
    longName.name = QString(150, QLatin1Char('n'));
    const struct {
        const char* sm;
        Contact sample;
        const char* count;
    } cases[] = {
        // "Alexandra Popescu" is 17 characters.
        {"Hello [N]", template_count::typicalContact(), "23 / 160"},
        {"[T] [A]", template_count::typicalContact(), "40 / 160"},
        // Only the first occurrence is filled: the second goes out as typed,
        // brackets and all.
        {"[N] [N]", template_count::typicalContact(), "21 / 70"},
        {"Hello [N]", wide, "12 / 70"},
        {"Hello [N]", longName, "156 / 160"},
        {"Hello [N]!!!!!", longName, "161 / 160"},
        {"no markers", template_count::typicalContact(), "10 / 160"},
        {"[x] is no marker", template_count::typicalContact(), "16 / 70"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VerificaLungimeScurt(filled(QString::fromUtf8(c.sm), c.sample), {}, {160, 70}),
                  QLatin1String(c.count))
            << c.sm;
}

TEST(TemplateCount, TheNoteStandsBesideTheCounterOnlyWhenThereAreMarkers) {
    const QString note = QStringLiteral("(filled in)");
    EXPECT_EQ(template_count::withNote(QStringLiteral("5 / 160"), QStringLiteral("Hi [C]"), note),
              QStringLiteral("5 / 160  (filled in)"));
    EXPECT_EQ(template_count::withNote(QStringLiteral("5 / 160"), QStringLiteral("Hi [c]"), note),
              QStringLiteral("5 / 160"));
}
