#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>

#include "mail/IncomingAccount.h"

typedef void CURL;

// One session with the incoming mailbox over POP3 or IMAP (libcurl, one easy
// handle that keeps its connection between requests). Every call blocks until
// the server has answered or the read time-out has passed: the session is
// driven from a worker thread, one call at a time.
class MailboxClient {
public:
    // A mail on the server: its lasting id (POP3 UIDL; IMAP UIDVALIDITY and
    // UID) and what a request names it by (POP3 number; IMAP UID).
    struct Entry {
        QString id;
        qint64 ref = 0;
    };
    enum class Failure {
        None,
        Connect,   // unreachable, TLS refused or untrusted, login refused
        Transfer,  // the session broke while listing, reading or deleting
        TooLarge,  // the mail is larger than is read into memory
    };
    explicit MailboxClient(IncomingAccount account);
    ~MailboxClient();  // ends the session (POP3 deletions take effect here)
    MailboxClient(const MailboxClient&) = delete;
    MailboxClient& operator=(const MailboxClient&) = delete;

    // Connects, logs in and lists the mailbox in server order.
    bool open(QList<Entry>& mails);
    bool fetch(const Entry& mail, QByteArray& raw);
    // Marks one mail deleted; the deletion is final at finish().
    bool remove(const Entry& mail);
    // IMAP: expunges what was marked. POP3: nothing to do before the session ends.
    bool finish();
    // Closes the connection; POP3 deletions take effect now.
    void close();

    // Set from another thread, it ends the transfer under way at its next
    // progress beat, so a closing program does not wait for a slow server.
    void cancelWhen(std::shared_ptr<const std::atomic<bool>> cancelled) {
        cancelled_ = std::move(cancelled);
    }

    Failure failure() const { return failure_; }
    // For the event's detail; never holds the password.
    const QString& error() const { return error_; }

private:
    bool loginFailed();
    bool perform(const QByteArray& url, const char* custom, bool noBody, QByteArray* out);
    QByteArray url(const QString& path) const;

    IncomingAccount account_;
    CURL* curl_ = nullptr;
    std::shared_ptr<const std::atomic<bool>> cancelled_;
    Failure failure_ = Failure::None;
    QString error_;
};
