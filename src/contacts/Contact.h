#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

// One row of "Customers": an address-book entry. The category is the group
// mechanism: a group is every contact with the same category, ignoring case.
struct Contact {
    QString phone;     // C0, unique
    QString name;      // C1
    QString address;   // C2, e-mail address
    QString info1;     // C3
    QString info2;     // C4
    QString info3;     // C5
    QString category;  // C6
    QString cnp;       // row key

    // The seven columns C0..C6, in column order.
    QStringList fields() const { return {phone, name, address, info1, info2, info3, category}; }
    // The field of column Cn (0..6), or null for any other column.
    QString* field(int column) {
        switch (column) {
            case 0:
                return &phone;
            case 1:
                return &name;
            case 2:
                return &address;
            case 3:
                return &info1;
            case 4:
                return &info2;
            case 5:
                return &info3;
            case 6:
                return &category;
            default:
                return nullptr;
        }
    }

    bool operator==(const Contact&) const = default;
};

// Which contacts a list shows and in which order: a WHERE text with positional
// '?' parameters (values never pasted in) and an ORDER BY text made by the
// program itself from column names.
struct ContactQuery {
    QString where;  // without "WHERE"; empty for every contact
    QVariantList params;
    QString orderBy = QStringLiteral("C0 ASC");

    static ContactQuery all() { return {}; }
    // The members of a group: every contact whose category, upper-cased,
    // equals the group name upper-cased, ordered by phone.
    static ContactQuery group(const QString& name);
    QString sql(const QString& columns) const;
};
