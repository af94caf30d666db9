#pragma once

#include <QString>

// Folders of one installation. The application folder is $VELMORA_HOME when
// set, otherwise the folder of the executable; everything else hangs off it.
struct AppPaths {
    QString appDir;      // ends with '/'
    QString dataDir;     // appDir + "Data/"
    QString archiveDir;  // appDir + "Messages/"

    QString databaseFile() const { return dataDir + QStringLiteral("MainDatabase.dbe"); }
    // The key that seals secrets kept in the database; it never goes into the database.
    QString secretKeyFile() const { return dataDir + QStringLiteral("MailSecret.key"); }

    static AppPaths forFolder(const QString& appDir);
    // Needs a QCoreApplication for the executable's folder.
    static AppPaths fromEnvironment();
};
