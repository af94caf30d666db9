#pragma once

#include <QString>
#include <functional>

#include "core/Task.h"
#include "mail/OutgoingMail.h"

class QThread;

// One SMTP connection of the program (Mailw for forwarded SMS, Mailw1 and
// Mailw2 for the two send loops), so that no two users share one. A transfer
// runs on a worker thread: the window thread never waits for a mail server.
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
    ~SmtpConnection();
    SmtpConnection(const SmtpConnection&) = delete;
    SmtpConnection& operator=(const SmtpConnection&) = delete;
    const QString& name() const { return name_; }

    void configure(const MailAccount& account) { account_ = account; }
    const MailAccount& account() const { return account_; }

    // Connects, logs in, sends one mail and disconnects. Nothing is sent and no
    // connection is made when the account is incomplete or a recipient is unsafe.
    // Waits for the result in a local event loop: for terminal commands and tests.
    Result send(const QString& recipients, const QString& subject, const QString& body);
    // The same without waiting: done is called on this thread when the transfer
    // has ended. One transfer at a time.
    void sendInBackground(const QString& recipients, const QString& subject, const QString& body,
                          std::function<void(Result)> done);
    // For a coroutine: Result r = co_await mail.sending(...).
    WhenCalledBack<Result> sending(QString recipients, QString subject, QString body) {
        return WhenCalledBack<Result>(
            [this, recipients, subject, body](std::function<void(Result)> done) {
                sendInBackground(recipients, subject, body, std::move(done));
            });
    }
    // Forgets a transfer under way: it runs to its end, but nobody hears of it.
    void abandon();

private:
    QString name_;
    MailAccount account_;
    QThread* worker_ = nullptr;
};
