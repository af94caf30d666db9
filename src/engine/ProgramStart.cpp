#include "engine/ProgramStart.h"

#include <csignal>
#include <cstdio>

#include "engine/TerminalCommand.h"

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
