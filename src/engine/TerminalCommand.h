#pragma once

#include <QStringList>
#include <optional>

#include "engine/CommandLine.h"

// What either program answers from the terminal without starting a gateway:
// the help, the version, a refused command line, the settings commands and a
// new administrator. Returns the exit status, or nothing when the command line
// asks for the gateway itself.
std::optional<int> runTerminalCommand(int argc, char** argv, const CommandLine& line,
                                      const QStringList& args);
