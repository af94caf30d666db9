#include "modem/ModemPort.h"

#include <algorithm>
#include <utility>

#include "core/ShutdownFlag.h"

using at_response::LineKind;

ModemPort::ModemPort(int number, const Links& links, QObject* parent)
    : QObject(parent),
      number_(number),
      links_(links),
      line_(QStringLiteral("GSM%1").arg(number), this) {
    timer_.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: three seconds of a one-minute wait.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &ModemPort::timedOut);
    quiet_.setSingleShot(true);
    connect(&quiet_, &QTimer::timeout, this, &ModemPort::lineFellQuiet);
    connect(&line_, &QSerialPort::readyRead, this, &ModemPort::GSMxRxChar);
    connect(&line_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A modem unplugged or switched off: reading fails from then on (over
        // and over, if the port stayed open). Close it and say it went away.
        if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && line_.isOpen())
            lose();
    });
    connect(&links.closing, &ShutdownFlag::raised, this, [this] {
        if (pending_) finish({AtReply::End::Closing, pending_->lines, {}});
    });
}

QString ModemPort::eventLabelId() const {
    return number_ == 1 ? QStringLiteral("ID0190") : QStringLiteral("ID0191");
}

bool ModemPort::open() {
    if (line_.isOpen()) return true;
    partial_.clear();
    loose_.clear();
    // Whatever the modem was doing before is unknown: the first command
    // brings the line in step. It may be another modem, too.
    inStep_ = false;
    ignoresCheck_ = false;
    // A modem met anew holds nothing it is known to hold.
    known_.forget();
    const QString device = line_.device();
    if (!line_.openLine()) {
        setHealth(Health::Silent);
        transcript_.note(
            QStringLiteral("%1 cannot be opened: %2").arg(device, line_.errorString()));
        const QSerialPort::SerialPortError e = line_.error();
        if (!away_ && device == lastOpened_ &&
            (e == QSerialPort::DeviceNotFoundError || e == QSerialPort::PermissionError)) {
            away_ = true;
            Q_EMIT wentAway();
        }
        return false;
    }
    transcript_.note(QStringLiteral("%1 opened").arg(device));
    lastOpened_ = device;
    if (std::exchange(away_, false)) Q_EMIT cameBack(device);
    return true;
}

// Marked before the port closes, so that whoever the closing ends hears
// that the modem went away rather than that it failed.
void ModemPort::lose() {
    const bool already = std::exchange(away_, true);
    close();
    if (!already) Q_EMIT wentAway();
}

void ModemPort::close() {
    if (line_.isOpen()) {
        line_.close();
        transcript_.note(QStringLiteral("%1 closed").arg(line_.device()));
    }
    inStep_ = false;
    known_.forget();
    partial_.clear();
    loose_.clear();
    if (pending_) finish({AtReply::End::LineLost, pending_->lines, {}});
    settleLateSubmission({AtReply::End::LineLost, {}, {}});
    if (!turnHeld_) inUse = false;
    Q_EMIT closed();
}

bool ModemPort::write(const QByteArray& bytes) {
    return writeRecorded(bytes, false);
}

bool ModemPort::writeRecorded(const QByteArray& bytes, bool body) {
    if (!line_.isOpen()) return false;
    if (body)
        transcript_.sentBody(bytes);
    else
        transcript_.sent(bytes);
    return line_.write(bytes) == bytes.size();
}

void ModemPort::setHealth(Health h) {
    if (h == health_) return;
    health_ = h;
    Q_EMIT healthChanged();
}

void ModemPort::ask(const QByteArray& command, int timeoutMs, Expect expect,
                    std::function<void(AtReply)> done) {
    if (asking()) {
        // A second asker on one modem is a fault of the caller; the first one's
        // answer stays its own.
        QTimer::singleShot(0, this, [done = std::move(done)] {
            done({AtReply::End::LineLost, {}, {}});
        });
        return;
    }
    // Lines that came before the command goes out are read first: they may
    // carry a late answer or an indication. Nothing of them is its answer.
    drain();
    pending_ = Pending{command, timeoutMs, expect, std::move(done), {}, 0};
    if (links_.closing.isSet()) return finish({AtReply::End::Closing, {}, {}});
    if (!line_.isOpen()) return finish({AtReply::End::LineLost, {}, {}});
    inStep_ ? transmit() : bringInStep();
}

