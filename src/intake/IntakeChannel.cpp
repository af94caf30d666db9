#include "intake/IntakeChannel.h"

#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "intake/IntakeBuffer.h"
#include "intake/SubmissionText.h"
#include "settings/CurrentSettings.h"

namespace {
qint64 nowMs() {
    return Clock::current().toMSecsSinceEpoch();
}
constexpr int kExpiryCheckMs = 5000;
}  // namespace

IntakeChannel::Mode IntakeChannel::Mode::fromSettings(const CurrentSettings& settings) {
    return {settings.boolean(QStringLiteral("Send all messages")),
            settings.string(QStringLiteral("Send to number")),
            settings.integer(QStringLiteral("Send message after")),
            settings.integer(QStringLiteral("Submission deadline"))};
}

IntakeChannel::IntakeChannel(IntakeBuffer& buffer, QTimer& flushTimer, QTimer& scannerTimer,
                             const ShutdownFlag& closing, QObject* parent)
    : QObject(parent),
      buffer_(buffer),
      flushTimer_(flushTimer),
      scannerTimer_(scannerTimer),
      closing_(closing) {
    connect(&flushTimer_, &QTimer::timeout, this, &IntakeChannel::flush);
    expiry_.setInterval(kExpiryCheckMs);
    connect(&expiry_, &QTimer::timeout, this, &IntakeChannel::expireStale);
}

// The scanner runs within its short interval. A timer already due sooner is
// left alone: re-arming it on every chunk would put the scan off for as long
// as a busy feed never pauses.
void IntakeChannel::scanSoon() {
    if (scannerTimer_.isActive() && scannerTimer_.remainingTime() <= kScanSoonMs) return;
    scannerTimer_.setInterval(kScanSoonMs);
}

void IntakeChannel::reportDropped(SubmissionAssembler& assembler, const char* textId) {
    for (int n = assembler.takeDropped(); n > 0; --n) notice(QLatin1String(textId));
}

void IntakeChannel::receive(const QString& chunk, qintptr source) {
    if (chunk.isEmpty()) return;
    if (mode_.unconditional) {
        // Held to one character more than a submission may hold: enough for
        // the converter to refuse it as too large, and no more memory.
        accumulator_ += chunk.left(submission::kMaxSubmission + 1 - accumulator_.size());
        // Only the first chunk after a flush starts the countdown; later ones
        // do not put the message off.
        if (!flushTimer_.isActive())
            flushTimer_.start(std::clamp(mode_.quietSeconds, 1, 999) * 1000);
        return;
    }
    SubmissionAssembler& assembler = assemblers_[source];
    const QStringList units = assembler.feed(chunk, nowMs());
    reportDropped(assembler, "ID0508");
    if (assembler.holdsUnfinished() && !expiry_.isActive()) expiry_.start();
    if (units.isEmpty()) return;
    // Whole units only, saved once for the chunk: within one chunk no unit
    // ends in a CR whose LF starts the next, so joining them reads the same.
    buffer_.append(units.join(QString()));
    scanSoon();
}

void IntakeChannel::forget(qintptr source) {
    const QString rest = assemblers_.take(source).pending();
    if (rest.isEmpty() || rest.contains(QLatin1String("<SMSBEGIN"), Qt::CaseInsensitive)) return;
    buffer_.append(rest + QStringLiteral("\r\n"));
    scanSoon();
}

void IntakeChannel::expireStale() {
    bool held = false;
    const qint64 now = nowMs();
    // However short a deadline was stored, a sender has some seconds.
    const qint64 deadlineMs = std::max(mode_.deadlineSeconds, 10) * qint64(1000);
    QList<qintptr> late;
    for (auto it = assemblers_.begin(); it != assemblers_.end(); ++it) {
        if (it->expire(now, deadlineMs)) {
            reportDropped(*it, "ID0550");
            late << it.key();
        }
        held = held || it->holdsUnfinished();
    }
    if (!held) expiry_.stop();
    // Told after the walk: the owner may forget the source at once.
    for (qintptr source : late) overdue(source);
}

void IntakeChannel::flush() {
    if (closing_.isSet()) return;
    flushTimer_.stop();
    if (accumulator_.isEmpty()) return;
    const QString wrapped = QStringLiteral("<SMSBegin:") + mode_.destination +
                            QStringLiteral("\rMessage:") + accumulator_ + QStringLiteral("SMSEnd>");
    accumulator_.clear();
    buffer_.append(wrapped);
    scanSoon();
}
