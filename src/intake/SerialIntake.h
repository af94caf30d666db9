#pragma once

#include <QObject>

#include "intake/IntakeChannel.h"
#include "intake/TextDecoder.h"
#include "modem/SerialLine.h"

class CurrentSettings;

// Submissions over the serial intake line: the port Serial, opened while
// "MessageSerial" is on and kept open by the keep-alive, its bytes decoded
// into the serial buffer.
class SerialIntake : public QObject {
    Q_OBJECT
public:
    SerialIntake(IntakeBuffer& buffer, QTimer& flushTimer, QTimer& scannerTimer,
                 const ShutdownFlag& closing, QObject* parent = nullptr);

    // Applies the line's parameters and device and (re)opens it when in use.
    void configure(const CurrentSettings& settings);
    // The keep-alive: a line that could not be opened, or went away, is opened again.
    void keepAlive();
    void close() { Serial.close(); }

    SerialLine& line() { return Serial; }
    IntakeChannel& channel() { return channel_; }

private:
    void SerialxRxChar();

    IntakeChannel channel_;
    SerialLine Serial{QStringLiteral("Serial")};
    TextDecoder decoder_;
    bool inUse_ = false;
};
