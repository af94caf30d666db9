#pragma once

#include <QStringList>
#include <QTextStream>

class ParamStore;
class SecretBox;

// Reading and writing settings from a terminal, for scripted installations
// and for setting up without the options window:
//   --get KEY          prints the stored (or initial) value
//   --set KEY=VALUE    stores a value after checking the key, the type and
//                      what the key accepts (settings::refusal), and prints
//                      KEY=VALUE as stored (settings::storedForm)
//   --list             prints every key with its value
// Several may be given at once. Every value is checked before any is stored:
// when one is refused, none is stored.
// Secrets are never printed; a secret given with --set is stored sealed, and
// "KEY=-" reads it from standard input instead, so it shows in no process list.
namespace settings_command {

// Returns the process exit status: 0 done, 1 refused (the reason is on err).
int run(const QStringList& args, ParamStore& params, SecretBox& secrets, QTextStream& in,
        QTextStream& out, QTextStream& err);

}  // namespace settings_command
