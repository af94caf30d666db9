#pragma once

#include <QString>

// Starting with the user's desktop session: an XDG autostart entry, which
// every freedesktop session (GNOME, KDE, Xfce, ...) runs at login.
namespace autostart {

// $XDG_CONFIG_HOME/autostart/velmora.desktop, or under ~/.config when unset.
QString entryPath();
// Writes the entry that runs program, or removes it. False, with the reason
// in error, when the folder or file cannot be written. A home names the
// application folder the program is to use when it is not the program's own
// ($VELMORA_HOME), since a login session does not carry that variable.
bool set(bool on, const QString& program, QString* error, const QString& home = {});
bool isSet();

}  // namespace autostart
