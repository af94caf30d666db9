#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Every setting of the program in one place: its key in the parameter store,
// its type, and the value in force while the key has never been stored.
namespace settings {

enum class Kind { Boolean, Integer, String, DateTime };

struct Key {
    QString name;
    Kind kind;
    QVariant initial;  // for "Last restart": invalid, meaning "the moment of reading"
    // For an integer with a range: the smallest and largest values accepted.
    // Equal bounds mean any whole number.
    int minimum = 0;
    int maximum = 0;

    bool hasRange() const { return minimum != maximum; }
};

const QList<Key>& allKeys();
// Nullptr for a name that is not a setting (names match without regard to case).
const Key* find(const QString& name);

// Keys whose values are secrets: stored protected, never shown or logged in clear.
inline const QString kMailPassword = QStringLiteral("MessageMail2");
// Extra certificate authority file trusted by the mail connections, besides the system's.
inline const QString kMailCaFile = QStringLiteral("Mail CA file");

}  // namespace settings
