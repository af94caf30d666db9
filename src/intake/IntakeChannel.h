#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "intake/SubmissionAssembler.h"

class CurrentSettings;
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
        int deadlineSeconds = 60;    // "Submission deadline"
        static Mode fromSettings(const CurrentSettings& settings);
    };
    static constexpr int kScanSoonMs = 100;

    // flushTimer: Timer11 (network) or Timer12 (serial); scannerTimer: Timer4.
    IntakeChannel(IntakeBuffer& buffer, QTimer& flushTimer, QTimer& scannerTimer,
                  const ShutdownFlag& closing, QObject* parent = nullptr);

    // Told (with the identifier of its text) when an unfinished submission is dropped.
    std::function<void(const QString& textId)> notice = [](const QString&) {};
    // Told of a source whose submission was dropped for not ending in time.
    std::function<void(qintptr source)> overdue = [](qintptr) {};

    void setMode(const Mode& mode) { mode_ = mode; }
    // Text decoded from the bytes of one source (a connection; the serial line
    // is a single source). A source's text reaches the buffer in whole units.
    void receive(const QString& chunk, qintptr source = 0);
    // The source has gone: a last line it did not end goes to the buffer; an
    // unfinished tagged submission, which can no longer be completed, does not.
    void forget(qintptr source);
    // The source was cut off by this side: nothing it had not ended is taken.
    void drop(qintptr source) { assemblers_.remove(source); }
    // Drops unfinished submissions that have not ended within their deadline
    // from their first line; runs on a timer of its own while any is held.
    void expireStale();
    // The flush timer's tick.
    void flush();
    const QString& accumulated() const { return accumulator_; }

private:
    void scanSoon();
    void reportDropped(SubmissionAssembler& assembler, const char* textId);

    IntakeBuffer& buffer_;
    QTimer& flushTimer_;
    QTimer& scannerTimer_;
    const ShutdownFlag& closing_;
    Mode mode_;
    QString accumulator_;
    QHash<qintptr, SubmissionAssembler> assemblers_;
    QTimer expiry_;
};
