#include "sms/SmsAddress.h"

namespace sms_address {

bool MailValid(const QString& sx) {
    return sx.contains(QLatin1Char('@')) && sx.contains(QLatin1Char('.'));
}

bool TelefonValid(const QString& sx) {
    // The whole value is examined: a long one checked only in part would let
    // whatever follows its first characters through as a phone number.
    const QString examined = sx.trimmed();
    if (examined.isEmpty()) return false;
    for (QChar c : examined)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('#') &&
            c != QLatin1Char('*'))
            return false;
    return true;
}

QString localNumber(QString number, const QString& countryPrefix) {
    if (number.startsWith(QLatin1Char('+'))) number.replace(0, 1, QStringLiteral("00"));
    if (!countryPrefix.isEmpty() && number.startsWith(countryPrefix))
        number.replace(0, countryPrefix.size(), QStringLiteral("0"));
    return number;
}

QString rewriteDestination(QString destination, const QString& countryPrefix) {
    if (MailValid(destination)) return destination;
    return localNumber(std::move(destination), countryPrefix);
}

}  // namespace sms_address
