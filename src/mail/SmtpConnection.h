#pragma once

#include <QString>

#include "mail/OutgoingMail.h"

// One SMTP connection of the program (Mailw for forwarded SMS, Mailw1 and
// Mailw2 for the two send loops), so that no two users share one. A transfer
// runs on a worker thread while the window thread waits in an event loop:
// timers and sockets go on during a send.
class SmtpConnection {
public:
    struct Result {
        bool ok = false;
        QString error;  // for the caller's event line; never contains the password
        // The server was reached and the login accepted: a failure happened while
        // sending, not while connecting.
        bool connected = false;
    };

    explicit SmtpConnection(QString name) : name_(std::move(name)) {}
    const QString& name() const { return name_; }

    void configure(const MailAccount& account) { account_ = account; }
    const MailAccount& account() const { return account_; }

    // Connects, logs in, sends one mail and disconnects. Nothing is sent and no
    // connection is made when the account is incomplete or a recipient is unsafe.
    Result send(const QString& recipients, const QString& subject, const QString& body);

private:
    QString name_;
    MailAccount account_;
};
