/*
 * Keeps the stored messages in one list sorted by slot index and formats them for a text-mode
 * listing. add() finds free slots from that order, so nothing may insert out of order or change an
 * index afterwards. Removing a message leaves a gap and does not renumber the rest. Listing is not
 * a pure read: it marks what it lists as read, and that in turn decides what later filters and
 * removeByFlag() cover.
 */
#include "SimStorage.h"

#include <algorithm>

namespace {

QByteArray quoted(const QByteArray& value) {
    return '"' + value + '"';
}

QByteArray statName(const StoredMessage& m) {
    return m.read ? QByteArrayLiteral("REC READ") : QByteArrayLiteral("REC UNREAD");
}

bool covers(SimStorage::Filter filter, const StoredMessage& m) {
    switch (filter) {
        case SimStorage::Filter::All:
            return true;
        case SimStorage::Filter::RecUnread:
            return !m.read;
        case SimStorage::Filter::RecRead:
            return m.read;
        case SimStorage::Filter::StoUnsent:
        case SimStorage::Filter::StoSent:
            return false;  // the simulator keeps no messages written to the SIM
    }
    return false;
}

// +CMGL: <index>,<stat>,<oa>,[<alpha>],[<scts>]
QByteArray smsHeader(const StoredMessage& m) {
    return "+CMGL: " + QByteArray::number(m.index) + ',' + quoted(statName(m)) + ',' +
           quoted(m.address.toLatin1()) + ",," + quoted(simTimestamp(m.serviceCentreTime));
}

// +CMGL: <index>,<stat>,<fo>,<mr>,[<ra>],[<tora>],<scts>,<dt>,<st>. First octet 6 is an
// SMS-STATUS-REPORT with no more messages waiting.
QByteArray reportHeader(const StoredMessage& m) {
    return "+CMGL: " + QByteArray::number(m.index) + ',' + quoted(statName(m)) + ",6," +
           QByteArray::number(m.reference) + ',' + quoted(m.address.toLatin1()) + ',' +
           QByteArray::number(simTypeOfAddress(m.address)) + ',' +
           quoted(simTimestamp(m.serviceCentreTime)) + ',' + quoted(simTimestamp(m.dischargeTime)) +
           ',' + QByteArray::number(m.status);
}

}  // namespace

// The match is exact, including case, and expects the name without quotes. *filter is left as it
// was when the name is unknown.
bool SimStorage::filterFromName(const QByteArray& name, Filter* filter) {
    static const struct {
        const char* name;
        Filter filter;
    } kNames[] = {{"REC UNREAD", Filter::RecUnread},
                  {"REC READ", Filter::RecRead},
                  {"STO UNSENT", Filter::StoUnsent},
                  {"STO SENT", Filter::StoSent},
                  {"ALL", Filter::All}};
    for (const auto& n : kNames) {
        if (name == n.name) {
            *filter = n.filter;
            return true;
        }
    }
    return false;
}

// The list is sorted, so the first index that differs from the running count marks the lowest gap.
// With slots 1, 2 and 4 taken, the count stops at 3, and the message is inserted before slot 4.
// Without a gap it ends one past the last message.
int SimStorage::add(StoredMessage message) {
    int index = 1;
    for (const StoredMessage& m : messages_) {
        if (m.index != index) break;
        ++index;
    }
    // Lowering the slot count drops nothing already stored; it only limits which indexes new
    // messages can get.
    if (index > slots_) return -1;
    message.index = index;
    const auto at = std::find_if(messages_.begin(), messages_.end(),
                                 [index](const StoredMessage& m) { return m.index > index; });
    messages_.insert(at, message);
    return index;
}

bool SimStorage::remove(int index) {
    return messages_.removeIf([index](const StoredMessage& m) { return m.index == index; }) > 0;
}

void SimStorage::removeByFlag(int flag) {
    // Flags above 4 act like 4, and 0 or less removes nothing.
    if (flag >= 4) {
        messages_.clear();
        return;
    }
    if (flag >= 1) messages_.removeIf([](const StoredMessage& m) { return m.read; });
}

QList<int> SimStorage::indexes() const {
    QList<int> result;
    for (const StoredMessage& m : messages_) result.append(m.index);
    return result;
}

QByteArray SimStorage::list(Filter filter) {
    QByteArray out;
    for (StoredMessage& m : messages_) {
        if (!covers(filter, m)) continue;
        if (m.kind == StoredMessage::Kind::Sms) {
            out += smsHeader(m) + "\r\n" + m.body + "\r\n";
        } else {
            out += reportHeader(m) + "\r\n";
        }
        // Set after the header is built, so a message shows as "REC UNREAD" in the listing that
        // first returns it and as "REC READ" from then on.
        m.read = true;
    }
    return out;
}

QByteArray simTimestamp(const QDateTime& time) {
    // Offsets are in seconds and a quarter hour is 900 of them: +02:00 is 7200, giving "+08", and
    // -03:30 is -12600, giving "-14". The sign is written separately so that the padding to two
    // digits applies to the number alone.
    const int quarters = time.offsetFromUtc() / 900;
    const QByteArray zone = QByteArray::number(std::abs(quarters)).rightJustified(2, '0');
    return time.toString(QStringLiteral("yy/MM/dd,hh:mm:ss")).toLatin1() +
           (quarters < 0 ? '-' : '+') + zone;
}

int simTypeOfAddress(const QString& number) {
    return number.startsWith(u'+') ? 145 : 129;
}
