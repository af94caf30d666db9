#pragma once

#include <QString>
#include <optional>

// Where a shared database server keeps the gateway's data, as the site names
// it: postgresql://user@host:port/name. Unset, the program keeps its SQLite
// files in the data folder. A password never travels in the address (it would
// show in the process list and in the shell's history): the PostgreSQL client
// library finds it itself in ~/.pgpass, the file PGPASSFILE names, or PGPASSWORD.
struct DatabaseAddress {
    QString host;  // empty: the client library's default (its local socket)
    int port = 5432;
    QString user;  // empty: the client library's default (the login name)
    QString name;
    // Further connection settings from the address's query part
    // ("sslmode=require&connect_timeout=5"), as the Qt driver takes them.
    QString options;

    // The address with what it names, for messages; it never holds a secret.
    QString shown() const;

    // Reads an address; on a refusal problem says what is wrong and what to do.
    static std::optional<DatabaseAddress> parse(const QString& text, QString* problem);
    // VELMORA_DATABASE, read once before anything opens the database.
    static constexpr const char* kVariable = "VELMORA_DATABASE";
};
