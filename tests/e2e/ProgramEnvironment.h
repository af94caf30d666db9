#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// How the end-to-end tests run the real program: in its own application
// folder, without a display and without dialogs that wait for a person.
inline QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_HOME"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_NONINTERACTIVE"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

// As in a terminal without a display (a remote login, an install script):
// no display of any kind, and nobody asked to keep dialogs away.
inline QProcessEnvironment headlessEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMORA_NONINTERACTIVE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("VELMORA_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

// Runs one terminal command of the program (settings, a new user) to its end.
inline int terminalCommand(const QString& home, const QStringList& args,
                           const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home));
    p.start(QStringLiteral(VELMORA_BINARY), args);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) return -1;
    if (p.exitCode() != 0) ADD_FAILURE() << p.readAllStandardError().toStdString();
    return p.exitCode();
}

// Starts a program and waits until its start-up step has run, which it is
// asked to report. What it said on standard error meanwhile is added to said.
// Returns what it said when it did not get that far.
inline QString startReporting(QProcess& program, const QString& binary, const QStringList& args,
                              QProcessEnvironment env, QByteArray* said = nullptr) {
    env.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    program.start(binary, args);
    if (!program.waitForStarted(10000)) return QStringLiteral("the program did not start");
    QByteArray own;
    QByteArray& heard = said ? *said : own;
    const qsizetype from = heard.size();
    const auto started = [&] { return heard.indexOf("started after", from) >= 0; };
    (void)QTest::qWaitFor(
        [&] {
            heard += program.readAllStandardError();
            return started() || program.state() != QProcess::Running;
        },
        30000);
    return program.state() == QProcess::Running && started()
               ? QString()
               : QString::fromLocal8Bit(heard.mid(from));
}

// The windowed program, without a display of its own.
inline QString startProgram(QProcess& program, const QString& home) {
    return startReporting(program, QStringLiteral(VELMORA_BINARY), {}, programEnvironment(home));
}

// The program without a window, as a service runs it: nothing on the
// environment offers a display.
inline QString startHeadless(QProcess& program, const QString& home, QByteArray* said = nullptr,
                             const QString& binary = QStringLiteral(VELMORA_HEADLESS_BINARY),
                             const QStringList& args = {}) {
    return startReporting(program, binary, args, headlessEnvironment(home), said);
}

// Submits one text to the program's submission server, as user "chief".
inline void submitText(quint16 port, const QString& destination, const QString& text) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write(QStringLiteral("<SMSBEGIN:%1\r\nUSER:chief\r\nPASSWORD:secret\r\nMESSAGE:%2\r\n"
                           "SMSEND>\r\n")
                .arg(destination, text)
                .toUtf8());
    ASSERT_TRUE(s.waitForBytesWritten(5000));
    s.disconnectFromHost();
}

inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The program's main database, opened from the test on a connection of its own.
struct ProgramDatabase {
    ProgramDatabase(const QString& home, const QString& connection) : name(connection) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(home + QStringLiteral("/Data/MainDatabase.dbe"));
        db.open();
    }
    ~ProgramDatabase() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    int count(const QString& where, const QVariantList& params = {}) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT count(*) FROM Messages ") + where);
        for (const QVariant& p : params) q.addBindValue(p);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    QString name;
    QSqlDatabase db;
};
