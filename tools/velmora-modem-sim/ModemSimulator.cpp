/*
 * Puts the AT interpreter behind a pseudo-terminal and plays the modem's timing and faults. Bytes
 * read from the master side go to interpreter_, which calls back here as its sink. Answers and
 * indications pass through enqueue(), may wait in delayed_, and reach out_ by transmit(), from
 * where writeLine() writes as much as the terminal takes; echo and flood bytes skip the delay
 * queue. Messages injected while no line is open are still put in storage_, but not announced.
 */
#include "ModemSimulator.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>

#include "SimText.h"

namespace {

// Size of the read buffer, of one piece of flood junk and of the largest single write.
constexpr qsizetype kChunk = 64 * 1024;
// Reads per notification, so that a client writing without pause cannot hold the event
// loop: the notifier fires again for what is left.
constexpr int kReadsPerWakeUp = 16;

// Junk for flood(): printable and high bytes, but no CR, LF, ">" or a letter of a result
// code, so a client sees neither a line end, a prompt nor a final result in it.
constexpr char kJunk[] = "#%&*+-./0123456789=@[]^_{|}~!$()\x80\x9f\xa7\xb6\xd5\xe9\xff";

}  // namespace

ModemSimulator::ModemSimulator(QObject* parent) : QObject(parent), interpreter_(storage_, *this) {
    // One shot per wait: releaseDue() starts the timer again for whatever is then at the front.
    delayTimer_.setSingleShot(true);
    delayTimer_.setTimerType(Qt::PreciseTimer);
    connect(&delayTimer_, &QTimer::timeout, this, &ModemSimulator::releaseDue);
    clock_.start();
}

ModemSimulator::~ModemSimulator() {
    closeLine();
}

bool ModemSimulator::start() {
    if (isRunning()) return true;
    return openLine({});
}

// The old path is kept aside before the line goes, so that openLine() can pass it on as the one to
// avoid.
bool ModemSimulator::plugBack() {
    const QString before = devicePath_;
    vanish();
    return openLine(before);
}

bool ModemSimulator::openLine(const QString& avoid) {
    error_.clear();
    if (!pty_.open(&error_, avoid)) return false;
    devicePath_ = pty_.slavePath();
    interpreter_.powerCycle();
    readNotifier_ = new QSocketNotifier(pty_.master(), QSocketNotifier::Read, this);
    connect(readNotifier_, &QSocketNotifier::activated, this, &ModemSimulator::readLine);
    writeNotifier_ = new QSocketNotifier(pty_.master(), QSocketNotifier::Write, this);
    // A terminal with room is writable nearly all the time, so this notifier would fire without
    // end; writeLine() enables it only while output is waiting.
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &ModemSimulator::writeLine);
    // A link that cannot be made undoes the opening, so false means that no line is left open.
    if (!linkPath_.isEmpty() && !pointLink(linkPath_, devicePath_, &error_)) {
        closeLine();
        return false;
    }
    return true;
}

// Unlike plugBack(), keeps the terminal, its path and the link: the client stays connected and
// only loses the output still pending.
bool ModemSimulator::restart() {
    if (!isRunning()) return start();
    interpreter_.powerCycle();
    delayed_.clear();
    delayTimer_.stop();
    out_.clear();
    floodLeft_ = 0;
    if (writeNotifier_ != nullptr) writeNotifier_->setEnabled(false);
    return true;
}

bool ModemSimulator::setLink(const QString& path) {
    // The old link has to go while linkPath_ still names it. Without an open line the path is just
    // remembered, and openLine() makes the link later.
    if (isRunning() && !linkPath_.isEmpty()) removeLink(linkPath_, devicePath_);
    linkPath_ = path;
    return !isRunning() || pointLink(linkPath_, devicePath_, &error_);
}

// Two switches are needed: deaf stops the interpreter's echo and answers, silent_ stops
// indications in enqueue(). Answers already waiting in delayed_ still go out.
void ModemSimulator::setSilent(bool on) {
    silent_ = on;
    interpreter_.setDeaf(on);
}

