#pragma once

#include <QString>
#include <QStringList>

// The interface texts as the store sees them. The texts keep their table in
// the database and so sit above the store, yet the store writes state names
// into rows and archiving reports in the user's language: it asks through
// these, and the interface texts answer.
class TextSource {
public:
    virtual ~TextSource() = default;
    // The text of an identifier in the language in use; empty when there is none.
    virtual QString text(const QString& id) const = 0;
};

// Joins the pieces of a line in the reading order of the language in use.
class ReadingOrder {
public:
    virtual ~ReadingOrder() = default;
    virtual QString GetWriting(const QStringList& pieces) const = 0;
};
