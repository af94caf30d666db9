#pragma once

#include <QElapsedTimer>
#include <QTimer>

class QSocketNotifier;

// How long the window thread's event loop is kept from running, for the
// benchmarks that drive the whole program from outside: a timer beats every
// few milliseconds and the largest gap between beats beyond that period is the
// longest stall. On the way out the program prints it with its processor time.
class LoopReport {
public:
    static constexpr int kBeatMs = 5;

    // Whether VELMORA_REPORT_LOOP=1 asks for the report.
    static bool requested();

    LoopReport();
    ~LoopReport();
    LoopReport(const LoopReport&) = delete;
    LoopReport& operator=(const LoopReport&) = delete;

    // Starts the beat; until then nothing counts as a stall.
    void start();
    // The longest stall so far, one still going on included.
    double longestStallMs() const;
    // User and system processor time of the whole process so far.
    static double processorTimeMs();
    // "velmora: longest event-loop stall <ms> ms, processor time <ms> ms"
    QByteArray line() const;
    // Prints the line on standard error, once.
    void print();
    // SIGTERM and SIGINT print the line first (from the event loop, once it runs),
    // then end the program as they would have.
    void printOnSignals();

private:
    void beat();
    qint64 currentGapNs() const;

    QTimer beat_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    bool printed_ = false;
    QSocketNotifier* signalNotifier_ = nullptr;
};
