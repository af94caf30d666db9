#pragma once

#include <QString>
#include <functional>

#include "core/Task.h"
#include "modem/AtResponse.h"
#include "modem/ListingParser.h"
#include "modem/ModemEvents.h"
#include "store/MessageRow.h"
#include "store/ReceivedMarks.h"
#include "store/RowUpdate.h"

class CurrentSettings;
class EventLog;
class MessageStore;
class MessageTexts;
class ModemPort;
class ShutdownFlag;
class Translator;

// A status report read from a modem, for the delivery-report matcher.
struct StatusReport {
    QString reference;
    QString serviceCentreTime;  // "yyyy-MM-dd hh:mm:ss"
    QString dischargeTime;
    QString status;
};

// One modem's receive side: a poll lists what the modem holds and reads it
// at once, in the same turn on the modem. A received SMS is stored before it
// is deleted from the modem, so a message is never only in the program's
// memory: killed in between, the next poll finds it again, knows it is
// stored by the mark written with its row, and only deletes it. A status
// report, likewise, leaves the modem only once its row is settled or no row
// is waiting for it. Modem 1 and modem 2 are two instances.
class ReceiveLoop {
public:
    struct Twin {
        int number = 1;
        QString enableKey;      // "Modem GSM1"
        QString openFailureId;  // event text when the port cannot be opened
        int listingMs;          // silence that ends a listing cut short
        static Twin modem(int number);
    };
    struct Links {
        ModemPort& modem;
        MessageStore& store;
        const CurrentSettings& settings;
        const MessageTexts& texts;
        const Translator& translator;
        EventLog& events;
        const ShutdownFlag& closing;
    };

    static constexpr int kEchoOffTries = 5;
    static constexpr int kDeleteTries = 5;

    ReceiveLoop(const Twin& twin, const Links& links);
    ~ReceiveLoop();
    ReceiveLoop(const ReceiveLoop&) = delete;
    ReceiveLoop& operator=(const ReceiveLoop&) = delete;

    // The country prefix ("0040"): numbers that begin with it are stored
    // with a single "0" instead.
    std::function<QString()> countryPrefix = [] { return QString(); };
    // A received SMS was stored (for the notice, the file and the mail copy).
    std::function<void(const MessageRow& row, int index)> stored = [](const MessageRow&, int) {};
    // A status report was read (for the delivery-report matcher). Unless its
    // row could not be written, it is then deleted from the modem.
    std::function<RowUpdate(const StatusReport&)> reported = [](const StatusReport&) {
        return RowUpdate::NotFound;
    };
    // How long a command's answer is awaited (tests shorten it).
    int commandMs = 5000;

    // One poll of this modem, unless it is busy or switched off; it ends on
    // its own.
    void poll();
    bool working() const { return task_.running(); }
    const Twin& twin() const { return twin_; }

private:
    Task<bool> run();
    Task<bool> setUp();
    // Coroutines take their arguments by value: they outlive the caller's expression.
    Task<AtReply::End> setting(QByteArray command);
    WhenCalledBack<AtReply> list();
    Task<bool> remove(int index);
    // Stores a received SMS, or finds it stored already. False when it could
    // not be stored.
    bool store(const ListingEntry& entry);
    ReceivedMarks::Mark markOf(const ListingEntry& entry) const;
    void release();

    Twin twin_;
    Links l_;
    ModemEvents events_;
    ReceivedMarks marks_;
    Task<bool> task_;
    bool holdsTurn_ = false;
};

// The text of a received SMS from its listing lines: UCS2 hexadecimal or GSM
// default-alphabet codes, lines joined with CR, TABs dropped.
QString receivedText(const QStringList& lines);
// The address between the first "<" and the ">" after it, if any.
QString destinationIn(const QString& text);
