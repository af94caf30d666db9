#pragma once

#include <QString>

// Whether a destination can take a message at all, for every road a message
// comes by: a row that cannot be sent fails at once with a note that says why,
// and the send dialog says the same to its operator.
namespace destination_check {

// The identifier of the text that says what is wrong with the destination;
// empty for a phone number a modem can take or an address mail can be sent to.
QString fault(const QString& destination);

// A refused destination as its failed row keeps it: control characters made
// visible, and no longer than the column is wide.
QString shown(const QString& destination);

}  // namespace destination_check
