/*
 * Turns a message row into the forms it is shown and sent in: date and time texts, the
 * fourteen-field list for remote clients, the reduced list for a delivery report, and the text
 * identifier of a state. The report list is made from the full one, so both share the same
 * positions.
 */
#include "store/MessageRow.h"

#include <array>

QString FaraReturn(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        if (ch == QLatin1Char('\r'))
            out += QLatin1Char('|');
        else if (ch != QLatin1Char('\n') && ch != QLatin1Char('\t'))
            out += ch;
    }
    return out;
}

void MessageRow::stamp(const QDateTime& at) {
    c1 = at.toString(QStringLiteral("yyyy-MM-dd"));
    c2 = at.toString(QStringLiteral("hh:mm:ss"));
}

QStringList MessageRow::remoteFields() const {
    return {c1,
            c2,
            c3,
            c4,
            c5,
            c6,
            c7,
            QString::number(c7n),
            FaraReturn(c8),
            QString::number(c9),
            c10,
            c11,
            QString::number(c12),
            cnp};
}

QStringList MessageRow::reportFields() const {
    // Fields are blanked, not removed, so positions hold. C7n takes the eighth place and shifts
    // the rest: position 9 is C8, position 11 is C10.
    QStringList fields = remoteFields();
    // [1] [2] [5] [7] [8] [11] [12] stay, counted from one.
    for (const int kept : {3, 4, 6, 9, 10, 13, 14}) fields[kept - 1].clear();
    return fields;
}

QString state::textId(int c7n) {
    // Indexed by state number, so the order must follow the enum: 2 gives ID0057, 12 gives ID0397.
    static const std::array<const char*, 14> ids{"ID0060", "ID0061", "ID0057", "ID0056", "ID0059",
                                                 "ID0058", "ID0340", "ID0341", "ID0393", "ID0395",
                                                 "ID0392", "ID0396", "ID0397", "ID0394"};
    if (c7n < 0 || c7n >= int(ids.size())) return {};
    return QString::fromLatin1(ids[size_t(c7n)]);
}
