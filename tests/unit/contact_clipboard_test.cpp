/*
 * Checks two things: the tab-separated lines in which contacts are copied and pasted, and the
 * database query built from the filter boxes. A pasted line goes through parseLine, which sorts it
 * into a kind and, by kind, gives a contact or the field where the line broke off. The writers
 * contactLine and headerLine are held to that reader, so a written line must read back. On the
 * filter side, build turns box positions into column conditions and keeps the typed text apart
 * from them as parameters.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "contacts/ContactClipboard.h"
#include "contacts/ContactFilter.h"

namespace cc = contact_clipboard;

namespace {

// The seven titles in column order. parseLine needs them to tell a header from a contact, and the
// first two titles are enough for that: "Telefon", "Nume" and then other text still counts as a
// header.
const QStringList kLabels{QStringLiteral("Telefon"),      QStringLiteral("Nume"),
                          QStringLiteral("Adresă"),       QStringLiteral("Informaţie 1"),
                          QStringLiteral("Informaţie 2"), QStringLiteral("Informaţie 3"),
                          QStringLiteral("Categorie")};

struct LineCase {
    QString line;
    cc::ParsedLine::Kind kind;
    // Counted from 0, so it equals the number of TABs found. "0722", "Ana" and an address hold two
    // TABs and give 2; a complete line needs six.
    int field;  // the unterminated field, for Unterminated
};

TEST(ContactClipboard, EachLineIsReadAsFieldsHeaderBlankUnterminatedOrRefused) {
    // The longest value accepted in the name and category columns; the cases that add a "y" make
    // 51 characters and are refused.
    const QString fifty(50, QLatin1Char('x'));
    // Length is judged only once the line is complete: without TABs this text is merely
    // unterminated in field 0, and with six TABs behind it the line is refused.
    const QString million(1000000, QLatin1Char('7'));
    const LineCase cases[] = {
        {QStringLiteral("0722\tAna\ta@b.ro\ti1\ti2\ti3\tVIP"), cc::ParsedLine::Fields, -1},
        {QStringLiteral("0722\t\t\t\t\t\t"), cc::ParsedLine::Fields, -1},
        {QStringLiteral("Telefon\tNume\tsomething else"), cc::ParsedLine::Header, -1},
        {QStringLiteral("   "), cc::ParsedLine::Blank, -1},
        {QStringLiteral("0722\tAna\ta@b.ro"), cc::ParsedLine::Unterminated, 2},
        {QStringLiteral("0722"), cc::ParsedLine::Unterminated, 0},
        {QStringLiteral("0722\t1\t2\t3\t4\t5"), cc::ParsedLine::Unterminated, 5},
        {QStringLiteral("0722\t") + fifty + QStringLiteral("\t\t\t\t\t"), cc::ParsedLine::Fields,
         -1},
        {QStringLiteral("0722\t") + fifty + QStringLiteral("y\t\t\t\t\t"), cc::ParsedLine::Refused,
         -1},
        {QStringLiteral("0722\t\t\t\t\t\t") + fifty + QStringLiteral("y"), cc::ParsedLine::Refused,
         -1},
        {QStringLiteral("0722\tA\x01\x02\tx\t\t\t\t"), cc::ParsedLine::Refused, -1},
        {QStringLiteral("0722\tA") + QChar::ReplacementCharacter + QStringLiteral("\t\t\t\t\t"),
         cc::ParsedLine::Refused, -1},
        {million, cc::ParsedLine::Unterminated, 0},
        {million + QStringLiteral("\t\t\t\t\t\t"), cc::ParsedLine::Refused, -1},
    };
    for (const LineCase& c : cases) {
        const cc::ParsedLine p = cc::parseLine(c.line, kLabels);
        // The label is cut to 60 characters because one case would otherwise print a million.
        EXPECT_EQ(p.kind, c.kind) << c.line.left(60).toStdString();
        if (c.kind == cc::ParsedLine::Unterminated) {
            EXPECT_EQ(p.field, c.field);
        }
    }
}

TEST(ContactClipboard, FieldsAreTrimmedAndTheSeventhIsTheRestOfTheLine) {
    // Blanks around a value go, but those inside stay, as the double space in the category shows.
    // The sixth value is empty and must not pull the category forward.
    const cc::ParsedLine p = cc::parseLine(
        QStringLiteral(" 0722 \t Ana Pop \ta@b.ro\t i1\ti2 \t\t VIP  group "), kLabels);
    ASSERT_EQ(p.kind, cc::ParsedLine::Fields);
    EXPECT_EQ(p.contact,
              (Contact{QStringLiteral("0722"), QStringLiteral("Ana Pop"), QStringLiteral("a@b.ro"),
                       QStringLiteral("i1"), QStringLiteral("i2"), QString(),
                       QStringLiteral("VIP  group"), QString()}));
    // More TABs than fields: the rest, TABs and all, is the category.
    EXPECT_EQ(cc::parseLine(QStringLiteral("1\t2\t3\t4\t5\t6\t7\t8"), kLabels).contact.category,
              QStringLiteral("7\t8"));
}

TEST(ContactClipboard, LinesWrittenReadBackAsTheSameContact) {
    // The TAB in the name and the CR LF in the information would shift fields or break the line if
    // they were written as they are.
    const Contact c{QStringLiteral("0722"),   QStringLiteral("Ana\tPop"),
                    QStringLiteral("a@b.ro"), QStringLiteral("line\r\nbreak"),
                    QStringLiteral("ţ"),      QString(),
                    QStringLiteral("VIP"),    QStringLiteral("key")};
    EXPECT_EQ(cc::headerLine(kLabels),
              QStringLiteral("Telefon\tNume\tAdresă\tInformaţie 1\tInformaţie 2\tInformaţie "
                             "3\tCategorie"));
    EXPECT_TRUE(cc::isHeader(cc::headerLine(kLabels), kLabels));
    const cc::ParsedLine back = cc::parseLine(cc::contactLine(c), kLabels);
    ASSERT_EQ(back.kind, cc::ParsedLine::Fields);
    EXPECT_EQ(back.contact.name, QStringLiteral("Ana Pop"));
    // CR and LF are replaced one for one, so the pair leaves two spaces.
    EXPECT_EQ(back.contact.info1, QStringLiteral("line  break"));
    EXPECT_EQ(back.contact.category, QStringLiteral("VIP"));
    // CR LF, LF and CR each end a line, the pair counting once, and an ending after the last line
    // adds no empty one.
    EXPECT_EQ(cc::splitLines(QStringLiteral("a\r\nb\nc\rd\r\n")),
              (QStringList{"a", "b", "c", "d"}));
    EXPECT_TRUE(cc::splitLines(QString()).isEmpty());
}

TEST(ContactFilter, EachModeWrapsTheUpperCasedTextAndEveryBoxIsAParameter) {
    // One box for each column from C0 to C6; a box left empty adds no condition.
    QList<FilterBox> boxes(7);
    EXPECT_TRUE(contact_filter::build(boxes).where.isEmpty());
    boxes[0] = {QStringLiteral("07"), MatchMode::BeginsWith};
    // The quote and the SQL words must come back in params as text, while where holds only a
    // question mark for them.
    boxes[1] = {QStringLiteral("ana'; DROP TABLE Customers; --"), MatchMode::Contains};
    boxes[2] = {QStringLiteral("@x.ro"), MatchMode::EndsWith};
    // Equals adds no percent sign of its own, and the typed "_" and "%" are passed on unchanged.
    boxes[6] = {QStringLiteral("vip_1%"), MatchMode::Equals};
    const ContactQuery q = contact_filter::build(boxes);
    EXPECT_EQ(q.where, QStringLiteral("UPPER(C0) LIKE ? AND UPPER(C1) LIKE ? AND UPPER(C2) LIKE "
                                      "? AND UPPER(C6) LIKE ?"));
    EXPECT_EQ(q.params, (QVariantList{QStringLiteral("07%"),
                                      QStringLiteral("%ANA'; DROP TABLE CUSTOMERS; --%"),
                                      QStringLiteral("%@X.RO"), QStringLiteral("VIP_1%")}));
    EXPECT_EQ(q.orderBy, QStringLiteral("C0 ASC"));
    // Only the letters the database upper-cases itself.
    EXPECT_EQ(contact_filter::upperLikeDatabase(QStringLiteral("aţz")), QStringLiteral("AţZ"));
}

TEST(ContactFilter, TheHundredNumberedCategoriesAppearOnceBesideThoseInUse) {
    const QStringList s = contact_filter::categorySuggestions(
        {QStringLiteral("Categorie 05"), QStringLiteral("Agenţi"), QString()},
        QStringLiteral("Categorie"));
    // One hundred numbered names plus "Agenţi": "Categorie 05" merges with its numbered twin and
    // the empty name is dropped.
    EXPECT_EQ(s.size(), 101);
    EXPECT_EQ(s.first(), QStringLiteral("Agenţi"));
    // Two digits padded with zero, "00" to "99", so that sorting as text keeps the numbers in
    // order.
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(s.count(QStringLiteral("Categorie %1").arg(n, 2, 10, QLatin1Char('0'))), 1) << n;
    EXPECT_TRUE(std::is_sorted(s.begin(), s.end()));
}

}  // namespace
