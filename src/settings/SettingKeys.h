#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Every setting of the program in one place: its key in the parameter store,
// its type, the value in force while the key has never been stored, and what
// a value must look like to be stored (checked by settings::refusal).
namespace settings {

enum class Kind { Boolean, Integer, String, DateTime };

// Checks beyond type and range, for values whose meaning the type does not say.
enum class Rule {
    None,
    Port,           // a string holding a TCP port, 1 to 65535
    LineSettings,   // a serial line's 17-digit settings string
    Language,       // an integer: the index of a language named in "Translate"
    PartLength,     // a string holding characters per SMS part, 1 to 1000
    ListenAddress,  // empty, or an IPv4 address or host name of this machine
    Device,         // a whole path, or a device name in /dev; either may hold "%d"
    CountryCode,    // empty, or a country calling code stored as "00" and its digits
};

struct Key {
    QString name;
    Kind kind;
    QVariant initial;  // for "Last restart": invalid, meaning "the moment of reading"
    // For an integer with a range: the smallest and largest values accepted.
    // Equal bounds mean any whole number.
    int minimum = 0;
    int maximum = 0;
    // Above 1: accepted values are multiples of it, as the options spinners
    // step. Counted from zero, so that every initial value is one of them.
    int step = 0;
    Rule rule = Rule::None;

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
