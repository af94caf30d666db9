/*
 * Measures how late a regular timer fires and reports the worst delay. Each beat folds the time
 * beyond its period into longest_ and moves last_ forward; a query also counts the gap still open.
 * A signal travels as one byte from the handler through a socket pair to a notifier in the event
 * loop, which prints the report and raises the signal again. The pair is shared by the whole
 * process, so only one object at a time can hold it.
 */
#include "app/LoopReport.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

// The write end is all the signal handler touches; the read end wakes the
// event loop, where printing is safe.
int signalPair[2] = {-1, -1};
constexpr int kReportedSignals[] = {SIGTERM, SIGINT};

void onSignal(int number) {
    const auto byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t n = ::write(signalPair[1], &byte, 1);
}

double milliseconds(const timeval& t) {
    return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3;
}

}  // namespace

bool LoopReport::requested() {
    return qEnvironmentVariableIntValue("VELMORA_REPORT_LOOP") == 1;
}

LoopReport::LoopReport() {
    // Any lateness of the timer itself would count as a stall, hence the precise type.
    beat_.setTimerType(Qt::PreciseTimer);
    beat_.setInterval(kBeatMs);
    QObject::connect(&beat_, &QTimer::timeout, [this] { beat(); });
}

LoopReport::~LoopReport() {
    if (signalNotifier_ == nullptr) return;
    // The default actions come back first, so that onSignal no longer runs for a later signal once
    // the sockets are closed. The notifier goes before the descriptor it watches.
    for (const int s : kReportedSignals) std::signal(s, SIG_DFL);
    delete signalNotifier_;
    ::close(signalPair[0]);
    ::close(signalPair[1]);
    signalPair[0] = signalPair[1] = -1;
}

void LoopReport::start() {
    if (beat_.isActive()) return;
    clock_.start();
    last_ = 0;
    beat_.start();
}

void LoopReport::beat() {
    // The gap must be read before last_ moves, or it would be lost.
    longest_ = std::max(longest_, currentGapNs());
    last_ = clock_.nsecsElapsed();
}

qint64 LoopReport::currentGapNs() const {
    if (!clock_.isValid()) return 0;
    // A beat 12 ms after the previous one counts as 7 ms; an early one counts as 0.
    return std::max<qint64>(0, clock_.nsecsElapsed() - last_ - qint64(kBeatMs) * 1000000);
}

double LoopReport::longestStallMs() const {
    return double(std::max(longest_, currentGapNs())) / 1e6;
}

double LoopReport::processorTimeMs() {
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
}

QByteArray LoopReport::line() const {
    char text[160];
    std::snprintf(text, sizeof text,
                  "velmora: longest event-loop stall %.1f ms, processor time %.0f ms",
                  longestStallMs(), processorTimeMs());
    return QByteArray(text);
}

void LoopReport::print() {
    if (printed_) return;
    printed_ = true;
    std::fprintf(stderr, "%s\n", line().constData());
    std::fflush(stderr);
}

void LoopReport::printOnSignals() {
    if (signalNotifier_ != nullptr || signalPair[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPair) != 0) return;
    signalNotifier_ = new QSocketNotifier(signalPair[0], QSocketNotifier::Read);
    QObject::connect(signalNotifier_, &QSocketNotifier::activated, [this] {
        char number = 0;
        if (::read(signalPair[0], &number, 1) != 1) return;
        print();
        // The signal then ends the program as it would have without the report.
        std::signal(number, SIG_DFL);
        // With the default action restored this ends the process; with onSignal still installed it
        // would only write another byte.
        std::raise(number);
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The handlers are installed last, when the pair and its reader exist. If socketpair failed,
    // the signals keep their previous action.
    for (const int s : kReportedSignals) sigaction(s, &action, nullptr);
}
