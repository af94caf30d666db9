#pragma once

#include <QObject>
#include <QSet>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "core/Task.h"
#include "mail/IncomingAccount.h"

class HandledMail;
struct MailText;

// One poll of the incoming mailbox: connect and log in, list, then for each
// mail in server order fetch it, have it taken, and delete it. Mails taken
// in an earlier poll whose deletion did not happen are deleted without being
// taken again. Every transfer runs on a worker thread; between transfers the
// poll runs on this thread, so the window never waits for the server.
class MailPoll : public QObject {
    Q_OBJECT
public:
    explicit MailPoll(HandledMail& handled, QObject* parent = nullptr);
    ~MailPoll() override;

    // Decides about one mail and records its id with what became of it;
    // false when nothing could be written (the mail stays on the server).
    std::function<bool(const QString& account, const QString& id, const MailText& mail)> take;
    // An event line by the identifier of its text.
    std::function<void(const QString& textId)> event = [](const QString&) {};

    // ended is called on this thread when the poll is over, however it ended.
    void start(const IncomingAccount& account, std::function<void()> ended);
    bool running() const { return task_.running(); }
    // Cuts a transfer under way short, waits for it to end and forgets the
    // poll; ended is not called.
    void abandon();

private:
    Task<bool> run(IncomingAccount account);
    template <typename T>
    WhenCalledBack<T> offThread(std::function<T()> work);

    HandledMail& handled_;
    QThread* worker_ = nullptr;
    Task<bool> task_;
    std::function<void()> ended_;
    std::shared_ptr<std::atomic<bool>> cancelled_;
    // Mails too large to read, by account and id: told once and not read
    // again at every poll while they wait on the server for the operator.
    QSet<QString> tooLarge_;
};
