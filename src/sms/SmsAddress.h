#pragma once

#include <QString>

// Where a message is addressed: a phone number a modem sends to, or a mail
// address that the mail road takes instead. The same rules hold for every road
// a message comes by and for the numbers the modems report back.
namespace sms_address {

// An e-mail address: contains "@" and "." somewhere.
bool MailValid(const QString& sx);
// A phone number: after trimming, digits, "#" and "*" only.
bool TelefonValid(const QString& sx);

// "+" becomes "00"; a leading country prefix becomes a single "0". Mail
// addresses are left as they are.
QString rewriteDestination(QString destination, const QString& countryPrefix);
// The same for a number that is known to be one (a received SMS, a report).
QString localNumber(QString number, const QString& countryPrefix);

}  // namespace sms_address
