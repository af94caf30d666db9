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
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "ProgramRig.h"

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

// One simulated modem in a process of its own.
class Sim {
public:
    ~Sim() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.terminate();
        if (!p_.waitForFinished(5000)) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    bool start(const Latency& l, QString* error) {
        QStringList args{QStringLiteral("--quiet")};
        if (l.answerMs > 0) args << QStringLiteral("--delay") << QString::number(l.answerMs);
        if (l.submitMs > 0) args << QStringLiteral("--submit-delay") << QString::number(l.submitMs);
        p_.start(QStringLiteral(VELMORA_MODEM_SIM), args);
        QElapsedTimer t;
        t.start();
        while (!p_.canReadLine() && p_.state() != QProcess::NotRunning && t.elapsed() < 10000)
            p_.waitForReadyRead(100);
        path_ = QString::fromLocal8Bit(p_.readLine()).trimmed();
        if (path_.isEmpty())
            *error = QStringLiteral("the simulator gave no device: ") +
                     QString::fromLocal8Bit(p_.readAllStandardError());
        return !path_.isEmpty();
    }
    QString path() const { return path_; }
    bool running() const { return p_.state() == QProcess::Running; }
    // How many texts it accepted, by its console's "sent" command (-1: no answer).
    int accepted() {
        p_.write("sent\n");
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            while (p_.canReadLine()) {
                const QByteArray line = p_.readLine().trimmed();
                if (line.startsWith("ok ")) return line.mid(3).toInt();
            }
            p_.waitForReadyRead(100);
        }
        return -1;
    }

private:
    QProcess p_;
    QString path_;
};

// A terminal command of the program (settings, the first user), to its end.
bool terminalCommand(const QString& home, const QStringList& args, const QByteArray& input,
                     QString* error) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home));
    p.start(QStringLiteral(VELMORA_BINARY), args);
    p.write(input);
    p.closeWriteChannel();
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *error = args.join(u' ') + QStringLiteral(": ") +
             QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.state() != QProcess::NotRunning) p.kill();
    return false;
}

// A fresh application folder with a first user and the modems and the
// submission server set, as a user would from a terminal.
bool configure(const QString& home, const std::vector<std::unique_ptr<Sim>>& sims, quint16 port,
               QString* error) {
    if (!terminalCommand(home, {QStringLiteral("--add-user")},
                         "chief\nChief Dispatcher\nsecret\nsecret\n", error))
        return false;
    QStringList set;
    for (int i = 0; i < 2; ++i) {
        const QString modem = QStringLiteral("GSM%1").arg(i + 1);
        const bool on = i < int(sims.size());
        set << QStringLiteral("--set")
            << QStringLiteral("Modem %1=%2")
                   .arg(modem, on ? QStringLiteral("on") : QStringLiteral("off"));
        if (on)
            set << QStringLiteral("--set")
                << QStringLiteral("Device %1=%2").arg(modem, sims[size_t(i)]->path());
    }
    set << QStringLiteral("--set") << QStringLiteral("MessageSocket=on") << QStringLiteral("--set")
        << QStringLiteral("MessageSocket1=%1").arg(port) << QStringLiteral("--set")
        << QStringLiteral("Listen address=127.0.0.1");
    // A submission's password check holds the window for about a quarter of a
    // second (Argon2id) and is not the modems' doing: the submissions are
    // taken without it, so that the stall measured is the modem engine's.
    set << QStringLiteral("--set") << QStringLiteral("Authentification=off");
    return terminalCommand(home, set, {}, error);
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

bool submit(quint16 port, int i) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000)) return false;
    s.write(QStringLiteral("07221%1,chief,secret,Road bench message %2\r\n")
                .arg(i, 5, 10, QLatin1Char('0'))
                .arg(i)
                .toUtf8());
    const bool written = s.waitForBytesWritten(5000);
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState) s.waitForDisconnected(5000);
    return written;
}

struct Counts {
    int rows = 0, sent = 0, failed = 0, failedTries = 0;
};