void ModemPort::abandon() {
    timer_.stop();
    quiet_.stop();
    pending_.reset();
    delivery_.reset();
    step_ = Step::None;
    unclaimed_.clear();
    // Its answer may still come, and would be taken for the next one's.
    inStep_ = false;
    known_.forget();
}

// What is left of an unfinished line is junk or a stale prompt.
void ModemPort::drain() {
    takeLines();
    partial_.clear();
    afterCr_ = false;
    loose_.clear();
}

void ModemPort::transmit() {
    step_ = Step::None;
    quiet_.stop();
    unclaimed_.clear();
    if (!writeRecorded(pending_->command, pending_->expect == Expect::Submission))
        return finish({AtReply::End::LineLost, {}, {}});
    timer_.start(pending_->timeoutMs);
}

void ModemPort::bringInStep() {
    unclaimed_.clear();
    if (ignoresCheck_) {
        step_ = Step::Quiet;
        timer_.start(stepCheckMs + quietMs);
        quiet_.start(quietMs);
        return;
    }
    timer_.start(stepCheckMs);
    step_ = Step::Check;
    if (!write(kStepCheck)) return finish({AtReply::End::LineLost, {}, {}});
}

// A result while the line is being brought in step that does not show it in
// step: an earlier command's, or the check's own from a modem that does not
// answer it with its mode.
void ModemPort::notStepAnswer(AtReply reply) {
    known_.forget();
    if (step_ == Step::Check) {
        // Which it was shows only when nothing follows it for a moment.
        if (unclaimed_.isEmpty()) timer_.start(stepCheckMs + quietMs);
        unclaimed_.append(std::move(reply));
    } else {
        settleLateSubmission(std::move(reply));
    }
    // A result to the plain "AT" with something before it may be an earlier
    // command's: the line is left to fall silent, and asked again.
    if (step_ == Step::Ping) step_ = Step::Quiet;
    quiet_.start(quietMs);
}

void ModemPort::lineFellQuiet() {
    if (!pending_) return;
    if (step_ == Step::Check) {
        // The check was answered, not with the mode: this modem does not
        // answer it. A result before that answer was an earlier command's.
        ignoresCheck_ = true;
        if (unclaimed_.size() > 1) settleLateSubmission(unclaimed_.first());
        unclaimed_.clear();
    }
    if (step_ == Step::Check || step_ == Step::Quiet) ping();
}

void ModemPort::ping() {
    step_ = Step::Ping;
    if (!write(kPing)) return finish({AtReply::End::LineLost, {}, {}});
    timer_.start(stepCheckMs);
}

void ModemPort::backInStep() {
    inStep_ = true;
    timer_.stop();
    quiet_.stop();
    // A late submission answer would have come before this.
    if (!unclaimed_.isEmpty()) settleLateSubmission(unclaimed_.first());
    unclaimed_.clear();
    settleLateSubmission({AtReply::End::TimedOut, {}, {}});
    // The command goes out once the rest of this read has been taken as
    // stale: none of it can be the command's answer.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!pending_ || !syncing() || !inStep_) return;
            drain();
            if (pending_) transmit();
        },
        Qt::QueuedConnection);
}

void ModemPort::timedOut() {
    if (!pending_) return;
    // A modem that did not answer may have been reset, or still be busy with
    // the command: what it holds is no longer known.
    known_.forget();
    if (syncing()) {
        // The line could not be brought in step: the command never went out.
        return finish({AtReply::End::TimedOut, {}, {}});
    }
    inStep_ = false;
    if (pending_->expect == Expect::Submission) lateSubmission_ = true;
    finish({AtReply::End::TimedOut, pending_->lines, {}});
}

void ModemPort::finish(AtReply reply) {
    if (reply.answered()) known_.heard();
    if (reply.answered())
        setHealth(Health::Answering);
    else if (reply.end != AtReply::End::Closing)
        setHealth(Health::Silent);
    if (reply.end == AtReply::End::TimedOut) transcript_.note(QStringLiteral("no answer in time"));
    // A refusal may come from a modem that lost its settings (a modem reset
    // to PDU mode refuses a text submission): the next work sets it up anew.
    if (reply.end == AtReply::End::Error || reply.end == AtReply::End::CmsError ||
        reply.end == AtReply::End::CmeError || reply.end == AtReply::End::LineLost)
        known_.forget();
    timer_.stop();
    quiet_.stop();
    step_ = Step::None;
    unclaimed_.clear();
    std::function<void(AtReply)> done = std::move(pending_->done);
    pending_.reset();
    deliver(std::move(done), std::move(reply));
}

