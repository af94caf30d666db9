#pragma once

#include <QList>
#include <QProcess>
#include <QTemporaryDir>

#include "mail/OutgoingMail.h"

struct TestCa;

// A real SMTP server (aiosmtpd) with implicit TLS and required login on
// 127.0.0.1, started for one test and stopped by its process id.
class SmtpTestServer {
public:
    struct Mail {
        QString from;
        QStringList to;
        QByteArray data;
    };

    ~SmtpTestServer() { stop(); }
    bool start(const TestCa& ca, const QString& user, const QString& password);
    void stop();
    quint16 port() const { return port_; }
    // An account that logs in to this server over TLS, trusting its authority.
    MailAccount account() const { return account_; }
    QList<Mail> mails() const;

private:
    QProcess process_;
    QTemporaryDir out_;
    quint16 port_ = 0;
    MailAccount account_;
};
