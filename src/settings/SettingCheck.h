#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "settings/SettingKeys.h"

// Whether a value may be stored under a key: its range and step, the form of
// the strings that hold ports, serial line settings and part lengths, and
// whether a listening address or a device can work on this machine. The
// settings command checks with it before it stores anything; so can a window.
namespace settings {

// What a check needs to know besides the key table.
struct CheckContext {
    QStringList languages;  // the names of row "ID0000" of "Translate", by index
};

// Why value (of the key's type) may not be stored under key, in words for the
// user; empty when it may.
QString refusal(const Key& key, const QVariant& value, const CheckContext& context = {});

// The form an accepted value is kept in, where several spellings mean the same
// ("Country code": 40, +40 and 0040 are all kept as 0040); otherwise the value.
QVariant storedForm(const Key& key, const QVariant& value);

// A country calling code written as 40, +40 or 0040, in the form that numbers
// are compared with once their "+" is written "00": "0040". Empty for no
// prefix; nothing for text that is not a calling code of 1 to 3 digits.
std::optional<QString> countryPrefixForm(const QString& typed);

}  // namespace settings
