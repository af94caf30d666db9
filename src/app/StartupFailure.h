#pragma once

#include <QString>

// Tells the user why the program cannot start: on standard error always, and
// in a dialog unless VELMORA_NONINTERACTIVE is set (scripted installs, tests)
// or there is no display to show one on.
void reportStartupFailure(const QString& message);
