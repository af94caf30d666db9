#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "engine/CommandLine.h"

// What either program answers from the terminal without starting a gateway:
// the help, the version, a refused command line, the settings commands and a
// new administrator. Returns the exit status, or nothing when the command line
// asks for the gateway itself.
std::optional<int> runTerminalCommand(int argc, char** argv, const CommandLine& line,
                                      const QStringList& args);

// The reports are laid out in pages, which needs the Qt GUI libraries that
// the headless program does not load: the window program registers its
// report writer here, and without one --report is refused.
using ReportCommand = std::function<int(int argc, char** argv, const CommandLine& line)>;
void setReportCommand(ReportCommand command);
