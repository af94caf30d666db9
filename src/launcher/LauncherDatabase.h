#pragma once

#include <QString>

// The main program's database as the launcher sees it: opened read-only, and
// only when the file is already there, so that the launcher can never create,
// change or lock out the database the main program is writing (WAL lets it
// read while the main program writes).
class LauncherDatabase {
public:
    static constexpr const char* kConnection = "StartDatabase";

    LauncherDatabase() = default;
    ~LauncherDatabase();
    LauncherDatabase(const LauncherDatabase&) = delete;
    LauncherDatabase& operator=(const LauncherDatabase&) = delete;

    // False when the file is missing or cannot be opened; readers of a closed
    // connection give their defaults.
    bool open(const QString& file);
    // The PostgreSQL database VELMORA_DATABASE names, read in read-only
    // transactions; false when the address is refused or nobody answers.
    bool openServer(const QString& address);
    void close();
    bool isOpen() const;
    QString connectionName() const { return QString::fromLatin1(kConnection); }
};
