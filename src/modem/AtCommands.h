#pragma once

#include <QByteArray>
#include <QString>

// Command lines whose arguments come from outside (a row's destination).
// Nothing but checked characters is ever written into them: a quote, a
// Ctrl-Z or a line break in an argument would let the rest of it reach the
// modem as a command of its own.
namespace at_command {

// Addresses of 3GPP TS 23.040 hold at most 20 digits.
constexpr qsizetype kMaxDestination = 20;

enum class Destination { Valid, NotAPhoneNumber, TooLong };

// A destination the modem can take: after trimming, only digits, "#" and
// "*", and no more of them than an address holds.
Destination checkDestination(const QString& destination);

// AT+CMGS="<destination>" CR for a destination that checkDestination calls
// valid (written trimmed); empty for any other.
QByteArray submit(const QString& destination);

}  // namespace at_command
