#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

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

}  // namespace settings
