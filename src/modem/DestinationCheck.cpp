#include "modem/DestinationCheck.h"

#include "mail/OutgoingMail.h"
#include "modem/AtCommands.h"
#include "sms/SmsAddress.h"

namespace destination_check {
namespace {

constexpr qsizetype kShownWidth = 50;  // C3

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

}  // namespace

QString fault(const QString& destination) {
    // A quote would end the modem's argument early, a control character a
    // line of the remote clients' protocol or a mail header.
    for (QChar c : destination)
        if (isControl(c) || c == QLatin1Char('"')) return QStringLiteral("ID0601");
    if (sms_address::MailValid(destination))
        return outgoing_mail::recipientAddresses(destination).isEmpty() ? QStringLiteral("ID0602")
                                                                        : QString();
    switch (at_command::checkDestination(destination)) {
        case at_command::Destination::Valid:
            return {};
        case at_command::Destination::TooLong:
            return QStringLiteral("ID0503");
        case at_command::Destination::NotAPhoneNumber:
            break;
    }
    return QStringLiteral("ID0600");
}

QString shown(const QString& destination) {
    QString out = destination.left(kShownWidth);
    for (QChar& c : out)
        if (isControl(c)) c = QChar(QChar::ReplacementCharacter);
    return out;
}

}  // namespace destination_check
