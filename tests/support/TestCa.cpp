/*
 * Drives the openssl command to make a certificate authority and a server certificate signed by
 * it, all as files in one temporary folder.
 */
#include "TestCa.h"

#include <QFile>
#include <QProcess>

namespace {
// Relative file names in the arguments resolve against cwd. A missing program, a timeout of 20
// seconds and a non-zero exit code all give false.
bool openssl(const QStringList& args, const QString& cwd) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}
}  // namespace

bool TestCa::make(const QStringList& altNames) {
    const QString d = dir.path();
    caFile = dir.filePath(QStringLiteral("ca.pem"));
    certFile = dir.filePath(QStringLiteral("server.pem"));
    keyFile = dir.filePath(QStringLiteral("server.key"));
    QFile ext(dir.filePath(QStringLiteral("ext.cnf")));
    if (!ext.open(QIODevice::WriteOnly)) return false;
    // The default names give subjectAltName=DNS:localhost,IP:127.0.0.1.
    ext.write("subjectAltName=" + altNames.join(QLatin1Char(',')).toUtf8() + "\n");
    ext.close();
    // The -nodes option leaves the keys unencrypted, so openssl never stops to ask for a
    // passphrase.
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
    // The steps depend on each other: authority, then request, then signing with ca.key. The
    // alternative names are supplied at the signing step through ext.cnf.
    return openssl(QStringList{"req", "-x509"} + ec +
                       QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                   "/CN=Velmora Test CA", "-addext",
                                   "basicConstraints=critical,CA:TRUE", "-addext",
                                   "keyUsage=critical,keyCertSign,cRLSign"},
                   d) &&
           openssl(QStringList{"req"} + ec +
                       QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                                   "/CN=localhost"},
                   d) &&
           openssl({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf"},
                   d);
}
