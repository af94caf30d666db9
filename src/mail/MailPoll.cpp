/*
 * Runs a mailbox poll as a coroutine that hands each blocking mailbox call to a fresh worker
 * thread and resumes on this object's thread when that thread ends. start keeps the task, run
 * walks through listing, taking, deleting and closing, and abandon tears a poll down halfway. Each
 * step is awaited before the next begins, so the client and the data shared with the worker are
 * used by one thread at a time.
 */
#include "mail/MailPoll.h"

#include <optional>

#include "mail/HandledMail.h"
#include "mail/MailText.h"
#include "mail/MailboxClient.h"

MailPoll::MailPoll(HandledMail& handled, QObject* parent) : QObject(parent), handled_(handled) {}

MailPoll::~MailPoll() {
    abandon();
}

template <typename T>
WhenCalledBack<T> MailPoll::offThread(std::function<T()> work) {
    return WhenCalledBack<T>([this, work](std::function<void(T)> done) {
        auto result = std::make_shared<std::optional<T>>();
        worker_ = QThread::create([result, work] { *result = work(); });
        // Runs here once the transfer has ended.
        connect(worker_, &QThread::finished, this, [this, result, done] {
            worker_->deleteLater();
            // Cleared before done is called: done resumes the coroutine, which may store its next
            // worker here at once.
            worker_ = nullptr;
            done(std::move(**result));
        });
        worker_->start();
    });
}

void MailPoll::start(const IncomingAccount& account, std::function<void()> ended) {
    // A second start during a poll is dropped together with its ended callback.
    if (running()) return;
    ended_ = std::move(ended);
    task_ = run(account);
    task_.start([this] {
        // Told from the event loop: the owner may start the next poll at once.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (ended_) ended_();
            },
            Qt::QueuedConnection);
    });
}

// The flag comes first so that the transfer stops early and the wait is short. The signal is
// disconnected before waiting, so a worker that ends meanwhile does not resume a task about to be
// dropped. Clearing ended_ leaves a call still queued by start with nothing to run.
void MailPoll::abandon() {
    if (cancelled_) cancelled_->store(true);
    if (worker_ != nullptr) {
        QObject::disconnect(worker_, &QThread::finished, this, nullptr);
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    ended_ = nullptr;
    task_.reset();
}

Task<bool> MailPoll::run(IncomingAccount account) {
    using Failure = MailboxClient::Failure;
    auto client = std::make_shared<MailboxClient>(account);
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    client->cancelWhen(cancelled_);
    auto mails = std::make_shared<QList<MailboxClient::Entry>>();
    const QString key = account.key();

    // offThread deduces its result type from a std::function, which a bare lambda would not allow.
    std::function<bool()> open = [client, mails] { return client->open(*mails); };
    if (!co_await offThread(open)) {
        event(client->failure() == Failure::Connect ? QStringLiteral("ID0199")
                                                    : QStringLiteral("ID0200"));
        co_return false;
    }
    // Reached only after a full listing: the empty set of a failed one would make keepOnly forget
    // every id of the account.
    QSet<QString> listed;
    for (const MailboxClient::Entry& e : *mails) listed.insert(e.id);
    // Ids of mails the server no longer has are not needed any more.
    handled_.keepOnly(key, listed);
    const QSet<QString> taken = handled_.ids(key);

    bool ok = true;
    for (const MailboxClient::Entry& entry : *mails) {
        if (tooLarge_.contains(key + QLatin1Char('\n') + entry.id)) continue;
        // An id taken earlier skips the fetch and goes straight to the deletion that is still
        // owed.
        if (!taken.contains(entry.id)) {
            // A large mail is parsed and its text converted on the worker too.
            auto mail = std::make_shared<MailText>();
            std::function<bool()> fetch = [client, mail, entry] {
                QByteArray raw;
                if (!client->fetch(entry, raw)) return false;
                *mail = MailText::parse(raw);
                return true;
            };
            const bool fetched = co_await offThread(fetch);
            if (!fetched && client->failure() == Failure::TooLarge) {
                // Left on the server for the operator; the others go on.
                tooLarge_.insert(key + QLatin1Char('\n') + entry.id);
                event(QStringLiteral("ID0650"));
                continue;
            }
            if (!fetched) {
                event(QStringLiteral("ID0200"));
                ok = false;
                break;
            }
            // Taking comes before removing, so a mail that could not be recorded stays on the
            // server.
            if (!take || !take(key, entry.id, *mail)) {
                event(QStringLiteral("ID0201"));
                ok = false;
                break;
            }
        }
        std::function<bool()> remove = [client, entry] { return client->remove(entry); };
        if (!co_await offThread(remove)) {
            event(QStringLiteral("ID0200"));
            ok = false;
            break;
        }
    }
    // After a break, IMAP mails already marked are not expunged; the next poll finds their ids
    // recorded and only marks them again.
    if (ok) {
        std::function<bool()> finish = [client] { return client->finish(); };
        if (!co_await offThread(finish)) {
            event(QStringLiteral("ID0200"));
            ok = false;
        }
    }
    // Closing sends the POP3 QUIT, which can wait on the server too.
    std::function<bool()> close = [client] {
        client->close();
        return true;
    };
    co_await offThread(close);
    co_return ok;
}
