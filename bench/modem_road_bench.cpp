// The whole program against simulated modems, driven from outside as a user
// would: a fresh application folder per case, settings through the terminal
// command, texts submitted over TCP, velmora-modem-sim processes on the lines,
// the database read (read-only) to see the rows go out.
// Usage: modem_road_bench [messages-per-modem] [case-filter]
//   messages-per-modem  texts per modem in a case (10 unless given)
//   case-filter         runs only the cases whose name contains it, e.g. "2x-all-0.2s"
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "MessageCounts.h"
#include "ProgramRig.h"
#include "SimModem.h"

using namespace program_rig;

namespace {

constexpr int kPollMs = 100;
// An idle program's processor time is taken over this long, once per modem count.
constexpr int kIdleMs = 20000;

struct Latency {
    const char* name;
    const char* what;
    int answerMs;  // every answer
    int submitMs;  // on top, the network's answer to a text
    // Seconds per text and modem, steady, that the engine means to keep
    // (0: none); with two modems, at least kTwoModemSpeedUp times one.
    double goalS;
};
constexpr Latency kLatencies[] = {
    {"at-once", "every answer at once", 0, 0, 0.05},
    {"text-3s", "the text's answer after 3 s", 0, 3000, 3.1},
    {"all-0.2s", "every answer after 0.2 s", 200, 0, 0},
    {"all-0.3s", "every answer after 0.3 s", 300, 0, 0.7},
    {"all-1s", "every answer after 1 s", 1000, 0, 2.2},
};
constexpr double kTwoModemSpeedUp = 1.9;

// User and system processor time of a running process so far, from outside.
double processCpuMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray stat = f.readAll();
    // The command name may hold blanks; the fields after it may not.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

QStringList simArguments(const Latency& l) {
    QStringList args;
    if (l.answerMs > 0) args << QStringLiteral("--delay") << QString::number(l.answerMs);
    if (l.submitMs > 0) args << QStringLiteral("--submit-delay") << QString::number(l.submitMs);
    return args;
}

bool configure(const QString& home, const std::vector<std::unique_ptr<SimModem>>& sims,
               quint16 port, QString* error) {
    QStringList devices;
    for (const auto& s : sims) devices << s->path();
    return configureGateway(QStringLiteral(VELMORA_BINARY), home, devices, port, error);
}

bool submit(quint16 port, int i) {
    return submitLine(port, QStringLiteral("07221%1,chief,secret,Road bench message %2")
                                .arg(i, 5, 10, QLatin1Char('0'))
                                .arg(i)
                                .toUtf8());
}

// The running program, asked to report its start-up and its event loop.
class Program {
public:
    ~Program() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.kill();
        p_.waitForFinished();
    }
    bool start(const QString& home, QString* error) {
        QProcessEnvironment env = programEnvironment(home);
        env.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));
        env.insert(QStringLiteral("VELMORA_REPORT_LOOP"), QStringLiteral("1"));
        p_.setProcessEnvironment(env);
        p_.setStandardOutputFile(QProcess::nullDevice());
        // A second start of the same folder reads only what this run says.
        err_.clear();
        lifetime_.start();
        p_.start(QStringLiteral(VELMORA_BINARY), QStringList{});
        QElapsedTimer t;
        t.start();
        while (!err_.contains("started after") && p_.state() != QProcess::NotRunning &&
               t.elapsed() < 60000) {
            p_.waitForReadyRead(100);
            err_ += p_.readAllStandardError();
        }
        if (err_.contains("started after")) return true;
        *error =
            QStringLiteral("the program did not start: ") + QString::fromLocal8Bit(err_).trimmed();
        return false;
    }
    // Keeps its standard error from filling the pipe.
    void drain() { err_ += p_.readAllStandardError(); }
    double cpuMs() const { return processCpuMs(p_.processId()); }
    bool running() const { return p_.state() == QProcess::Running; }
    double lifetimeS() const { return double(lifetime_.elapsed()) / 1e3; }

    struct End {
        double stallMs = std::numeric_limits<double>::quiet_NaN();
        double cpuMs = std::numeric_limits<double>::quiet_NaN();
    };
    // Ends it with SIGTERM, as a service manager would, and reads its report.
    End stop() {
        p_.terminate();
        const QByteArray key = "longest event-loop stall ";
        QElapsedTimer t;
        t.start();
        while (!err_.contains(key) && p_.state() != QProcess::NotRunning && t.elapsed() < 20000) {
            p_.waitForReadyRead(100);
            drain();
        }
        if (!p_.waitForFinished(5000)) {
            p_.kill();
            p_.waitForFinished();
        }
        drain();
        End end;
        const qsizetype at = err_.indexOf(key);
        if (at < 0) return end;
        const QByteArray line = err_.mid(at + key.size()).split('\n').first();
        end.stallMs = line.split(' ').first().toDouble();
        const qsizetype cpu = line.indexOf("processor time ");
        if (cpu >= 0) end.cpuMs = line.mid(cpu + 15).split(' ').first().toDouble();
        return end;
    }

