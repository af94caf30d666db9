#include "modem/ReceiveLoop.h"

#include "contacts/ContactStore.h"
#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "modem/ModemPort.h"
#include "settings/CurrentSettings.h"
#include "sms/SmsAddress.h"
#include "sms/SmsText.h"
#include "store/MessageStore.h"

QString receivedText(const QStringList& lines) {
    QString text = lines.join(QLatin1Char('\r'));
    text.remove(QLatin1Char('\t'));
    return VerificaHex(text) ? ConverttoString(text) : VerificaGSM(text);
}

QString destinationIn(const QString& text) {
    const qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open < 0) return {};
    const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
    return close < 0 ? QString() : text.mid(open + 1, close - open - 1);
}

ReceiveLoop::Twin ReceiveLoop::Twin::modem(int number) {
    const bool second = number == 2;
    return {number, QStringLiteral("Modem GSM%1").arg(number),
            second ? QStringLiteral("ID0193") : QStringLiteral("ID0192"), second ? 2000 : 10000};
}

ReceiveLoop::ReceiveLoop(const Twin& twin, const Links& links)
    : twin_(twin),
      l_(links),
      events_(links.translator, links.texts, links.events),
      marks_(links.store) {}

ReceiveLoop::~ReceiveLoop() {
    l_.modem.leave(this, task_.running() && holdsTurn_);
    task_.reset();
}

void ReceiveLoop::poll() {
    if (l_.closing.isSet() || task_.running() || !l_.settings.boolean(twin_.enableKey)) return;
    // A modem whose device went away is being brought back; a poll meanwhile
    // would only report, every time, that it cannot be opened.
    if (l_.modem.away()) return;
    // The send loop may hold the modem: the poll waits its turn behind the
    // message in hand. Skipped instead, it would find the modem busy at every
    // poll while messages go out back to back, and received texts and reports
    // would wait for the whole queue.
    task_ = run();
    task_.start([] {});
}

Task<bool> ReceiveLoop::run() {
    ModemPort& m = l_.modem;
    co_await m.turn(this);
    holdsTurn_ = true;
    m.restartIdleTimer();
    m.known().expireIfIdle();
    // The send side may have set the modem up a moment ago: then the poll
    // is its listing alone.
    const bool trusted = m.known().holds(ModemPort::kEchoOff);
    if (!co_await setUp()) {
        release();
        co_return false;
    }
    AtReply listing = co_await list();
    if (trusted && listing.answered() && !listing.ok()) {
        // Refused: the modem may have been reset meanwhile. It is set up again
        // (for the send side too) and asked once more.
        if (!co_await setUp()) {
            release();
            co_return false;
        }
        listing = co_await list();
    }
    // A listing cut short keeps its last entry, which may be cut too, in the modem.
    const QList<ListingEntry> entries = listingEntries(listing.lines, listing.ok());
    if (listing.ok()) {
        QList<int> slots;
        for (const ListingEntry& e : entries) slots << e.index;
        marks_.keepOnly(twin_.number, slots);
    }
    for (const ListingEntry& e : entries) {
        if (l_.closing.isSet() || !m.isOpen()) break;
        // What cannot be deleted is neither stored nor matched: it would come
        // back at every poll.
        if (e.index < 0) {
            events_.shortForm(m.eventLabelId(), QStringLiteral("ID0205"));
            continue;
        }
        // Nothing leaves the modem before it is safe on disk: a message not
        // stored, or a report whose row could not be written, stays for the
        // next poll.
        const bool kept = e.report
                              ? reported({sms_address::localNumber(e.field(4), countryPrefix()),
                                          e.time(7), e.time(8), e.field(9)}) != RowUpdate::Failed
                              : store(e);
        if (!kept) {
            events_.shortForm(m.eventLabelId(), QStringLiteral("ID0203"));
            continue;
        }
        if (!co_await remove(e.index))
            events_.shortForm(m.eventLabelId(), QStringLiteral("ID0205"));
        else if (!e.report)
            marks_.unmark(twin_.number, e.index);
    }
    if (!entries.isEmpty() && !l_.closing.isSet()) {
        // From now on the modem tells of new messages and reports as they come.
        const bool confirm = l_.settings.boolean(QStringLiteral("Delivery confirmation"));
        co_await setting(confirm ? "AT+CNMI=2,1,0,2,1\r" : "AT+CNMI=0,1,0,0,1\r");
    }
    release();
    co_return true;
}

