/*
 * Starts a Python SMTP server as a child process, learns its port from the line it prints, and
 * reads the mails it stores as JSON files in out_. The account is filled in by start(), so
 * account() is usable only after that succeeded.
 */
#include "SmtpTestServer.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestCa.h"

bool SmtpTestServer::start(const TestCa& ca, const QString& user, const QString& password) {
    // Standard output carries the ready line, so only the error stream is passed on to the test's
    // own output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(VELMORA_TEST_SUPPORT_DIR "/smtp_server.py"), ca.certFile,
                    ca.keyFile, user, password, out_.path()});
    QByteArray line;
    // The line may arrive in pieces; the loop ends at the newline, after 15 silent seconds, or
    // when the process exits.
    while (process_.waitForReadyRead(15000)) {
        line += process_.readAllStandardOutput();
        if (line.contains('\n')) break;
    }
    if (!line.startsWith("ready ")) return false;
    // For "ready 40123" the text after the first six characters gives port 40123.
    port_ = quint16(line.mid(6).trimmed().toUInt());
    account_.enabled = true;
    account_.user = user;
    account_.password = password;
    // TLS checks this name against the certificate, where TestCa::make() puts DNS:localhost by
    // default.
    account_.host = QStringLiteral("localhost");
    account_.port = QString::number(port_);
    account_.tls = true;
    account_.extraCaFile = ca.caFile;
    return port_ != 0;
}

void SmtpTestServer::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

QList<SmtpTestServer::Mail> SmtpTestServer::mails() const {
    QList<Mail> out;
    const QDir dir(out_.path());
    for (const QString& name :
         dir.entryList({QStringLiteral("mail*.json")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        Mail m;
        m.from = o.value(QStringLiteral("mail_from")).toString();
        for (const QJsonValue& v : o.value(QStringLiteral("rcpt_tos")).toArray())
            m.to << v.toString();
        m.data = o.value(QStringLiteral("data")).toString().toUtf8();
        out << m;
    }
    return out;
}
