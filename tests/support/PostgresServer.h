#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real PostgreSQL server for one test: a fresh cluster made by initdb in a
// temporary folder, listening on a free port of 127.0.0.1 only, where the user
// "velmora" logs in without a password (and nobody else at all), stopped by
// its process id. The server refuses to run as root, so under root it runs as
// the user "postgres" that Debian's package makes.
class PostgresServer {
public:
    static constexpr const char* kUser = "velmora";

    PostgresServer() = default;
    ~PostgresServer() { stop(); }
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    // Why the server cannot run here (no server binaries, no Qt driver, no
    // user to run it as); empty when it can.
    static QString missing();

    bool start();
    void stop();

    // Makes an empty database and gives its address for VELMORA_DATABASE.
    QString createDatabase(const QString& name);
    QString address(const QString& database) const;
    quint16 port() const { return port_; }
    // What the server wrote, for a failed test's message.
    QString log() const;

private:
    QProcess process_;
    QTemporaryDir dir_;
    quint16 port_ = 0;
};
