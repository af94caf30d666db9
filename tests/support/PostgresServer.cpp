/*
 * Runs a private PostgreSQL cluster for a test and makes databases in it. start() creates the
 * cluster with initdb, replaces its access rules, launches the server on a port chosen by
 * freePort(), and reports success once a real login over TCP has worked. The login,
 * createDatabase() and address() share port_, so the latter two are useful only after start() has
 * succeeded. Both server programs are launched through runAsServerUser(), which switches user only
 * when the test runs as root. The cluster, the Unix socket and server.log live in dir_.
 */
#include "PostgresServer.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>
#include <algorithm>

namespace {

// The newest server of those installed (Debian keeps each major version apart).
QString binaries() {
    // A version folder counts only if it holds both programs, so one with just client tools is
    // passed over.
    QStringList found;
    QDirIterator it(QStringLiteral("/usr/lib/postgresql"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString bin = it.next() + QStringLiteral("/bin");
        if (QFile::exists(bin + QStringLiteral("/postgres")) &&
            QFile::exists(bin + QStringLiteral("/initdb")))
            found << bin;
    }
    // The version is the name of the folder above bin, compared as a number: for .../9/bin and
    // .../16/bin the keys are 9 and 16, so 16 comes last, where text order would end with 9. A
    // name that is not a whole number gives 0 and sorts to the front.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        return QFileInfo(QFileInfo(a).path()).fileName().toInt() <
               QFileInfo(QFileInfo(b).path()).fileName().toInt();
    });
    return found.isEmpty() ? QString() : found.last();
}

bool asRoot() {
    return ::geteuid() == 0;
}

// The command line that runs a server program as the unprivileged user. setpriv
// replaces itself with the program, so the process id is the server's own.
QStringList runAsServerUser(const QString& program, const QStringList& args) {
    if (!asRoot()) return QStringList{program} + args;
    return QStringList{QStringLiteral("setpriv"),
                       QStringLiteral("--reuid=postgres"),
                       QStringLiteral("--regid=postgres"),
                       QStringLiteral("--init-groups"),
                       QStringLiteral("--"),
                       program} +
           args;
}

// Under root, initdb runs as another user but must create its data folder inside a directory that
// QTemporaryDir made for root alone, so the ownership has to change before initdb starts. Without
// root the same user owns the folder and runs the server, and there is nothing to do.
bool giveToServerUser(const QString& path) {
    if (!asRoot()) return true;
    const passwd* pw = getpwnam("postgres");
    return pw != nullptr &&
           ::chown(QFile::encodeName(path).constData(), pw->pw_uid, pw->pw_gid) == 0;
}

// Listening on port 0 makes the system choose an unused port. The listener closes when s is
// destroyed on return, which leaves the number free for the server to bind; 0 means that listening
// failed.
quint16 freePort() {
    QTcpServer s;
    if (!s.listen(QHostAddress::LocalHost, 0)) return 0;
    return s.serverPort();
}

}  // namespace

QString PostgresServer::missing() {
    if (binaries().isEmpty())
        return QStringLiteral(
            "no PostgreSQL server binaries under /usr/lib/postgresql "
            "(scripts/setup.sh installs the package postgresql)");
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        return QStringLiteral(
            "no Qt PostgreSQL driver (scripts/setup.sh installs libqt6sql6-psql)");
    if (asRoot() && getpwnam("postgres") == nullptr)
        return QStringLiteral("running as root without a user \"postgres\" to run the server as");
    return {};
}

