#pragma once

#include <QObject>
#include <functional>

#include "contacts/ContactQueue.h"
#include "contacts/GroupSend.h"

class ContactStore;

// Sends texts to contacts: the commands of the contacts window, the group
// send of the send dialog and scheduled jobs all queue their rows here.
class ContactSender : public QObject {
    Q_OBJECT
public:
    ContactSender(ContactStore& contacts, MessageStore& store, const MessageTexts& texts,
                  const Translator& translator, EventLog& events, QObject* parent = nullptr);

    // Part lengths in force (the options may change them).
    SmsLimits limits;
    // Called after a send that queued rows, so that the send loops pick them up soon.
    std::function<void()> wakeSendLoops = [] {};

    // A send ready to start: connect to its signals, then start() it (the
    // first batch is queued before start returns). It is deleted after its end.
    GroupSend* prepare(SendPlan plan, std::function<bool()> keepGoing);

    // A scheduled job: the text to every contact of the destination's group,
    // filled in for each, with every part it needs and no signature. A
    // destination that is no group but a phone number or an e-mail address
    // gets the text itself. The number of members the send goes to.
    int Trimitemesaje(const QString& destination, const QString& text, bool mail, bool sms,
                      const QString& smsUser, const QString& mailUser);

    // Sends not finished yet.
    int running() const { return running_; }

Q_SIGNALS:
    // A send ended (its rows are committed); the grid may show them now.
    void sendFinished(const GroupSend::Result& result);

private:
    void ended(const GroupSend& send, const GroupSend::Result& r);

    ContactStore& contacts_;
    MessageStore& store_;
    const MessageTexts& texts_;
    const Translator& translator_;
    EventLog& events_;
    ContactQueue queue_;
    int running_ = 0;
};
