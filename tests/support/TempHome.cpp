#include "TempHome.h"

#include <gtest/gtest.h>

TempHome::TempHome() : paths(AppPaths::forFolder(dir.path())) {
    const MainDatabase::Result r = db.open(paths.databaseFile());
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}