bool PostgresServer::start() {
    if (!missing().isEmpty() || !dir_.isValid()) return false;
    const QString bin = binaries();
    const QString data = dir_.filePath(QStringLiteral("data"));
    if (!giveToServerUser(dir_.path())) return false;

    // The cluster starts with every login rejected, until pg_hba.conf is rewritten below. Fixing
    // the encoding and the locale keeps sorting and text handling independent of the machine's
    // settings.
    QStringList init = runAsServerUser(
        bin + QStringLiteral("/initdb"),
        {QStringLiteral("-D"), data, QStringLiteral("-U"), QLatin1String(kUser),
         QStringLiteral("--auth=reject"), QStringLiteral("-E"), QStringLiteral("UTF8"),
         QStringLiteral("--no-locale"), QStringLiteral("--no-sync")});
    QProcess initdb;
    // The directory the test was started from may be closed to the user postgres, so the child
    // gets one that this user owns.
    initdb.setWorkingDirectory(dir_.path());
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    // takeFirst() splits off the program (setpriv under root, initdb otherwise). The list is
    // passed by reference, so start() sees it without that entry whichever argument is evaluated
    // first.
    initdb.start(init.takeFirst(), init);
    if (!initdb.waitForFinished(120000) || initdb.exitCode() != 0) {
        qWarning("initdb failed: %s", initdb.readAll().constData());
        return false;
    }
    // The test user over TCP from this machine only; everything else is refused.
    QFile hba(data + QStringLiteral("/pg_hba.conf"));
    // Truncating drops the reject rules initdb wrote. The server reads this file when it starts,
    // so it must be complete before the launch.
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    hba.write(QByteArray("host all ") + kUser + " 127.0.0.1/32 trust\n");
    hba.close();

    port_ = freePort();
    // The -k option keeps the Unix socket in the temporary folder instead of the system's shared
    // socket directory. There is no rule for local connections in pg_hba.conf, so logins have to
    // use TCP.
    QStringList run =
        runAsServerUser(bin + QStringLiteral("/postgres"),
                        {QStringLiteral("-D"), data, QStringLiteral("-p"), QString::number(port_),
                         QStringLiteral("-k"), dir_.path(), QStringLiteral("-c"),
                         QStringLiteral("listen_addresses=127.0.0.1"),
                         // A test's data need not survive a crash of the machine.
                         QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                         QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"),
                         QStringLiteral("full_page_writes=off")});
    process_.setWorkingDirectory(dir_.path());
    process_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
    // Both streams share one log. Opening it a second time without Append would truncate it and
    // let the two streams overwrite each other.
    process_.setStandardErrorFile(dir_.filePath(QStringLiteral("server.log")), QIODevice::Append);
    process_.start(run.takeFirst(), run);
    if (!process_.waitForStarted(10000)) return false;
    // At most 300 rounds with a pause of 100 ms each, so about 30 seconds when connections are
    // refused at once. A server that exits early ends the loop without waiting for the rest.
    for (int i = 0; i < 300 && process_.state() == QProcess::Running; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        if (probe.waitForConnected(100)) {
            // Listening is not yet accepting: wait for a real login.
            const QString name = QUuid::createUuid().toString(QUuid::Id128);
            bool ok = false;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
                db.setHostName(QStringLiteral("127.0.0.1"));
                db.setPort(port_);
                db.setUserName(QLatin1String(kUser));
                db.setDatabaseName(QStringLiteral("postgres"));
                ok = db.open();
                db.close();
            }
            // The handle must be gone before its connection is removed, or Qt warns that the
            // connection is still in use; the inner block above sees to that.
            QSqlDatabase::removeDatabase(name);
            if (ok) return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// Does nothing when no server is running, so the destructor can follow an explicit stop(). A
// server that ignores the signal for 30 seconds is killed outright.
void PostgresServer::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    // SIGINT is the server's fast shutdown: sessions end, the cluster is left clean.
    ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    if (!process_.waitForFinished(30000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// CREATE DATABASE needs a session in some existing database, so it is sent through "postgres",
// which initdb always makes. The quotes keep the name's case. A failed login or a name already
// taken gives an empty string.
QString PostgresServer::createDatabase(const QString& name) {
    const QString connection = QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port_);
        db.setUserName(QLatin1String(kUser));
        db.setDatabaseName(QStringLiteral("postgres"));
        ok = db.open() && QSqlQuery(db).exec(QStringLiteral("CREATE DATABASE \"%1\"").arg(name));
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok ? address(name) : QString();
}

QString PostgresServer::address(const QString& database) const {
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3")
        .arg(QLatin1String(kUser))
        .arg(port_)
        .arg(database);
}

QString PostgresServer::log() const {
    QFile f(dir_.filePath(QStringLiteral("server.log")));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}