void ModemSimulator::vanish() {
    if (!isRunning()) return;
    closeLine();
    Q_EMIT vanished();
}

void ModemSimulator::closeLine() {
    // The notifiers go before their descriptor; this may run inside one of their
    // activations, so they are only disabled here and deleted later.
    for (QSocketNotifier* n : {readNotifier_, writeNotifier_}) {
        if (n == nullptr) continue;
        n->setEnabled(false);
        n->deleteLater();
    }
    readNotifier_ = writeNotifier_ = nullptr;
    // Must precede pty_.close(), as the link is removed only while the line counts as running.
    if (!linkPath_.isEmpty() && isRunning()) removeLink(linkPath_, devicePath_);
    pty_.close();
    delayTimer_.stop();
    delayed_.clear();
    out_.clear();
    floodLeft_ = 0;
}

void ModemSimulator::flood(qint64 bytes) {
    if (!isRunning() || bytes <= 0) return;
    // Adds to a flood still under way. Only the count is kept; writeLine() makes the junk piece by
    // piece, so a large flood does not fill memory.
    floodLeft_ += bytes;
    writeLine();
}

int ModemSimulator::injectSms(const QString& sender, const QString& text, bool ucs2,
                              const QDateTime& serviceCentreTime) {
    return injectRawSms(sender, ucs2 ? SimText::toUcs2Hex(text) : SimText::toGsm(text),
                        serviceCentreTime);
}

int ModemSimulator::injectRawSms(const QString& sender, const QByteArray& body,
                                 const QDateTime& serviceCentreTime) {
    StoredMessage m;
    m.kind = StoredMessage::Kind::Sms;
    m.address = sender;
    m.body = body;
    m.serviceCentreTime =
        serviceCentreTime.isValid() ? serviceCentreTime : QDateTime::currentDateTime();
    const int index = storage_.add(m);
    // Only a message that got a slot is announced. The delay of 0 does not let it overtake answers
    // already held back.
    if (index > 0 && interpreter_.indicatesNewMessages()) {
        enqueue("\r\n+CMTI: \"SM\"," + QByteArray::number(index) + "\r\n", 0);
    }
    return index;
}

int ModemSimulator::injectStatusReport(int reference, int status, const QString& recipient,
                                       const QDateTime& serviceCentreTime,
                                       const QDateTime& dischargeTime) {
    StoredMessage m;
    m.kind = StoredMessage::Kind::StatusReport;
    m.address = recipient;
    m.reference = reference;
    m.status = status;
    m.serviceCentreTime = serviceCentreTime;
    if (!m.serviceCentreTime.isValid()) {
        const QList<SentMessage> sent = interpreter_.sent();
        // Searched from the newest back, because references repeat after 256 messages and the
        // report belongs to the latest one.
        const auto it = std::find_if(sent.rbegin(), sent.rend(), [reference](const SentMessage& s) {
            return s.reference == reference;
        });
        m.serviceCentreTime = it != sent.rend() ? it->sentAt : QDateTime::currentDateTime();
    }
    m.dischargeTime = dischargeTime.isValid() ? dischargeTime : QDateTime::currentDateTime();
    const int index = storage_.add(m);
    if (index > 0 && interpreter_.indicatesStatusReports()) {
        enqueue("\r\n+CDSI: \"SM\"," + QByteArray::number(index) + "\r\n", 0);
    }
    return index;
}

void ModemSimulator::echo(const QByteArray& bytes) {
    // A piece that would exceed the cap is dropped whole, not cut. Echo goes straight to out_,
    // ahead of answers still in delayed_.
    if (out_.size() + bytes.size() <= kOutputCap) out_.append(bytes);
    writeLine();
}

void ModemSimulator::reply(const QByteArray& bytes) {
    enqueue(bytes, answerDelayMs_);
}

