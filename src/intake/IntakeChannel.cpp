#include "intake/IntakeChannel.h"

#include "core/ShutdownFlag.h"
#include "intake/IntakeBuffer.h"

IntakeChannel::IntakeChannel(IntakeBuffer& buffer, QTimer& flushTimer, QTimer& scannerTimer,
                             const ShutdownFlag& closing, QObject* parent)
    : QObject(parent),
      buffer_(buffer),
      flushTimer_(flushTimer),
      scannerTimer_(scannerTimer),
      closing_(closing) {
    connect(&flushTimer_, &QTimer::timeout, this, &IntakeChannel::flush);
}

void IntakeChannel::receive(const QString& chunk, qintptr source) {
    if (chunk.isEmpty()) return;
    if (mode_.unconditional) {
        accumulator_ += chunk;
        // Only the first chunk after a flush starts the countdown; later ones
        // do not put the message off.
        if (!flushTimer_.isActive())
            flushTimer_.start(std::clamp(mode_.quietSeconds, 1, 999) * 1000);
        return;
    }
    const QStringList units = assemblers_[source].feed(chunk);
    if (units.isEmpty()) return;
    // Whole units only, saved once for the chunk: within one chunk no unit
    // ends in a CR whose LF starts the next, so joining them reads the same.
    buffer_.append(units.join(QString()));
    scannerTimer_.setInterval(100);
}

void IntakeChannel::forget(qintptr source) {
    const QString rest = assemblers_.take(source).pending();
    if (rest.isEmpty() || rest.contains(QLatin1String("<SMSBEGIN"), Qt::CaseInsensitive)) return;
    buffer_.append(rest + QStringLiteral("\r\n"));
    scannerTimer_.setInterval(100);
}

void IntakeChannel::flush() {
    if (closing_.isSet()) return;
    flushTimer_.stop();
    if (accumulator_.isEmpty()) return;
    const QString wrapped = QStringLiteral("<SMSBegin:") + mode_.destination +
                            QStringLiteral("\rMessage:") + accumulator_ + QStringLiteral("SMSEnd>");
    accumulator_.clear();
    buffer_.append(wrapped);
    scannerTimer_.setInterval(100);
}
