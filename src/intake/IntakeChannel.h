#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class IntakeBuffer;
class ShutdownFlag;

// One channel's way into its intake buffer (the network and the serial line
// are two instances). Normally a chunk goes straight into the buffer; in
// unconditional mode the raw text is gathered and, after a quiet time,
// wrapped into a submission to the fixed destination.
class IntakeChannel : public QObject {
    Q_OBJECT
public:
    struct Mode {
        bool unconditional = false;  // "Send all messages"
        QString destination;         // "Send to number"
        int quietSeconds = 15;       // "Send message after"
    };

    // flushTimer: Timer11 (network) or Timer12 (serial); scannerTimer: Timer4.
    IntakeChannel(IntakeBuffer& buffer, QTimer& flushTimer, QTimer& scannerTimer,
                  const ShutdownFlag& closing, QObject* parent = nullptr);

    void setMode(const Mode& mode) { mode_ = mode; }
    // Text decoded from the channel's bytes.
    void receive(const QString& chunk);
    // The flush timer's tick.
    void flush();
    const QString& accumulated() const { return accumulator_; }

private:
    IntakeBuffer& buffer_;
    QTimer& flushTimer_;
    QTimer& scannerTimer_;
    const ShutdownFlag& closing_;
    Mode mode_;
    QString accumulator_;
};
