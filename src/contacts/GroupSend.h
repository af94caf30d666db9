#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSqlDatabase>
#include <functional>
#include <optional>

#include "contacts/Contact.h"
#include "sms/SmsText.h"

class ContactQueue;
class ContactStore;

// What one send to contacts does: to whom, which text each one gets, and how.
struct SendPlan {
    // Who gets the text: the contacts listed, or, for a long list, the
    // contacts with these keys, read a slice at a time from the store while
    // the send goes on (a contact deleted meanwhile is passed over).
    QList<Contact> members;
    QStringList memberKeys;
    const ContactStore* store = nullptr;
    // The text a member receives; empty sends that member nothing.
    std::function<QString(const Contact&)> compose;
    bool mail = false;  // an e-mail row when the address passes the check
    bool sms = true;    // SMS rows when the phone passes the check
    // The "Trimite SMS" button sends to the current contact's phone unchecked;
    // the send engine then fails a phone it cannot use.
    bool checkPhone = true;
    bool tenPartStop = true;  // scheduled jobs send every part a text needs
    QString smsUser;          // C6 of the SMS rows
    QString mailUser;         // C6 of the e-mail rows
    SmsLimits limits;
};

// A send to many contacts that keeps the window alive: members are queued in
// short batches, each batch one transaction, and the event loop runs between
// batches. A stop (keepGoing turning false) takes effect after the member
// being queued. A member's rows are written together or not at all, so a
// kill leaves whole members; members are walked in the plan's order, so the
// rows show how far a stopped send got.
class GroupSend : public QObject {
    Q_OBJECT
public:
    struct Result {
        int rows = 0;          // rows queued
        int membersDone = 0;   // members walked (queued or skipped)
        bool stopped = false;  // keepGoing turned false before the end
        bool failed = false;   // a row could not be written: the send ended there
    };

    // Work per batch before the event loop gets its turn again.
    static constexpr int kBatchMs = 8;

    GroupSend(ContactQueue& queue, QSqlDatabase db, SendPlan plan, std::function<bool()> keepGoing,
              QObject* parent = nullptr);

    // Queues the first batch at once (a single member is queued before this
    // returns) and the next ones from the event loop.
    void start();
    int total() const { return int(plan_.store ? plan_.memberKeys.size() : plan_.members.size()); }
    const Result& result() const { return result_; }
    bool finishedAlready() const { return done_; }

Q_SIGNALS:
    void progress(int membersDone, int total);
    void finished(const GroupSend::Result& result);

private:
    void step();
    // Queues one member inside the batch's transaction; false when a row of it
    // was refused (its rows are taken back).
    bool queueMember(const Contact& c);
    void finish();
    // The member at this place of the plan; null for one deleted meanwhile.
    const Contact* member(int index);

    ContactQueue& queue_;
    QSqlDatabase db_;
    SendPlan plan_;
    std::function<bool()> keepGoing_;
    Result result_;
    bool done_ = false;
    // Members read from the store: the slice starting at sliceStart_.
    static constexpr int kSlice = 250;
    QList<std::optional<Contact>> slice_;
    int sliceStart_ = 0;
};