private:
    QProcess p_;
    QByteArray err_;
    QElapsedTimer lifetime_;
};

// Starts one simulator per modem, all with the same latency.
bool startSims(std::vector<std::unique_ptr<SimModem>>& sims, int modems, const Latency& l,
               QString* error) {
    for (int i = 0; i < modems; ++i) {
        sims.push_back(std::make_unique<SimModem>(QStringLiteral(VELMORA_MODEM_SIM)));
        if (!sims.back()->start(simArguments(l), error)) return false;
    }
    return true;
}

// Processor time an idle program spends per second with this many modems on:
// the send loops looking at an empty queue, the program's own timers and the
// report's beat. Taken once between two readings after start-up.
struct Idle {
    double cpuMsPerSecond = 0;
    double stallMs = 0;
};
std::optional<Idle> idleProgram(int modems) {
    QTemporaryDir home;
    std::vector<std::unique_ptr<SimModem>> sims;
    QString error;
    Program program;
    if (!startSims(sims, modems, kLatencies[0], &error) ||
        !configure(home.path(), sims, freePort(), &error) || !program.start(home.path(), &error)) {
        std::printf("  (no idle baseline with %d modem(s): %s)\n", modems, qPrintable(error));
        return std::nullopt;
    }
    pause(2000);
    const double from = program.cpuMs();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < kIdleMs) {
        pause(kPollMs);
        program.drain();
    }
    const double to = program.cpuMs();
    const double seconds = double(t.elapsed()) / 1e3;
    const Program::End end = program.stop();
    if (from < 0 || to < 0) return std::nullopt;
    return Idle{(to - from) / seconds, end.stallMs};
}