// Answers reach their askers from the event loop, never from inside the
// reading or closing that found them: the asker may write its next command
// or close the port at once.
void ModemPort::deliver(std::function<void(AtReply)> done, AtReply reply) {
    delivery_ = Delivery{std::move(done), std::move(reply)};
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!delivery_) return;  // abandoned meanwhile
            Delivery d = std::move(*delivery_);
            delivery_.reset();
            d.done(std::move(d.reply));
        },
        Qt::QueuedConnection);
}

// Bytes from the modem: the line speaks ISO-8859-1, so every GSM code arrives
// as the character of the same value.
void ModemPort::GSMxRxChar() {
    const QByteArray bytes = line_.readAll();
    if (bytes.isEmpty()) return;
    partial_ += QString::fromLatin1(bytes);
    // The silence awaited is one of the line, not only of its results.
    if (quiet_.isActive()) quiet_.start(quietMs);
    takeLines();
    if (partial_.size() > kLineCap) partial_.clear();
    if (pending_ && !syncing() && pending_->expect == Expect::Prompt &&
        at_response::isPrompt(partial_)) {
        transcript_.received(partial_);
        partial_.clear();
        finish({AtReply::End::Prompt, pending_->lines, {}});
    }
}

void ModemPort::takeLines() {
    for (;;) {
        const auto end = std::find_if(partial_.cbegin(), partial_.cend(), [](QChar c) {
            return c == QLatin1Char('\r') || c == QLatin1Char('\n');
        });
        if (end == partial_.cend()) return;
        const qsizetype at = end - partial_.cbegin();
        const bool cr = *end == QLatin1Char('\r');
        // CR LF is one line end, even when the two arrive in different reads.
        const bool restOfCrLf = at == 0 && !cr && afterCr_;
        afterCr_ = cr;
        const QString line = partial_.left(at);
        partial_.remove(0, at + 1);
        if (restOfCrLf) continue;
        transcript_.received(line);
        if (pending_ && !syncing() && listingLine(line)) continue;
        if (!line.trimmed().isEmpty()) onLine(line);
    }
}

// In a listing, a final result ends it only where one can stand: before any
// entry, or after the empty line that closes the last one. Anything else
// after a header but an indication is a message's text. True when the line
// was taken here.
bool ModemPort::listingLine(const QString& line) {
    Pending& p = *pending_;
    if (p.expect != Expect::Listing) return false;
    // The listing is still coming: its wait is for the modem to fall silent.
    timer_.start(p.timeoutMs);
    if (line.trimmed().isEmpty()) {
        if (p.headerSeen) p.blank = true;
        return true;
    }
    const LineKind kind = at_response::classify(line);
    // A modem may announce a new message in the middle of a listing. That
    // line is never a message's text, and the listing reads on as if it had
    // not been there.
    if (kind == LineKind::Indication) return false;
    const bool canEnd = !p.headerSeen || p.blank;
    p.blank = false;
    if (at_response::isFinal(kind) && canEnd) return false;
    if (QStringView(line).trimmed().startsWith(u"+CMGL:")) p.headerSeen = true;
    if (!p.headerSeen) return false;  // an indication before the listing began
    p.size += line.size();
    if (p.size <= kAnswerCap) p.lines.append(line);
    return true;
}

QStringList& ModemPort::gathering() {
    return pending_ ? pending_->lines : loose_;
}

void ModemPort::onLine(const QString& line) {
    const LineKind kind = at_response::classify(line);
    if (kind == LineKind::Indication) {
        // A new message while the send loop is idle: poll within a second.
        if (links_.sendTimer.interval() > 2000) links_.pollTimer.setInterval(1000);
        Q_EMIT indication(line.trimmed());
        return;
    }
    if (at_response::isFinal(kind)) return onResult(kind, line);
    QStringList& lines = gathering();
    if (pending_) {
        // A listing may be long, but a line that floods text without a result
        // must not hold the memory.
        pending_->size += line.size();
        if (pending_->size > kAnswerCap) return;
    } else if (lines.size() > 1000) {
        lines.removeFirst();
    }
    lines.append(line);
}

