#pragma once

#include <QString>

// Where the running copy of one application folder can be reached.
//
// The socket's name comes from the folder's canonical path and the user, so
// a test installation and the real one run side by side, and two users never
// meet. It lives in the user's runtime folder when there is one (private to
// the user); otherwise in the temporary folder with the user id in its name.
namespace instance_name {

QString socketFor(const QString& appDir);

}  // namespace instance_name
