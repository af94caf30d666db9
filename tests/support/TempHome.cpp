/*
 * Makes the folder, derives the paths from it and opens the database, relying on the order in
 * which the members are declared.
 */
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>

TempHome::TempHome(const QString& under)
    : dir(under.isEmpty() ? QDir::tempPath() + QStringLiteral("/velmora-XXXXXX")
                          : under + QStringLiteral("/home-XXXXXX")),
      paths(AppPaths::forFolder(dir.path())) {
    const MainDatabase::Result r = db.open(paths.databaseFile());
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}
