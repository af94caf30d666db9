#include "engine/ProgramStart.h"

#include <csignal>
#include <cstdio>

#include "engine/TerminalCommand.h"
#include "store/DatabaseAddress.h"

namespace {

// The option stands in for the variable, so that everything the program opens
// (and a copy it restarts) works on the same database. A wrong address ends
// the program before anything is opened, with status 2.
std::optional<int> takeDatabaseAddress(const CommandLine& line) {
    if (line.action == CommandLine::Action::Help || line.action == CommandLine::Action::Version ||
        line.action == CommandLine::Action::Refused)
        return std::nullopt;
    if (!line.database.isEmpty()) qputenv(DatabaseAddress::kVariable, line.database.toLocal8Bit());
    if (!line.workstation.isEmpty()) qputenv("VELMORA_WORKSTATION", line.workstation.toLocal8Bit());
    const QString address = qEnvironmentVariable(DatabaseAddress::kVariable).trimmed();
    if (address.isEmpty()) return std::nullopt;
    QString problem;
    if (DatabaseAddress::parse(address, &problem)) return std::nullopt;
    std::fprintf(stderr, "velmora: %s\n", qUtf8Printable(problem));
    return 2;
}

}  // namespace

int programMain(int argc, char** argv,
                const std::function<int(const CommandLine&, const QElapsedTimer&)>& runGateway) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    // A full disk or a file-size limit must come back as a write error that the
    // program reports, not as a signal that kills it mid-write.
    std::signal(SIGXFSZ, SIG_IGN);

    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = CommandLine::parse(args);
    if (const std::optional<int> refusal = takeDatabaseAddress(line)) return *refusal;
    if (const std::optional<int> status = runTerminalCommand(argc, argv, line, args))
        return *status;
    return runGateway(line, sinceStart);
}

void reportStarted(const QElapsedTimer& sinceStart) {
    std::fprintf(stderr, "velmora: started after %lld ms\n",
                 static_cast<long long>(sinceStart.elapsed()));
    std::fflush(stderr);
}

bool startupReportRequested() {
    return qEnvironmentVariableIntValue("VELMORA_REPORT_STARTUP") == 1;
}
