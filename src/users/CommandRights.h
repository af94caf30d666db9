#pragma once

#include <QSet>

#include "users/UserStore.h"

// Which commands of the main window (Action1 ... Action42) the rights of the
// logged-in user allow. Commands outside this table ("Ieşire", "Despre",
// "Arată", "Ascunde", the run switches) never depend on the login.
namespace command_rights {

// The modems' conversation: its window, and the same lines for a remote client.
inline constexpr int kConversation = 42;

// Every command whose enabled state follows the login.
const QSet<int>& governed();
// The governed commands these rights allow; "Import Export" adds the import
// (signed in) and export (manage rights) commands.
QSet<int> allowed(const Rights& r, bool importExport);

}  // namespace command_rights