void ModemPort::onResult(LineKind kind, const QString& line) {
    static const auto endOf = [](LineKind k) {
        switch (k) {
            case LineKind::Ok:
                return AtReply::End::Ok;
            case LineKind::Error:
                return AtReply::End::Error;
            case LineKind::CmsError:
                return AtReply::End::CmsError;
            default:
                return AtReply::End::CmeError;
        }
    };
    AtReply reply{endOf(kind), std::exchange(gathering(), {}), line.trimmed()};
    if (!pending_) {
        // A result nobody waits for: the line is out of step, or the modem
        // said something of its own accord, as one that restarts may.
        known_.forget();
        return settleLateSubmission(std::move(reply));
    }
    switch (step_) {
        case Step::None:
            return finish(std::move(reply));
        case Step::Check:
            if (!std::any_of(reply.lines.cbegin(), reply.lines.cend(),
                             [](const QString& l) { return l.trimmed().startsWith(u"+CMGF:"); }))
                return notStepAnswer(std::move(reply));
            return backInStep();
        case Step::Quiet:
            return notStepAnswer(std::move(reply));
        case Step::Ping:
            // Only the plain "AT" (or its echo) before a fresh "OK".
            if (reply.ok() &&
                std::all_of(reply.lines.cbegin(), reply.lines.cend(), [](const QString& l) {
                    const QString t = l.trimmed();
                    return t.isEmpty() || t.compare(u"AT", Qt::CaseInsensitive) == 0;
                }))
                return backInStep();
            return notStepAnswer(std::move(reply));
    }
}

// A body that went unanswered gets its outcome once: the first result of a
// command whose wait had already ended is that body's answer (the others end
// nothing), or the line is lost, or a later command times out.
void ModemPort::settleLateSubmission(AtReply reply) {
    if (!lateSubmission_) return;
    lateSubmission_ = false;
    announceLateSubmission(std::move(reply));
}

// Through the event loop, like every answer: the body's own time-out, if
// still on its way to the asker, reaches it first, so the asker knows the
// answer is late before the answer itself comes.
void ModemPort::announceLateSubmission(AtReply reply) {
    QMetaObject::invokeMethod(
        this, [this, reply = std::move(reply)] { Q_EMIT lateSubmissionAnswer(reply); },
        Qt::QueuedConnection);
}

void ModemPort::finishUse(bool closeGsmLine) {
    if (closeGsmLine) close();
}

void ModemPort::restartIdleTimer() {
    links_.idleTimer.start();
}

void ModemPort::TMRestComTimer() {
    if (line_.isOpen()) close();
    if (!turnHeld_) inUse = false;
}

void ModemPort::endTurn() {
    turnHeld_ = false;
    inUse = false;
    handing_.reset();
    if (waiting_.empty()) return;
    // Held for the next one at once, so that nobody slips in before it runs.
    inUse = turnHeld_ = true;
    handing_ = waiting_.front();
    waiting_.pop_front();
    const std::coroutine_handle<> next = handing_->work;
    QMetaObject::invokeMethod(
        this,
        [this, next] {
            // Its owner went meanwhile (forget): the turn has passed on.
            if (!handing_ || handing_->work != next) return;
            handing_.reset();
            next.resume();
        },
        Qt::QueuedConnection);
}

Task<AtReply> ModemPort::wakeUp(int tries, int timeoutMs) {
    write(kEsc);
    AtReply r;
    for (int i = 0; i < tries && !r.ok() && isOpen(); ++i) {
        r = co_await command(kEchoOff, timeoutMs);
        if (r.end == AtReply::End::Closing) break;
    }
    if (r.ok()) known_.took(kEchoOff);
    co_return r;
}

void ModemPort::leave(const void* owner, bool holdsTurn) {
    forget(owner);
    if (!holdsTurn) return;
    if (asking()) abandon();
    endTurn();
}

void ModemPort::forget(const void* owner) {
    std::erase_if(waiting_, [owner](const InLine& w) { return w.owner == owner; });
    if (handing_ && handing_->owner == owner) endTurn();
}