// The port, echo off, error reports, text mode: what the modem is not known
// to hold already. False when the poll ends here.
Task<bool> ReceiveLoop::setUp() {
    ModemPort& m = l_.modem;
    const QString label = m.eventLabelId();
    if (!m.open()) {
        if (!m.away()) events_.shortForm(label, twin_.openFailureId);
        co_return false;
    }
    if (!m.known().holds(ModemPort::kEchoOff)) {
        const AtReply r = co_await m.wakeUp(kEchoOffTries, commandMs);
        if (r.end == AtReply::End::Closing) co_return false;
        if (!r.ok()) {
            // Gone in the middle: the port has said so.
            if (!m.away()) events_.shortForm(label, QStringLiteral("ID0194"));
            co_return false;
        }
    }
    co_await setting("AT+CMEE=1\r");
    const AtReply::End mode = co_await setting("AT+CMGF=1\r");
    if (mode != AtReply::End::Ok) {
        if (mode != AtReply::End::Closing && !m.away())
            events_.shortForm(label, QStringLiteral("ID0195"));
        co_return false;
    }
    co_return true;
}

// A setting the modem is not known to hold; how its answer ended (Ok when held).
Task<AtReply::End> ReceiveLoop::setting(QByteArray command) {
    ModemPort& m = l_.modem;
    if (m.known().holds(command)) co_return AtReply::End::Ok;
    const AtReply r = co_await m.command(command, commandMs);
    if (r.ok()) m.known().took(command);
    co_return r.end;
}

WhenCalledBack<AtReply> ReceiveLoop::list() {
    return l_.modem.command("AT+CMGL=\"ALL\"\r", twin_.listingMs, ModemPort::Expect::Listing);
}

Task<bool> ReceiveLoop::remove(int index) {
    const QByteArray command = "AT+CMGD=" + QByteArray::number(index) + '\r';
    for (int i = 0; i < kDeleteTries; ++i) {
        const AtReply r = co_await l_.modem.command(command, commandMs);
        if (r.ok()) co_return true;
        if (r.end == AtReply::End::Closing || r.end == AtReply::End::LineLost) break;
    }
    co_return false;
}

// The program may have stopped after storing a message and before deleting
// it from the modem: then its mark says so. Two messages that merely read the
// same (a sender repeating himself within a second) are both stored.
bool ReceiveLoop::store(const ListingEntry& e) {
    const ReceivedMarks::Mark mark = markOf(e);
    if (marks_.isMarked(mark)) return true;
    MessageRow row = l_.store.append();
    row.stamp(Clock::current());
    row.c3 = sms_address::localNumber(e.field(3), countryPrefix());
    row.c4 = ContactStore(l_.store.db()).nameByPhone(row.c3);
    row.c5 = l_.texts.text(QStringLiteral("ID0204")) + QLatin1Char(' ') + e.time(5);
    row.c7 = l_.texts.text(QStringLiteral("ID0059"));
    row.c7n = state::SmsReceived;
    row.c8 = receivedText(e.text);
    row.c12 = 0;
    if (!marks_.storeMarked(row, mark)) return false;
    events_.fromNumber(l_.modem.eventLabelId(), QStringLiteral("ID0059"), row.c3);
    stored(row, e.index);
    return true;
}

ReceivedMarks::Mark ReceiveLoop::markOf(const ListingEntry& e) const {
    return {twin_.number, e.index, e.field(3), e.field(5), e.text.join(QLatin1Char('\r'))};
}

void ReceiveLoop::release() {
    ModemPort& m = l_.modem;
    m.finishUse(l_.settings.boolean(QStringLiteral("Close GSM line")));
    holdsTurn_ = false;
    m.endTurn();
}
