#pragma once

#include <QString>

class CurrentSettings;

// The mailbox side of the one mail account: where incoming mail is fetched.
struct IncomingAccount {
    QString host;  // "MessageMail3"
    QString port;  // "MessageMail5"
    QString user;
    QString password;  // clear, in memory only
    bool tls = false;
    bool imap = false;
    QString extraCaFile;  // trusted besides the system's authorities
    int readTimeoutMs = 5000;
    // Mails above this size are left on the server rather than read: a mail
    // this large would only fill the memory of a program that runs for weeks.
    qint64 maxMailBytes = qint64(64) * 1024 * 1024;

    static IncomingAccount fromSettings(const CurrentSettings& s);
    bool isComplete() const;
    // Names the mailbox among the remembered ids of handled mail, so that a
    // changed account never mistakes another mailbox's ids for its own.
    QString key() const;
};

// The poll runs when mail is on, mail is taken in some way (stored or as
// submissions) and the account is complete.
bool mailPollWanted(const CurrentSettings& s);
