/*
 * Carries a signal from its handler to the event loop through a socket pair: the handler writes
 * one byte to the first end, and a notifier on the second end has it read and emitted as a Qt
 * signal.
 */
#include "headless/SignalRelay.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <QSocketNotifier>

namespace {

int pipeEnds[2] = {-1, -1};

void relay(int signal) {
    // The write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Nothing to do when the socket is full: a signal of that kind is already waiting.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &number, 1);
    errno = saved;
}

}  // namespace

SignalRelay::SignalRelay(QObject* parent) : QObject(parent) {
    // The pair exists before the handlers are installed. Non-blocking ends keep the handler from
    // hanging and let the read loop stop once the socket is empty.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        qFatal("cannot create the socket pair for signals");
    notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SignalRelay::readSignal);
    struct sigaction action = {};
    action.sa_handler = relay;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
}

SignalRelay::~SignalRelay() {
    // Default handling returns before the ends are closed, so a late signal is not written to a
    // closed descriptor.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &action, nullptr);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void SignalRelay::readSignal() {
    unsigned char number = 0;
    while (::read(pipeEnds[1], &number, 1) == 1) {
        if (number == SIGHUP)
            Q_EMIT settingsAsked();
        else
            Q_EMIT closeAsked();
    }
}
