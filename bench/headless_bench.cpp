// The gateway without its window beside the windowed program, both driven from
// outside as a service manager and a submitter would: the time from process
// start until the submission server takes a connection, and the resident
// memory of the process idle and after two equal rounds of texts submitted
// over TCP and sent through two simulated modems (velmora-modem-sim).
// Usage: headless_bench [messages] [runs]
//   messages  texts in each of the two rounds (10000 unless given)
//   runs      start-ups whose median is taken (5 unless given)
// The windowed program runs on the offscreen platform unless QT_QPA_PLATFORM is
// set; the headless one gets no display at all.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "MessageCounts.h"
#include "Percentile.h"
#include "ProgramRig.h"
#include "SimModem.h"

using namespace program_rig;

namespace {

constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr int kModems = 2;
constexpr int kPollMs = 200;
// Start-up's own deferred work (the first loop ticks, the first refresh) is
// over by then, so the idle figure is the program at rest.
constexpr int kSettleMs = 5000;

struct Target {
    const char* name;
    QString binary;
    bool headless;
};

// A field of /proc/PID/status in KiB ("VmRSS", "VmHWM"); NaN once it is gone.
double statusKiB(qint64 pid, const QByteArray& field) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly)) return kNone;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toDouble();
    return kNone;
}

QProcessEnvironment environmentFor(const Target& target, const QString& home) {
    QProcessEnvironment env = programEnvironment(home);
    env.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));
    // Proof that the headless program needs no display: none is there for it.
    if (target.headless)
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QLatin1String(name));
    return env;
}

// One run of a program. Its standard error goes to a file in its application
// folder, as a journal would take it: a pipe that the bench fails to read in
// time would stall the program on its event lines and spoil every figure.
class Program {
public:
    ~Program() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.kill();
        p_.waitForFinished();
    }

    struct Start {
        double listeningMs = kNone;  // process start until a connect succeeds
        double reportedMs = kNone;   // its own "started after N ms"
    };

    // Starts it and waits until the submission server takes a connection and
    // the program has reported its start-up.
    std::optional<Start> start(const Target& target, const QString& home, quint16 port,
                               QString* error) {
        static int starts = 0;
        log_ = home + QStringLiteral("/stderr-%1.log").arg(++starts);
        p_.setProcessEnvironment(environmentFor(target, home));
        p_.setStandardOutputFile(QProcess::nullDevice());
        p_.setStandardErrorFile(log_);
        Start s;
        QElapsedTimer t;
        t.start();
        p_.start(target.binary, QStringList{});
        while (t.elapsed() < 60000 && p_.state() != QProcess::NotRunning) {
            if (std::isnan(s.listeningMs)) {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                // Refused at once while nothing listens; the wait only bounds a
                // connection the system holds in its backlog.
                if (probe.waitForConnected(1000)) s.listeningMs = double(t.nsecsElapsed()) / 1e6;
                probe.abort();
            }
            if (std::isnan(s.reportedMs)) s.reportedMs = reported();
            if (!std::isnan(s.listeningMs) && !std::isnan(s.reportedMs)) return s;
            p_.waitForFinished(2);
        }
        *error = QStringLiteral("%1 %2: %3")
                     .arg(QLatin1String(target.name),
                          p_.state() == QProcess::NotRunning
                              ? QStringLiteral("ended at start-up")
                              : QStringLiteral("did not listen within 60 s"),
                          QString::fromLocal8Bit(tail()).trimmed());
        return std::nullopt;
    }

    bool running() const { return p_.state() == QProcess::Running; }
    double kib(const char* field) const { return statusKiB(p_.processId(), field); }

    // Ends it with SIGTERM as a service manager would, and says how it ended.
    QString stop() {
        p_.terminate();
        if (!p_.waitForFinished(30000)) {
            p_.kill();
            p_.waitForFinished();
            return QStringLiteral("still running 30 s after it, killed");
        }
        if (p_.exitStatus() == QProcess::CrashExit) return QStringLiteral("ended by the signal");
        return QStringLiteral("status %1").arg(p_.exitCode());
    }

    QByteArray tail() const {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return {};
        if (f.size() > 2000) f.seek(f.size() - 2000);
        return f.readAll();
    }

private:
    double reported() const {
        QFile f(log_);
        if (!f.open(QIODevice::ReadOnly)) return kNone;
        const QByteArray text = f.read(64 * 1024);
        const QByteArray key = "started after ";
        const qsizetype at = text.indexOf(key);
        if (at < 0 || text.indexOf('\n', at) < 0) return kNone;
        return text.mid(at + key.size()).split(' ').first().toDouble();
    }

    QProcess p_;
    QString log_;
};

// A program on its own application folder with its own two modems.
struct Rig {
    const Target* target = nullptr;
    QTemporaryDir home;
    std::vector<std::unique_ptr<SimModem>> sims;
    quint16 port = 0;
    QString note;
    std::unique_ptr<MessageCountReader> rows;
    std::unique_ptr<Program> program;