// Reads the rows through a connection of its own, never writing.
class Rows {
public:
    explicit Rows(const QString& home) {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db_.setDatabaseName(home + QStringLiteral("/Data/MainDatabase.dbe"));
        db_.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        db_.open();
    }
    ~Rows() {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(kName);
    }
    std::optional<Counts> counts() {
        QSqlQuery q(db_);
        // C7n 2 is sent, 3 failed; C9 counts a row's failed tries.
        if (!q.exec(
                QStringLiteral("SELECT COUNT(*), COALESCE(SUM(C7n = 2), 0), "
                               "COALESCE(SUM(C7n = 3), 0), COALESCE(SUM(C9), 0) FROM Messages")) ||
            !q.next())
            return std::nullopt;
        return Counts{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt(),
                      q.value(3).toInt()};
    }

private:
    static constexpr QLatin1StringView kName{"road-bench"};
    QSqlDatabase db_;
};

// Starts one simulator per modem, all with the same latency.
bool startSims(std::vector<std::unique_ptr<Sim>>& sims, int modems, const Latency& l,
               QString* error) {
    for (int i = 0; i < modems; ++i) {
        sims.push_back(std::make_unique<Sim>());
        if (!sims.back()->start(l, error)) return false;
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
    std::vector<std::unique_ptr<Sim>> sims;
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
    const std::vector<std::unique_ptr<Sim>> none;
    const quint16 port = freePort();
    QString error;
    Program program;
    if (!configure(home.path(), none, port, &error) || !program.start(home.path(), &error) ||
        !submit(port, 0)) {
        std::printf("  (no figure for one submission: %s)\n", qPrintable(error));
        return std::numeric_limits<double>::quiet_NaN();
    }
    Rows rows(home.path());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000) {
        pause(kPollMs);
        program.drain();
        const std::optional<Counts> c = rows.counts();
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
    Counts counts;
    int accepted = -1;
    double stallMs = kNone, cpuMs = kNone, engineCpuMsPerMessage = kNone;
};

Result runCase(int modems, const Latency& l, int perModem, std::optional<Idle> idle) {
    Result r;
    r.messages = modems * perModem;
    QTemporaryDir home;
    std::vector<std::unique_ptr<Sim>> sims;
    Program program;
    const quint16 port = freePort();
    QString error;
    if (!startSims(sims, modems, l, &error) || !configure(home.path(), sims, port, &error) ||
        !program.start(home.path(), &error)) {
        r.note = error;
        return r;
    }
    r.ran = true;
    Rows rows(home.path());
    const double cpuBefore = program.cpuMs();
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < r.messages; ++i) {
        if (!submit(port, i)) {
            r.note = QStringLiteral("submission %1 not taken; ").arg(i + 1);
            break;
        }
    }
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
        const std::optional<Counts> c = rows.counts();
        if (!c) continue;  // the table is being written; look again
        r.counts = *c;
        if (std::isnan(r.firstSentS) && c->sent > 0) r.firstSentS = double(clock.elapsed()) / 1e3;
        // Failed rows are final too: there is no use waiting for them.
        if (c->rows >= r.messages && c->sent + c->failed >= c->rows) break;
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
        "that finds work starts the next text as soon as the last is done.\n"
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
    };
    std::vector<Case> cases;
    for (const Latency& l : kLatencies)
        for (int modems : {1, 2}) {
            const QString name = QStringLiteral("%1x-%2").arg(modems).arg(QLatin1String(l.name));
            if (filter.isEmpty() || name.contains(filter)) cases.push_back({modems, &l, name});
        }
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

    QMap<QString, double> oneModem;  // s/text with one modem, by latency
    for (const Case& c : cases) {
        const Result r = runCase(c.modems, *c.latency, perModem, idle.value(c.modems));
        const double perText = r.finished ? r.wallS / r.messages : kNone;
        if (c.modems == 1 && r.finished) oneModem[QLatin1String(c.latency->name)] = perText;
        const double speedUp =
            c.modems == 2 && r.finished && oneModem.contains(QLatin1String(c.latency->name))
                ? oneModem[QLatin1String(c.latency->name)] / perText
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
