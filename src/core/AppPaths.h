#pragma once

#include <QString>

// Folders of one installation. The application folder is $VELMORA_HOME when
// set; otherwise the program's own folder when it may keep its data there
// (a build tree, a copy unpacked in a folder of the user's), or the user's data
// folder for a program installed with the system. Everything else hangs off it.
struct AppPaths {
    QString appDir;      // ends with '/'
    QString dataDir;     // appDir + "Data/"
    QString archiveDir;  // appDir + "Messages/"
    // The PostgreSQL database that VELMORA_DATABASE names; empty for the
    // SQLite files in dataDir. The folders still hold the key file and the
    // files of the file gateway.
    QString database;
    // The name this workstation goes by in a shared database: VELMORA_WORKSTATION,
    // or else the host name.
    QString workstation;

    QString databaseFile() const { return dataDir + QStringLiteral("MainDatabase.dbe"); }
    // The key that seals secrets kept in the database; it never goes into the database.
    QString secretKeyFile() const { return dataDir + QStringLiteral("MailSecret.key"); }

    // What the choice of the application folder depends on, gathered from the
    // environment and the file system, so that the choice itself can be tried
    // for any answer (tests run as root, where every folder is writable).
    struct Place {
        QString velmoraHome;  // $VELMORA_HOME
        QString programDir;   // the executable's folder
        bool programDirWritable = false;
        QString installedBinDir;  // where `cmake --install` puts the programs
        QString xdgDataHome;      // $XDG_DATA_HOME
        QString home;             // $HOME
    };
    enum class Kind { Override, ProgramFolder, UserData };
    struct Choice {
        QString folder;
        Kind kind;
    };
    static Choice choose(const Place& place);

    static AppPaths forFolder(const QString& appDir);
    // Needs a QCoreApplication for the executable's folder. Reads VELMORA_DATABASE too.
    static AppPaths fromEnvironment();
    // Where fromEnvironment's folder came from, for messages that name it.
    static Kind kindFromEnvironment();
};
