#pragma once

#include <QTemporaryDir>

#include "core/AppPaths.h"
#include "store/MainDatabase.h"

// A fresh application folder with its main database open, removed afterwards.
struct TempHome {
    TempHome();
    QTemporaryDir dir;
    AppPaths paths;
    MainDatabase db;
};