    bool prepare(const Target& t) {
        target = &t;
        port = freePort();
        QStringList devices;
        for (int i = 0; i < kModems; ++i) {
            sims.push_back(std::make_unique<SimModem>(QStringLiteral(VELMORA_MODEM_SIM)));
            if (!sims.back()->start({}, &note)) return false;
            devices << sims.back()->path();
        }
        return configureGateway(t.binary, home.path(), devices, port, &note);
    }
    // Texts the modems took so far, all told (-1: a modem did not answer).
    int accepted() {
        int n = 0;
        for (const auto& s : sims) {
            const int one = s->accepted();
            if (one < 0) return -1;
            n += one;
        }
        return n;
    }
    bool alive() {
        if (program && !program->running()) {
            note = QStringLiteral("the program ended: ") + QString::fromLocal8Bit(program->tail());
            return false;
        }
        if (std::any_of(sims.begin(), sims.end(), [](const auto& s) { return !s->running(); })) {
            note = QStringLiteral("a simulator ended");
            return false;
        }
        return true;
    }
};

struct StartFigures {
    double listeningMs = kNone, reportedMs = kNone;
    QString ending;  // how the runs ended on SIGTERM, when all alike
};

StartFigures startUps(Rig& rig, int runs) {
    StartFigures f;
    QList<double> listening, reported;
    // The first start warms the page cache and is not counted.
    for (int i = 0; i <= runs; ++i) {
        Program p;
        const std::optional<Program::Start> s =
            p.start(*rig.target, rig.home.path(), rig.port, &rig.note);
        if (!s) return f;
        const QString ending = p.stop();
        f.ending = i == 0 || ending == f.ending ? ending : QStringLiteral("not all alike");
        if (i == 0) continue;
        listening << s->listeningMs;
        reported << s->reportedMs;
    }
    f.listeningMs = median(listening);
    f.reportedMs = median(reported);
    return f;
}

struct MemoryFigures {
    double idleKiB = kNone, firstKiB = kNone, secondKiB = kNone, peakKiB = kNone;
    double firstS = kNone, secondS = kNone;  // each round, first submission to last row sent
};

// Submits one round of texts to a program; false when one is not taken.
bool submitRound(Rig& rig, int from, int count) {
    for (int i = from; i < from + count; ++i) {
        const QByteArray line = QStringLiteral("07223%1,chief,secret,Headless bench message %2")
                                    .arg(i, 5, 10, QLatin1Char('0'))
                                    .arg(i)
                                    .toUtf8();
        if (!submitLine(rig.port, line)) {
            rig.note = QStringLiteral("submission %1 not taken").arg(i + 1);
            return false;
        }
    }
    return true;
}

// Runs both rigs' rounds side by side: the modems set the pace (one text a
// second each), so the programs wait on them, not on each other.
void memoryRounds(std::vector<Rig*> rigs, int messages, std::vector<MemoryFigures>& out) {
    std::vector<bool> ok(rigs.size(), true);
    for (size_t r = 0; r < rigs.size(); ++r) {
        rigs[r]->program = std::make_unique<Program>();
        ok[r] = bool(rigs[r]->program->start(*rigs[r]->target, rigs[r]->home.path(), rigs[r]->port,
                                             &rigs[r]->note));
        if (ok[r])
            rigs[r]->rows = std::make_unique<MessageCountReader>(
                rigs[r]->home.path(), QStringLiteral("headless-bench-%1").arg(r));
    }
    pause(kSettleMs);
    for (size_t r = 0; r < rigs.size(); ++r)
        if (ok[r]) out[r].idleKiB = rigs[r]->program->kib("VmRSS");

    for (int round = 1; round <= 2; ++round) {
        const int expected = round * messages;
        QElapsedTimer clock;
        clock.start();
        std::vector<double> took(rigs.size(), kNone);
        std::vector<qint64> began(rigs.size(), 0);
        for (size_t r = 0; r < rigs.size(); ++r) {
            began[r] = clock.elapsed();
            ok[r] = ok[r] && submitRound(*rigs[r], (round - 1) * messages, messages);
        }
        // Room for modems that answer slowly and for a slow machine: a text a
        // second on each modem at worst.
        const qint64 limitMs = 120000 + qint64(messages) * 1500;
        while (clock.elapsed() < limitMs) {
            bool waiting = false;
            for (size_t r = 0; r < rigs.size(); ++r) {
                if (!ok[r] || !std::isnan(took[r])) continue;
                if (!rigs[r]->alive()) {
                    ok[r] = false;
                    continue;
                }
                // The hourly archive move takes sent rows out of "Messages" on
                // a long run, so what went out is counted at the modems; the
                // failed rows stay in the table.
                const std::optional<MessageCounts> c = rigs[r]->rows->counts();
                const int accepted = rigs[r]->accepted();
                if (c && accepted >= 0 && c->queued == 0 && accepted + c->failed >= expected) {
                    took[r] = double(clock.elapsed() - began[r]) / 1e3;
                    if (accepted != expected)
                        rigs[r]->note += QStringLiteral("round %1: %2 of %3 sent, %4 failed; ")
                                             .arg(round)
                                             .arg(accepted)
                                             .arg(expected)
                                             .arg(c->failed);
                } else {
                    waiting = true;
                }
            }
            if (!waiting) break;
            pause(kPollMs);
        }
        pause(kSettleMs);
        for (size_t r = 0; r < rigs.size(); ++r) {
            if (!ok[r]) continue;
            if (std::isnan(took[r])) {
                rigs[r]->note +=
                    QStringLiteral("round %1 not done in %2 s; ").arg(round).arg(limitMs / 1000);
                ok[r] = false;
                continue;
            }
            (round == 1 ? out[r].firstKiB : out[r].secondKiB) = rigs[r]->program->kib("VmRSS");
            (round == 1 ? out[r].firstS : out[r].secondS) = took[r];
        }
    }
    for (size_t r = 0; r < rigs.size(); ++r) {
        if (!rigs[r]->program->running()) continue;
        out[r].peakKiB = rigs[r]->program->kib("VmHWM");
        rigs[r]->program->stop();
        rigs[r]->rows.reset();
    }
}

