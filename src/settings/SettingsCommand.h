#pragma once

#include <QStringList>
#include <QTextStream>

class ParamStore;
class SecretBox;

// Reading and writing settings from a terminal, for scripted installations
// and for setting up without the options window:
//   --get KEY          prints the stored (or initial) value
//   --set KEY=VALUE    stores a value after checking the key and the type
//   --list             prints every key with its value
// Secrets are never printed; a secret given with --set is stored sealed, and
// "KEY=-" reads it from standard input instead, so it shows in no process list.
namespace settings_command {

bool isSettingsCommand(const QStringList& args);
// Returns the process exit status: 0 done, 1 refused (the reason is on err).
int run(const QStringList& args, ParamStore& params, SecretBox& secrets, QTextStream& in,
        QTextStream& out, QTextStream& err);

}  // namespace settings_command
