#pragma once

#include <QString>
#include <functional>

#include "sms/MessageBody.h"

// Who sends from the operator's windows: the logged-in user's name for the
// rows, and the signature appended when "Send user name" is in force.
struct SenderIdentity {
    std::function<QString()> displayName = [] { return QString(); };
    // "Send user name" on, and not overruled by "Send all messages".
    std::function<bool()> signatureInForce = [] { return false; };

    QString signature() const {
        return message_body::Semnatura_user(displayName(), signatureInForce());
    }
};
