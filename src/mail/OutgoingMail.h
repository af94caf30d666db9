#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CurrentSettings;

// The one mail account as the outgoing side needs it.
struct MailAccount {
    bool enabled = false;  // "MessageMail"
    QString user;          // also the sender address
    QString password;      // clear, in memory only
    QString host;
    QString port;
    QString displayName;
    QString domain;  // added to a sender address that has no "@"
    bool tls = false;
    QString extraCaFile;  // trusted besides the system's authorities
    int readTimeoutMs = 5000;

    static MailAccount fromSettings(const CurrentSettings& s);
    // Host, user name, password and port are all set (and mail is on).
    bool isComplete() const;
    QString senderAddress() const;
};

// Builds one plain-text UTF-8 mail, body in base64, headers encoded as
// RFC 2047 words where they need it, lines ending in CR LF.
namespace outgoing_mail {

// The addresses of a comma-separated recipient list, or an empty list when
// any part of it could break the mail's headers or the SMTP dialogue.
QStringList recipientAddresses(const QString& recipients);
QByteArray build(const MailAccount& account, const QString& recipients, const QString& subject,
                 const QString& body);

}  // namespace outgoing_mail
