/*
 * Destinations pass the check before the submission command is built around them.
 */
#include "modem/AtCommands.h"

#include "sms/SmsAddress.h"

namespace at_command {

Destination checkDestination(const QString& destination) {
    if (!sms_address::TelefonValid(destination)) return Destination::NotAPhoneNumber;
    // Measured trimmed, as submit writes it, so outer blanks don't count towards the limit.
    if (destination.trimmed().size() > kMaxDestination) return Destination::TooLong;
    return Destination::Valid;
}

QByteArray submit(const QString& destination) {
    if (checkDestination(destination) != Destination::Valid) return {};
    return "AT+CMGS=\"" + destination.trimmed().toLatin1() + "\"\r";
}

}  // namespace at_command
