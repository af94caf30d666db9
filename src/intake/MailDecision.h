#pragma once

#include <QString>

#include "sms/SmsText.h"

class CurrentSettings;

// What becomes of one mail's text: pure rules, so that every case can be
// tried without a mail server.
namespace mail_decision {

struct Mode {
    bool unconditional = false;   // "Send all messages"
    QString destination;          // "Send to number", perhaps with "|" and a length
    QString acceptedSenders;      // "MessageMail7": "*" or a list holding the addresses
    bool submissions = true;      // "MessageMail13"
    bool storeOthers = false;     // "MessageMail12"
    bool authentication = false;  // "Authentification"
    SmsLimits limits;
    static Mode fromSettings(const CurrentSettings& s, const SmsLimits& limits);
};

enum class Kind { Submission, Stored, Dropped };
struct Decision {
    Kind kind = Kind::Dropped;
    QString text;  // the submission for the e-mail buffer, or the stored row's text
};

bool senderAccepted(const QString& acceptedSenders, const QString& sender);
// The text as the fixed destination's length suffix cuts it, wrapped into a
// submission to the destination's number.
QString unconditionalSubmission(const QString& destination, const QString& text,
                                const SmsLimits& limits);
Decision decide(const Mode& mode, const QString& sender, const QString& text);

}  // namespace mail_decision
