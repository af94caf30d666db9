#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include "mail/IncomingAccount.h"

struct TestCa;

// A real Dovecot (IMAP and POP3 with implicit TLS) on 127.0.0.1, with one
// user and a maildir inbox, run in the foreground for a test and stopped by
// its process id. Mail is delivered by writing files into the maildir.
class DovecotServer {
public:
    ~DovecotServer() { stop(); }
    // Needs root (Dovecot drops to "nobody" for the mailbox).
    static bool canRun();
    bool start(const TestCa& ca, const QString& user, const QString& password);
    // Stopped and started again on the same ports and mailbox.
    bool restart();
    void stop();

    // An account that logs in over TLS with the IMAP or POP3 port, trusting the CA.
    IncomingAccount account(bool imap) const;
    bool deliver(const QByteArray& mail);
    // Mails in the mailbox (new and seen, not expunged).
    int mailCount() const;
    void emptyMailbox();
    QString log() const;

private:
    bool launch();
    QString path(const QString& name) const { return dir_.filePath(name); }

    QProcess process_;
    QTemporaryDir dir_;
    quint16 imaps_ = 0, pop3s_ = 0;
    QString caFile_, user_, password_;
    int delivered_ = 0;
};
