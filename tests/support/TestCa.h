#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A throwaway certificate authority and one server certificate signed by it,
// made with the openssl command for a test's lifetime.
struct TestCa {
    QTemporaryDir dir;
    QString caFile, certFile, keyFile;

    // subjectAltName entries of the server certificate.
    bool make(const QStringList& altNames = {QStringLiteral("DNS:localhost"),
                                             QStringLiteral("IP:127.0.0.1")});
};
