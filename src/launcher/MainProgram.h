#pragma once

#include <QString>

// The main program "velmora", which sits in the same folder as the launcher.
namespace main_program {

QString path(const QString& folder);
// Starts it on its own, without arguments, in that folder; it outlives the
// launcher. False, with the reason in error, when it could not be started.
bool start(const QString& folder, QString* error);

}  // namespace main_program
