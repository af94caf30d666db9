#pragma once

#include <QString>

// Folders of one installation. The application folder is $VELMORA_HOME when
// set, otherwise the folder of the executable; everything else hangs off it.
struct AppPaths {
    QString appDir;      // ends with '/'
    QString dataDir;     // appDir + "Data/"
    QString archiveDir;  // appDir + "Messages/"

    QString databaseFile() const { return dataDir + QStringLiteral("MainDatabase.dbe"); }

    static AppPaths forFolder(const QString& appDir);
    // Needs a QCoreApplication for the executable's folder.
    static AppPaths fromEnvironment();
};
