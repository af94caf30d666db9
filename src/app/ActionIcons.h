#pragma once

#include <QString>
#include <functional>

class QAction;

// The commands' pictures come from the desktop's icon theme, so the program
// looks like the rest of the desktop. A theme without a picture leaves the
// command with its caption alone.
namespace action_icons {

// The freedesktop icon names for a command number, the preferred first,
// separated by blanks; empty for none.
QString themeName(int action);
// Gives each command its theme picture, where the theme has one.
void apply(const std::function<QAction*(int)>& action);

}  // namespace action_icons
