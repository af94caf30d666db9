#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "contacts/Contact.h"

// How a typed text must match its column.
enum class MatchMode { Equals = 0, BeginsWith = 1, Contains = 2, EndsWith = 3 };

struct FilterBox {
    QString text;
    MatchMode mode = MatchMode::Contains;
};

namespace contact_filter {

// The contacts that match every non-empty box (box n is column Cn), ordered by
// phone; every contact when all boxes are empty. Each condition compares the
// upper-cased column with LIKE and the typed text as a parameter, so a "%" or
// "_" the operator types still matches any text or any one character, while
// quotes and SQL words are only text.
ContactQuery build(const QList<FilterBox>& boxes);

// The database upper-cases ASCII letters only; the typed text is upper-cased
// the same way so that both sides of the comparison agree.
QString upperLikeDatabase(const QString& text);

// The drop-down of the category box: every category in use and the hundred
// numbered categories (the label, a blank, 00..99), sorted, each once.
QStringList categorySuggestions(const QStringList& inUse, const QString& categoryLabel);

}  // namespace contact_filter
