/*
 * Turns the texts of a row of filter boxes into a ContactQuery, and builds the list of category
 * suggestions. The build function passes each filled box through upperLikeDatabase, adds the
 * wildcards of its mode, and appends one condition and one parameter together, so the n-th
 * placeholder meets the n-th value.
 */
#include "contacts/ContactFilter.h"

namespace contact_filter {

QString upperLikeDatabase(const QString& text) {
    QString out = text;
    for (QChar& ch : out)
        if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ch = QChar(ch.unicode() - 'a' + 'A');
    return out;
}

ContactQuery build(const QList<FilterBox>& boxes) {
    ContactQuery q;
    QStringList conditions;
    // Boxes past the seventh are ignored, which keeps the column within C0 to C6.
    for (int c = 0; c < boxes.size() && c < 7; ++c) {
        const FilterBox& b = boxes[c];
        if (b.text.isEmpty()) continue;
        const QString value = upperLikeDatabase(b.text);
        const QString any = QStringLiteral("%");
        QString pattern;
        switch (b.mode) {
            case MatchMode::Equals:
                pattern = value;
                break;
            case MatchMode::BeginsWith:
                pattern = value + any;
                break;
            case MatchMode::Contains:
                pattern = any + value + any;
                break;
            case MatchMode::EndsWith:
                pattern = any + value;
                break;
        }
        // The column name comes from the box's position, never from input.
        conditions << QStringLiteral("UPPER(C%1) LIKE ?").arg(c);
        q.params << pattern;
    }
    // With no filled box this is an empty string, and ContactQuery::sql then leaves WHERE out.
    q.where = conditions.join(QStringLiteral(" AND "));
    q.orderBy = QStringLiteral("C0 ASC");
    return q;
}

QStringList categorySuggestions(const QStringList& inUse, const QString& categoryLabel) {
    QStringList out;
    for (const QString& c : inUse)
        if (!c.isEmpty()) out << c;
    // Padding to two digits keeps text order equal to number order: 05 sorts before 10.
    for (int n = 0; n < 100; ++n)
        out << categoryLabel + QLatin1Char(' ') +
                   QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    out.sort();
    out.removeDuplicates();
    return out;
}

}  // namespace contact_filter
