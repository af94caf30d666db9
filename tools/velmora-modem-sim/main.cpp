// velmora-modem-sim: a GSM modem on a pseudo-terminal, for trying the gateway without
// hardware and for end-to-end tests. It prints the device path as its first line, then
// takes control commands on standard input (see "help") until "quit", SIGINT or SIGTERM.

#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTime>
#include <csignal>
#include <cstdio>
#include <utility>

#include "ModemSimulator.h"
#include "SimConsole.h"

namespace {

// Joins the signal handler to the event loop: onSignal writes to end 1 and the notifier in
// quitOnSignals watches end 0. It is global because a handler is passed nothing but the signal
// number.
int signalPipe[2] = {-1, -1};

// Only async-signal-safe calls such as write() may run here, so the handler sends one byte and
// leaves the quitting to the event loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the simulator closes its line and removes
// its link on the way out.
void quitOnSignals(QCoreApplication& app) {
    // The pair must exist before the handlers are installed, since they write to it. If it can't
    // be made, SIGINT and SIGTERM keep the behaviour they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted then resume after the handler instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Writing to a pipe whose reader has gone now returns an error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
}

// Line traffic as a person reads it: control bytes spelt out.
QByteArray readable(const QByteArray& bytes) {
    QByteArray out;
    for (const char c : bytes) {
        // Where char is signed, bytes from 128 up are negative and would pass the "< 32" test.
        // Byte 0xE9 is -23 as such a char but 233 here, so it is copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "<CR>";
        } else if (c == '\n') {
            out += "<LF>";
        } else if (u == 26) {
            out += "<Ctrl-Z>";
        } else if (u == 27) {
            out += "<ESC>";
        } else if (u < 32 || u == 127) {
            // The remaining control bytes appear as decimal numbers: a tab becomes "<9>", a zero
            // byte "<0>".
            out += "<" + QByteArray::number(u) + ">";
        } else {
            out += c;
        }
    }
    return out;
}

void logLine(const QByteArray& text) {
    std::fprintf(stderr, "%s %s\n", qPrintable(QTime::currentTime().toString(u"hh:mm:ss.zzz")),
                 text.constData());
}

void logTraffic(ModemSimulator& modem) {
    QObject::connect(&modem, &ModemSimulator::commandReceived,
                     [](const QString& line) { logLine("<< " + readable(line.toLatin1())); });
    QObject::connect(&modem, &ModemSimulator::replied,
                     [](const QByteArray& bytes) { logLine(">> " + readable(bytes)); });
    // The text goes through readable() so that a message with line breaks still takes one log
    // line.
    QObject::connect(&modem, &ModemSimulator::messageSent, [](const SentMessage& m) {
        logLine("sent #" + QByteArray::number(m.reference) + " to " + m.destination.toUtf8() +
                ": " + readable(m.text.toUtf8()));
    });
    QObject::connect(&modem, &ModemSimulator::vanished, [] { logLine("line closed"); });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora-modem-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A simulated GSM modem on a pseudo-terminal. Prints the device path, "
                       "then reads control commands on standard input (type \"help\")."));
    parser.addHelpOption();
    const QCommandLineOption link(
        QStringLiteral("link"),
        QStringLiteral("Also make a symbolic link at <path> to the device."),
        QStringLiteral("path"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Wait <ms> milliseconds before every answer."),
                                   QStringLiteral("ms"));
    const QCommandLineOption submitDelay(
        QStringLiteral("submit-delay"),
        QStringLiteral("Wait <ms> milliseconds more before the network's answer to a submitted "
                       "text (\"+CMGS:\" or \"+CMS ERROR\"); what the modem says after it waits "
                       "too."),
        QStringLiteral("ms"));
    const QCommandLineOption modeQuery(
        QStringLiteral("cmgf-read"),
        QStringLiteral("Answer the read form \"AT+CMGF?\" with the mode (answer, the default), "
                       "a bare \"OK\" (ok) or \"ERROR\" (error), as some modems do."),
        QStringLiteral("answer|ok|error"));
    const QCommandLineOption quiet(
        QStringLiteral("quiet"), QStringLiteral("Do not log the line traffic on standard error."));
    parser.addOptions({link, delay, submitDelay, modeQuery, quiet});
    // Handles --help and unknown options itself by ending the process, so the code below sees only
    // options that parsed.
    parser.process(app);

    ModemSimulator modem;
    // Pairs each millisecond option with its setter, so both share one check. Another such option
    // needs only a new pair, if its setter has the same signature.
    for (const auto& [option, apply] :
         {std::pair{&delay, &ModemSimulator::setAnswerDelayMs},
          std::pair{&submitDelay, &ModemSimulator::setSubmitAnswerDelayMs}}) {
        if (!parser.isSet(*option)) continue;
        bool ok = false;
        const int ms = parser.value(*option).toInt(&ok);
        // "abc", "1.5" and an empty value clear ok; "-5" converts, so the sign is tested
        // separately. 0 is accepted.
        if (!ok || ms < 0) {
            std::fprintf(stderr, "velmora-modem-sim: --%s takes milliseconds\n",
                         qPrintable(option->names().first()));
            return 1;
        }
        (modem.*apply)(ms);
    }
    if (parser.isSet(modeQuery)) {
        AtInterpreter::ModeQuery answer;
        // answer has no initial value, so it is used only once the name has been recognised.
        if (!AtInterpreter::modeQueryFromName(parser.value(modeQuery), &answer)) {
            std::fprintf(stderr, "velmora-modem-sim: --cmgf-read takes answer, ok or error\n");
            return 1;
        }
        modem.setModeQuery(answer);
    }
    if (parser.isSet(link)) modem.setLink(parser.value(link));
    if (!modem.start()) {
        std::fprintf(stderr, "velmora-modem-sim: %s\n", qPrintable(modem.errorString()));
        return 1;
    }
    std::printf("%s\n", qPrintable(modem.devicePath()));
    // Standard output is fully buffered when it is a pipe, so without the flush a test waiting for
    // the path could hang while the event loop runs.
    std::fflush(stdout);

    if (!parser.isSet(quiet)) logTraffic(modem);
    quitOnSignals(app);
    // Created after the path is printed, so nothing the console writes can come before that first
    // line. Being declared after modem, it is also destroyed before it.
    SimConsole console(modem);
    QObject::connect(&console, &SimConsole::quitRequested, &app, &QCoreApplication::quit);
    return app.exec();
}