void ModemSimulator::networkReply(const QByteArray& bytes) {
    enqueue(bytes, answerDelayMs_ + submitAnswerDelayMs_);
}

void ModemSimulator::command(const QString& line) {
    Q_EMIT commandReceived(line);
}

void ModemSimulator::submitted(const SentMessage& message) {
    Q_EMIT messageSent(message);
}

// Everything the modem says goes out in the order it was said; an answer delay holds
// back what follows it too.
void ModemSimulator::enqueue(const QByteArray& bytes, int delayMs) {
    if (!isRunning() || silent_) return;
    if (delayed_.empty() && delayMs == 0) return transmit(bytes);
    // Kept in nanoseconds: whole milliseconds would let an answer out up to one early.
    qint64 due = clock_.nsecsElapsed() + qint64(delayMs) * 1000000;
    // An answer due at 5000 ms followed at 1000 ms by an indication without delay gives the
    // indication 5000 as well, so the order holds.
    if (!delayed_.empty()) due = std::max(due, delayed_.back().due);
    delayed_.push_back({bytes, due});
    // A running timer already waits for the front entry, which an addition at the back does not
    // change.
    if (!delayTimer_.isActive()) releaseDue();
}

void ModemSimulator::releaseDue() {
    while (!delayed_.empty() && delayed_.front().due <= clock_.nsecsElapsed()) {
        // Copied and removed before sending, because transmit() emits a signal whose handler may
        // add to the queue or clear it.
        const QByteArray bytes = delayed_.front().bytes;
        delayed_.pop_front();
        transmit(bytes);
    }
    // Rounded up to whole milliseconds: 1200000 ns left gives 2 ms, where 1 ms would wake before
    // the entry is due.
    if (!delayed_.empty())
        delayTimer_.start(int((delayed_.front().due - clock_.nsecsElapsed() + 999999) / 1000000));
}

void ModemSimulator::transmit(const QByteArray& bytes) {
    Q_EMIT replied(bytes);
    if (out_.size() + bytes.size() <= kOutputCap) out_.append(bytes);
    writeLine();
}

void ModemSimulator::readLine() {
    char buffer[kChunk];
    // The line is checked again before each read, since handling a command can lead to it being
    // closed.
    for (int i = 0; i < kReadsPerWakeUp && isRunning(); ++i) {
        const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
        if (n <= 0) return;  // EAGAIN: all read
        interpreter_.feed(QByteArray(buffer, n));
    }
}

void ModemSimulator::writeLine() {
    while (isRunning() && (!out_.isEmpty() || floodLeft_ > 0)) {
        // Junk is made only once out_ is empty, so answers added in the meantime go out before the
        // next piece.
        if (out_.isEmpty()) {
            const qsizetype size = qsizetype(std::min<qint64>(floodLeft_, kChunk));
            out_.reserve(size);
            for (qsizetype i = 0; i < size; ++i) {
                // The - 1 leaves out the terminating NUL of the literal; counting from floodSent_
                // continues the pattern from one piece to the next.
                out_.append(kJunk[(floodSent_ + i) % (sizeof kJunk - 1)]);
            }
            floodLeft_ -= size;
            floodSent_ += size;
        }
        const ssize_t n =
            ::write(pty_.master(), out_.constData(), size_t(std::min(out_.size(), kChunk)));
        if (n < 0) {
            // EAGAIN: the client has not read yet; anything else: nobody will.
            if (errno != EAGAIN && errno != EINTR) {
                out_.clear();
                floodLeft_ = 0;
            }
            break;
        }
        // A write may take only part of the bytes; the rest stays at the front for the next round.
        out_.remove(0, n);
    }
    // The pointer is null once closeLine() has run. Enabling the notifier after EAGAIN or EINTR is
    // what brings the remaining output back here.
    if (writeNotifier_ != nullptr) writeNotifier_->setEnabled(!out_.isEmpty() || floodLeft_ > 0);
}
