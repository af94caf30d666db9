#pragma once

#include <QTemporaryDir>

#include "core/AppPaths.h"
#include "store/MainDatabase.h"

// A fresh application folder with its main database open, removed afterwards.
struct TempHome {
    // The folder is made under the given one, or among the system's temporary folders.
    explicit TempHome(const QString& under = {});
    QTemporaryDir dir;
    AppPaths paths;
    MainDatabase db;
};