// The longest stall of a program that takes one submission with no modem on:
// what the intake and its password check cost the window thread, which every
// case below pays once too.
double oneSubmissionStallMs() {
    QTemporaryDir home;
    const std::vector<std::unique_ptr<SimModem>> none;
    const quint16 port = freePort();
    QString error;
    Program program;
    if (!configure(home.path(), none, port, &error) || !program.start(home.path(), &error) ||
        !submit(port, 0)) {
        std::printf("  (no figure for one submission: %s)\n", qPrintable(error));
        return std::numeric_limits<double>::quiet_NaN();
    }
    MessageCountReader rows(home.path(), QStringLiteral("road-bench"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        pause(kPollMs);
        program.drain();
        const std::optional<MessageCounts> c = rows.counts();
        if (c && c->rows > 0) break;
    }
    pause(1000);
    return program.stop().stallMs;
}

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

struct Result {
    bool ran = false, finished = false;
    QString note;
    int messages = 0;
    double wallS = 0, firstSentS = kNone;
    MessageCounts counts;
    int accepted = -1;
    double stallMs = kNone, cpuMs = kNone, engineCpuMsPerMessage = kNone;
};

// Both modems switched on or off from a terminal, as a user would.
bool switchModems(const QString& home, int modems, bool on, QString* error) {
    QStringList set;
    for (int i = 1; i <= modems; ++i)
        set << QStringLiteral("--set")
            << QStringLiteral("Modem GSM%1=%2").arg(i).arg(on ? "on" : "off");
    return terminalCommand(QStringLiteral(VELMORA_BINARY), home, set, {}, error);
}

// With queuedFirst the texts are submitted while the modems are off and the
// program is started again with them on: the case then times the send loops
// on a full queue, without the submissions' own pace (one connection at a
// time) setting it.
Result runCase(int modems, const Latency& l, int perModem, std::optional<Idle> idle,
               bool queuedFirst) {
    Result r;
    r.messages = modems * perModem;
    QTemporaryDir home;
    std::vector<std::unique_ptr<SimModem>> sims;
    Program program;
    const quint16 port = freePort();
    QString error;
    if (!startSims(sims, modems, l, &error) || !configure(home.path(), sims, port, &error) ||
        (queuedFirst && !switchModems(home.path(), modems, false, &error)) ||
        !program.start(home.path(), &error)) {
        r.note = error;
        return r;
    }
    r.ran = true;
    MessageCountReader rows(home.path(), QStringLiteral("road-bench"));
    const auto submitAll = [&] {
        for (int i = 0; i < r.messages; ++i)
            if (!submit(port, i)) {
                r.note = QStringLiteral("submission %1 not taken; ").arg(i + 1);
                return false;
            }
        return true;
    };
    if (queuedFirst) {
        bool queued = submitAll();
        QElapsedTimer wait;
        wait.start();
        while (queued && wait.elapsed() < 60000) {
            const std::optional<MessageCounts> c = rows.counts();
            if (c && c->queued == r.messages) break;
            pause(kPollMs);
            program.drain();
        }
        program.stop();
        if (!queued || !switchModems(home.path(), modems, true, &error) ||
            !program.start(home.path(), &error)) {
            r.note += error;
            return r;
        }
    }
    const double cpuBefore = program.cpuMs();
    QElapsedTimer clock;
    clock.start();
    if (!queuedFirst) submitAll();
    const qint64 limitMs = 30000 + qint64(r.messages) * 15000;
    while (clock.elapsed() < limitMs) {
        pause(kPollMs);
        program.drain();
        // Ended by a crash or by someone else's signal: the case has no figures.
        if (!program.running() ||
            std::any_of(sims.begin(), sims.end(), [](const auto& m) { return !m->running(); })) {
            r.note = QStringLiteral("%1 ended during the case after %2 s; ")
                         .arg(program.running() ? QStringLiteral("a simulator")
                                                : QStringLiteral("the program"))
                         .arg(double(clock.elapsed()) / 1e3, 0, 'f', 1);
            break;
        }
        const std::optional<MessageCounts> c = rows.counts();
        if (!c) continue;  // the table is being written; look again
        r.counts = *c;
        if (std::isnan(r.firstSentS) && c->sent > 0) r.firstSentS = double(clock.elapsed()) / 1e3;
        if (c->settled(r.messages)) break;
    }
    r.wallS = double(clock.elapsed()) / 1e3;
    r.finished = r.counts.sent == r.messages;
    const double cpuAfter = program.cpuMs();
    if (idle && cpuBefore >= 0 && cpuAfter >= 0)
        r.engineCpuMsPerMessage =
            (cpuAfter - cpuBefore - idle->cpuMsPerSecond * r.wallS) / r.messages;
    r.accepted = 0;
    for (const auto& s : sims) {
        const int n = s->accepted();
        r.accepted = n < 0 || r.accepted < 0 ? -1 : r.accepted + n;
    }
    const Program::End end = program.stop();
    r.stallMs = end.stallMs;
    r.cpuMs = end.cpuMs;
    if (!r.finished) {
        r.note +=
            QStringLiteral("did not finish: %1 of %2 sent").arg(r.counts.sent).arg(r.messages);
        if (r.counts.failed > 0) r.note += QStringLiteral(", %1 failed").arg(r.counts.failed);
        if (r.counts.rows < r.messages)
            r.note += QStringLiteral(", %1 rows stored").arg(r.counts.rows);
    }
    return r;
}

QByteArray number(double v, int decimals) {
    return std::isnan(v) ? QByteArray("-") : QByteArray::number(v, 'f', decimals);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int perModem = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const QString filter = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    std::printf(
        "modem_road_bench: seconds per text through the whole program (velmora) and one or\n"
        "two simulated modems (velmora-modem-sim processes), at several modem latencies.\n"
        "Each case: a fresh application folder, %d text(s) per modem submitted over TCP at\n"
        "once, timed from the first submission until every row is \"SMS sent\" (or every row\n"
        "is final, or the time limit passes). A new row wakes a sleeping send loop, and a loop\n"
        "that finds work starts the next text as soon as the last is done. The \"-queued\"\n"
        "cases submit every text with the modems off, then start the program again with\n"
        "them on: they time the send loops on a full queue, s/text from the first text sent.\n"
        "  failed tries  the rows' failed tries (C9), summed\n"
        "  accepted      texts the simulators accepted (more than sent: a text went out twice)\n"
        "  steady        seconds per text and modem after the first text went out\n"
        "  speed-up      s/text with one modem / s/text with two, at the same latency\n"
        "  stall         the longest time the program's window thread left its event loop\n"
        "                unserved (its own 5 ms beat, as it reports on exit); the lines\n"
        "                before the table give it for an idle program and for one taking\n"
        "                a single submission with no modem on, for comparison\n"
        "  cpu           the program's processor time on exit, start-up included\n"
        "  engine cpu    processor time per text from the first submission on, less an idle\n"
        "                program's over the same time (from /proc, 10 ms ticks)\n"
        "  goal          \"met\" when the steady s/text is within the goal for its latency and,\n"
        "                with two modems, the speed-up is at least %.1f with no failed try\n\n",
        perModem, kTwoModemSpeedUp);

    struct Case {
        int modems;
        const Latency* latency;
        QString name;
        bool queuedFirst = false;
    };
    std::vector<Case> cases;
    const auto add = [&](int modems, const Latency& l, bool queuedFirst) {
        const QString name = QStringLiteral("%1x-%2%3")
                                 .arg(modems)
                                 .arg(QLatin1String(l.name), queuedFirst ? "-queued" : "");
        if (filter.isEmpty() || name.contains(filter))
            cases.push_back({modems, &l, name, queuedFirst});
    };
    for (const Latency& l : kLatencies)
        for (int modems : {1, 2}) add(modems, l, false);
    // With every answer at once the submissions, not the modems, set the pace
    // of the cases above; these time the send loops alone.
    for (int modems : {1, 2}) add(modems, kLatencies[0], true);
    if (cases.empty()) {
        std::fprintf(stderr, "no case matches \"%s\"\n", qPrintable(filter));
        return 2;
    }

    QMap<int, std::optional<Idle>> idle;
    for (const Case& c : cases) {
        if (idle.contains(c.modems)) continue;
        std::printf("an idle program with %d modem(s) on, for %d s: ", c.modems, kIdleMs / 1000);
        std::fflush(stdout);
        idle[c.modems] = idleProgram(c.modems);
        if (idle[c.modems])
            std::printf("%.2f ms of processor time per second, longest stall %.1f ms\n",
                        idle[c.modems]->cpuMsPerSecond, idle[c.modems]->stallMs);
    }
    std::printf("one submission, no modem on: longest stall ");
    std::fflush(stdout);
    std::printf("%s ms\n", number(oneSubmissionStallMs(), 1).constData());
    std::printf("\n%-13s %6s %-28s %5s %7s %7s %8s %8s %6s %8s %8s %8s %8s %10s %-11s %s\n", "case",
                "modems", "latency", "texts", "first s", "s/text", "steady", "per min", "failed",
                "accepted", "speed-up", "stall ms", "cpu ms", "engine cpu", "goal", "");
    std::printf("%-13s %6s %-28s %5s %7s %7s %8s %8s %6s %8s %8s %8s %8s %10s\n", "", "", "", "",
                "", "", "s/modem", "", "tries", "", "", "", "", "ms/text");
    std::fflush(stdout);

    // s/text with one modem, by the case's name after "1x-"
    QMap<QString, double> oneModem;
    for (const Case& c : cases) {
        const Result r =
            runCase(c.modems, *c.latency, perModem, idle.value(c.modems), c.queuedFirst);
        double perText = r.finished ? r.wallS / r.messages : kNone;
        // A program started on a full queue waits a moment before its loops
        // begin; the pace is taken from the first text sent on.
        if (c.queuedFirst && r.finished && r.messages > 1)
            perText = (r.wallS - r.firstSentS) / (r.messages - 1);
        const QString kind = c.name.mid(3);
        if (c.modems == 1 && r.finished) oneModem[kind] = perText;
        const double speedUp = c.modems == 2 && r.finished && oneModem.contains(kind)
                                   ? oneModem[kind] / perText
                                   : kNone;
        // After the first text: each modem's pace once the loops are at work.
        const double steady =
            r.finished && perModem > 1 ? (r.wallS - r.firstSentS) / double(perModem - 1) : kNone;
        QByteArray goal = "-";
        if (c.latency->goalS > 0 && !std::isnan(steady)) {
            const bool met =
                steady <= c.latency->goalS && r.counts.failedTries == 0 &&
                (c.modems == 1 || (!std::isnan(speedUp) && speedUp >= kTwoModemSpeedUp));
            goal = (met ? "met " : "missed ") + QByteArray::number(c.latency->goalS, 'f', 2);
        }
        std::printf(
            "%-13s %6d %-28s %5d %7s %7s %8s %8s %6d %8s %8s %8s %8s %10s %-11s %s\n",
            qPrintable(c.name), c.modems, c.latency->what, r.messages,
            number(r.firstSentS, 1).constData(), number(perText, 3).constData(),
            number(steady, 3).constData(), number(60.0 / perText, 1).constData(),
            r.counts.failedTries, number(r.accepted < 0 ? kNone : r.accepted, 0).constData(),
            number(speedUp, 2).constData(), number(r.stallMs, 1).constData(),
            number(r.cpuMs, 0).constData(), number(r.engineCpuMsPerMessage, 1).constData(),
            goal.constData(), qPrintable(r.ran ? r.note : QStringLiteral("not run: ") + r.note));
        std::fflush(stdout);
    }
    return 0;
}