QByteArray number(double v, int decimals) {
    return std::isnan(v) ? QByteArray("-") : QByteArray::number(v, 'f', decimals);
}

QByteArray mib(double kib) {
    return number(kib / 1024.0, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int messages = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    const Target targets[] = {
        {"velmora (window)", QStringLiteral(VELMORA_BINARY), false},
        {"velmora-headless", QStringLiteral(VELMORA_HEADLESS), true},
    };
    std::printf(
        "headless_bench: the headless program beside the windowed one (offscreen), each on a\n"
        "fresh application folder with two simulated modems answering at once.\n"
        "  start-up    median of %d starts after one unmeasured: from process start until a\n"
        "              TCP connect to the submission port succeeds, and the program's own\n"
        "              \"started after N ms\"; each start ended by SIGTERM\n"
        "  memory      VmRSS of the process %d s after start-up, after a round of %d texts\n"
        "              submitted over TCP and sent, and after a second round of %d; growth\n"
        "              is the second round's; peak is VmHWM. Both programs take their rounds\n"
        "              at the same time, each at the pace of its two modems\n\n",
        runs, kSettleMs / 1000, messages, messages);
    std::fflush(stdout);

    std::vector<std::unique_ptr<Rig>> rigs;
    for (const Target& t : targets) {
        auto rig = std::make_unique<Rig>();
        if (!QFileInfo(t.binary).isExecutable()) {
            std::printf("%s: not built (%s), left out\n", t.name, qPrintable(t.binary));
            continue;
        }
        if (!rig->prepare(t)) {
            std::printf("%s: not set up: %s\n", t.name, qPrintable(rig->note));
            continue;
        }
        rigs.push_back(std::move(rig));
    }
    if (rigs.empty()) return 1;

    std::printf("%-18s %5s %13s %12s  %s\n", "start-up", "runs", "listening ms", "reported ms",
                "on SIGTERM");
    for (auto& rig : rigs) {
        const StartFigures f = startUps(*rig, runs);
        std::printf("%-18s %5d %13s %12s  %s\n", rig->target->name, runs,
                    number(f.listeningMs, 1).constData(), number(f.reportedMs, 1).constData(),
                    qPrintable(std::isnan(f.listeningMs) ? rig->note : f.ending));
        std::fflush(stdout);
    }

    std::vector<Rig*> running;
    for (auto& rig : rigs) running.push_back(rig.get());
    std::vector<MemoryFigures> memory(rigs.size());
    memoryRounds(running, messages, memory);

    std::printf("\nresident memory, MiB (%d texts a round)\n", messages);
    std::printf("%-18s %8s %10s %10s %8s %8s %9s %9s  %s\n", "program", "idle",
                qPrintable(QStringLiteral("after %1").arg(messages)),
                qPrintable(QStringLiteral("after %1").arg(2 * messages)), "growth", "peak",
                "round 1 s", "round 2 s", "");
    for (size_t r = 0; r < rigs.size(); ++r) {
        const MemoryFigures& m = memory[r];
        const QString note = rigs[r]->note;
        std::printf("%-18s %8s %10s %10s %8s %8s %9s %9s  %s\n", rigs[r]->target->name,
                    mib(m.idleKiB).constData(), mib(m.firstKiB).constData(),
                    mib(m.secondKiB).constData(), mib(m.secondKiB - m.firstKiB).constData(),
                    mib(m.peakKiB).constData(), number(m.firstS, 0).constData(),
                    number(m.secondS, 0).constData(), qPrintable(note.trimmed()));
    }
    return 0;
}
