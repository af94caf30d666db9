#pragma once

#include <QList>
#include <QString>

class MessageStore;
struct MessageRow;

// Received messages that are stored but may still be in their modem. A row
// and its mark are committed together, and the mark goes once the modem has
// deleted the message; so when a stop falls in between, the next listing
// tells the message already stored from a new one that merely reads the same.
// A mark holds the message as the modem listed it (slot, sender, time stamp,
// body), not as it was stored, so that a change of settings in between does
// not make it a stranger.
class ReceivedMarks {
public:
    struct Mark {
        int modem = 0;
        int slot = -1;  // the modem's storage index
        QString sender;
        QString stamp;
        QString body;
    };

    explicit ReceivedMarks(MessageStore& store);

    // Posts the new row and marks its message in one commit; a mark left on
    // the same slot by an earlier message goes. False when nothing was written.
    bool storeMarked(MessageRow& row, const Mark& mark);
    // Whether this very message, in this slot, was stored by us before.
    bool isMarked(const Mark& mark) const;
    // The modem has deleted the message in this slot.
    bool unmark(int modem, int slot);
    // After a complete listing: the modem no longer holds anything in the
    // slots it did not list, so their marks could only ever mistake a new
    // message for an old one.
    bool keepOnly(int modem, const QList<int>& listedSlots);

private:
    MessageStore& store_;
};
