#pragma once

#include <algorithm>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// One message held in the simulated SIM: a received SMS or an SMS status report.
struct StoredMessage {
    enum class Kind { Sms, StatusReport };

    int index = 0;
    Kind kind = Kind::Sms;
    bool read = false;
    QString address;  // the originator of an SMS, the recipient of a status report
    QByteArray body;  // an SMS's text exactly as it is listed (GSM codes or UCS2 hex)
    QDateTime serviceCentreTime;
    QDateTime dischargeTime;  // status reports only
    int reference = 0;        // status reports only: the message reference of the submission
    int status = 0;           // status reports only: TP-Status of 3GPP TS 23.040
};

// The message slots of the simulated SIM ("SM" storage) and their listing in the text
// mode of 3GPP TS 27.005.
class SimStorage {
public:
    // A SIM's own storage; a modem's memory may hold more (setSlots).
    static constexpr int kSlots = 30;
    int slots() const { return slots_; }
    void setSlots(int slots) { slots_ = std::max(1, slots); }

    // Which messages a listing covers, as the <stat> values of text mode name them.
    enum class Filter { RecUnread, RecRead, StoUnsent, StoSent, All };
    static bool filterFromName(const QByteArray& name, Filter* filter);

    // Stores the message at the lowest free index, which it returns; -1 when full.
    int add(StoredMessage message);
    bool remove(int index);
    // The deletion flags of +CMGD above 0: 1 read, 2 read and sent, 3 read, sent and
    // unsent, 4 all. Only received messages are held, so 1 to 3 remove the read ones.
    void removeByFlag(int flag);
    QList<int> indexes() const;
    const QList<StoredMessage>& messages() const { return messages_; }

    // The entries of a listing, without the final result code: each header line ends
    // in CR LF and an SMS's text follows on its own line. Unread messages that are
    // listed become read, as on a real SIM.
    QByteArray list(Filter filter);

private:
    QList<StoredMessage> messages_;  // kept in index order
    int slots_ = kSlots;
};

// A service-centre time stamp as text mode writes it: "yy/MM/dd,hh:mm:ss+zz", the zone
// in quarter hours.
QByteArray simTimestamp(const QDateTime& time);

// The type of address of a number: 145 international (leading "+"), 129 otherwise.
int simTypeOfAddress(const QString& number);
