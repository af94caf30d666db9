/*
 * Runs a private Dovecot out of a temporary folder so that mail code can be tested against a real
 * IMAP and POP3 server. Starting picks two ports, lays out the maildir, writes the password file
 * and configuration, then launches the process and waits until both ports answer. The ports and
 * files stay as they are until the next start, which is what lets a restart come back as the same
 * server. Tests put mail in, count it and clear it directly in the maildir, without going through
 * the server.
 */
#include "DovecotServer.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "TestCa.h"

namespace {

// Asks the system for an unused port by listening on port 0. The socket closes on return, which
// leaves the port free for Dovecot to bind. Gives 0 if listening fails.
quint16 freePort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    return s.serverPort();
}

// Changing a file's owner to another user needs root, which canRun checks for. Fails if either the
// user "nobody" or the group "nogroup" is unknown on the system.
bool giveToNobody(const QString& path) {
    const passwd* pw = getpwnam("nobody");
    const group* gr = getgrnam("nogroup");
    return pw != nullptr && gr != nullptr &&
           ::chown(QFile::encodeName(path).constData(), pw->pw_uid, gr->gr_gid) == 0;
}

bool listening(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(200);
}

}  // namespace

bool DovecotServer::canRun() {
    return ::geteuid() == 0 && QFile::exists(QStringLiteral("/usr/sbin/dovecot"));
}

bool DovecotServer::start(const TestCa& ca, const QString& user, const QString& password) {
    if (!dir_.isValid()) return false;
    caFile_ = ca.caFile;
    user_ = user;
    password_ = password;
    imaps_ = freePort();
    pop3s_ = freePort();
    // Dovecot's processes and the mailbox's owner must reach the folder.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::ExeOther);
    QDir d(dir_.path());
    // The parent comes first so that it gets its new owner too. The three folders below it are the
    // ones a maildir consists of.
    for (const char* sub : {"mail", "mail/new", "mail/cur", "mail/tmp"}) {
        d.mkpath(QLatin1String(sub));
        if (!giveToNobody(path(QLatin1String(sub)))) return false;
    }
    QFile passwd(path(QStringLiteral("passwd")));
    if (!passwd.open(QIODevice::WriteOnly)) return false;
    // One passwd-file line: user, password marked as plain text, then empty fields. User and home
    // details are not needed here because the configuration has a static userdb.
    passwd.write(
        (user + QStringLiteral(":{PLAIN}") + password + QStringLiteral("::::::\n")).toUtf8());
    passwd.close();
    // Each arg call fills the lowest numbered marker left, so the order of the calls matters:
    // folder, IMAPS port as part of the instance name, certificate and key, then the two ports.
    // Port 0 switches off the listeners without TLS, and "<" before a path makes Dovecot read the
    // value from that file.
    const QString conf = QStringLiteral(
                             "base_dir = %1/run\n"
                             "state_dir = %1/state\n"
                             "log_path = %1/dovecot.log\n"
                             "instance_name = velmora-test-%2\n"
                             "listen = 127.0.0.1\n"
                             "protocols = imap pop3\n"
                             "ssl = yes\n"
                             "ssl_cert = <%3\n"
                             "ssl_key = <%4\n"
                             "disable_plaintext_auth = no\n"
                             "auth_mechanisms = plain login\n"
                             "mail_location = maildir:%1/mail\n"
                             "passdb {\n  driver = passwd-file\n  args = %1/passwd\n}\n"
                             "userdb {\n  driver = static\n  args = uid=nobody gid=nogroup\n}\n"
                             "service imap-login {\n  inet_listener imap {\n    port = 0\n  }\n"
                             "  inet_listener imaps {\n    port = %5\n    ssl = yes\n  }\n}\n"
                             "service pop3-login {\n  inet_listener pop3 {\n    port = 0\n  }\n"
                             "  inet_listener pop3s {\n    port = %6\n    ssl = yes\n  }\n}\n")
                             .arg(dir_.path())
                             .arg(imaps_)
                             .arg(ca.certFile, ca.keyFile)
                             .arg(imaps_)
                             .arg(pop3s_);
    QFile f(path(QStringLiteral("dovecot.conf")));
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(conf.toUtf8());
    f.close();
    return launch();
}

// The -F option keeps Dovecot in the foreground, so process_ stands for the server itself and stop
// can end it. A started process is not yet ready, hence the polling of both ports for up to about
// 15 seconds. After a timeout the process is left to stop or the destructor.
bool DovecotServer::launch() {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("/usr/sbin/dovecot"), {QStringLiteral("-F"), QStringLiteral("-c"),
                                                         path(QStringLiteral("dovecot.conf"))});
    if (!process_.waitForStarted(5000)) return false;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000) {
        if (process_.state() == QProcess::NotRunning) return false;
        if (listening(imaps_) && listening(pop3s_)) return true;
        QThread::msleep(50);
    }
    return false;
}

bool DovecotServer::restart() {
    stop();
    return launch();
}

// Does nothing when no process is running, so the destructor may call it again after an explicit
// stop.
void DovecotServer::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // It takes a few seconds to end; its ports are free only then.
    if (!process_.waitForFinished(15000)) {
        process_.kill();
        process_.waitForFinished();
    }
}

IncomingAccount DovecotServer::account(bool imap) const {
    IncomingAccount a;
    a.host = QStringLiteral("localhost");
    a.port = QString::number(imap ? imaps_ : pop3s_);
    a.user = user_;
    a.password = password_;
    a.tls = true;
    a.imap = imap;
    a.extraCaFile = caFile_;
    return a;
}

// Follows the maildir way of delivering: write under tmp, then rename into new, so the server does
// not see a half-written mail. The owner is changed before the rename for the same reason. Time, a
// running number and the process id keep names apart even for mails delivered within one second.
bool DovecotServer::deliver(const QByteArray& mail) {
    const QString name = QStringLiteral("%1.M%2P%3.velmora-test")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(++delivered_)
                             .arg(QCoreApplication::applicationPid());
    const QString tmp = path(QStringLiteral("mail/tmp/") + name);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly) || f.write(mail) != mail.size()) return false;
    f.close();
    return giveToNobody(tmp) && QFile::rename(tmp, path(QStringLiteral("mail/new/") + name));
}

// Counts files in new and cur, since a mail moves from the first to the second once a client
// session has picked it up. Files still in tmp are not counted.
int DovecotServer::mailCount() const {
    int n = 0;
    for (const char* sub : {"mail/new", "mail/cur"})
        n += int(QDir(path(QLatin1String(sub))).entryList(QDir::Files).size());
    return n;
}

void DovecotServer::emptyMailbox() {
    for (const char* sub : {"mail/new", "mail/cur"}) {
        QDir d(path(QLatin1String(sub)));
        for (const QString& f : d.entryList(QDir::Files)) d.remove(f);
    }
}

// Reads the file named by log_path in the configuration. Gives an empty string if it cannot be
// opened, for example before the first launch.
QString DovecotServer::log() const {
    QFile f(path(QStringLiteral("dovecot.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
