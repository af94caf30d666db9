#pragma once

#include <QObject>
#include <QString>

#include "modem/SerialLine.h"

class QTimer;
class ShutdownFlag;

// One GSM modem's line: its port, the receive buffer every AT dialogue reads,
// the waits that end at a final result, the unsolicited-indication check and
// the in-use flag that keeps the send loop and the receive poller of this
// modem apart. Modem 1 and modem 2 are two instances of this class.
class ModemPort : public QObject {
    Q_OBJECT
public:
    // Far above the largest listing a SIM can hold; a line that floods
    // garbage cannot make the buffer grow without bound.
    static constexpr qsizetype kBufferCap = 4 * 1024 * 1024;
    static constexpr int kOpenSettleMs = 100;

    struct Links {
        QTimer& sendTimer;  // its interval tells whether the send loop is idle
        QTimer& pollTimer;  // the receive poller, hurried by new-message reports
        QTimer& idleTimer;  // closes the port a while after its last use
        const ShutdownFlag& closing;
    };

    ModemPort(int number, const Links& links, QObject* parent = nullptr);

    int number() const { return number_; }
    // Identifier of the first piece of every event line about this modem.
    QString eventLabelId() const;
    SerialLine& line() { return line_; }

    bool inUse = false;

    // Opens the port when it is closed: clears the buffer, opens, lets the
    // modem settle. False when the device cannot be opened.
    bool open();
    void close();
    bool isOpen() const { return line_.isOpen(); }

    const QString& buffer() const { return buffer_; }
    void clearBuffer();
    bool write(const QByteArray& bytes);

    // Waits until the buffer shows a final result code, the time-out passes,
    // the port goes away or the program closes.
    void intarziere(int ms) { wait(ms, false); }
    // The same, also ending at the submission prompt ">".
    void intarziereS(int ms) { wait(ms, true); }
    // One command exchange: clear, write, wait; true when "OK" came back.
    bool exchange(const QByteArray& command, int timeoutMs);

    // After a dialogue or a poll: the port is closed when the "Close GSM line"
    // option asks for it, otherwise it stays open for the next dialogue.
    void finishUse(bool closeGsmLine);
    // Restarted at the start of every dialogue and poll of this modem.
    void restartIdleTimer();
    void TMRestComTimer();

Q_SIGNALS:
    void bufferChanged();
    // The port closed, by any route (the in-use flag is already cleared).
    void closed();

private:
    void GSMxRxChar();
    void wait(int ms, bool prompt);

    int number_;
    Links links_;
    SerialLine line_;
    QString buffer_;
    // What the buffer has shown since it was last cleared.
    bool finalSeen_ = false;
    bool promptSeen_ = false;
    bool indicationSeen_ = false;
    // Longer than any result line, so that one cut between two reads is found.
    static constexpr qsizetype kLongestWord = 32;
};
