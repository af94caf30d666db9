#pragma once

#include <QElapsedTimer>
#include <functional>

#include "engine/CommandLine.h"

// The start shared by the window program and the headless one: the clock of
// the start-up report, writes that fail rather than kill on a full disk, and
// the terminal commands, answered without a gateway. Anything else runs the
// gateway the program's own way; its exit status is the program's.
int programMain(int argc, char** argv,
                const std::function<int(const CommandLine&, const QElapsedTimer&)>& runGateway);

// "velmora: started after N ms" on standard error, when the gateway's engines
// are armed: for checks, benchmarks and a supervisor that waits for it.
void reportStarted(const QElapsedTimer& sinceStart);
// Whether that report is asked for without --quit-after-start.
bool startupReportRequested();
