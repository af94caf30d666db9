#pragma once

#include <QString>

// Tells the user why the program cannot start: on standard error always, and
// in a dialog unless VELMORA_NONINTERACTIVE is set (scripted installs, tests).
void reportStartupFailure(const QString& message);
