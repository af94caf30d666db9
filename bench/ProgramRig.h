#pragma once

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// What the benches that drive the built program from outside share: a free
// port, the environment of a program with its own application folder, and a
// pause that lets the event loop run (where QProcess reads its pipes).
namespace program_rig {

inline void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline QProcessEnvironment programEnvironment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_HOME"), home);
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("VELMORA_NONINTERACTIVE"), QStringLiteral("1"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

// A terminal command of the program (settings, the first user), to its end.
inline bool terminalCommand(const QString& binary, const QString& home, const QStringList& args,
                            const QByteArray& input, QString* error) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home));
    p.start(binary, args);
    p.write(input);
    p.closeWriteChannel();
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    *error = args.join(u' ') + QStringLiteral(": ") +
             QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.state() != QProcess::NotRunning) p.kill();
    return false;
}

// A fresh application folder with a first user, the two modems (on for each
// device given, off otherwise) and the submission server on the port, set as
// a user would from a terminal.
inline bool configureGateway(const QString& binary, const QString& home, const QStringList& devices,
                             quint16 port, QString* error) {
    if (!terminalCommand(binary, home, {QStringLiteral("--add-user")},
                         "chief\nChief Dispatcher\nsecret\nsecret\n", error))
        return false;
    QStringList set;
    for (int i = 0; i < 2; ++i) {
        const QString modem = QStringLiteral("GSM%1").arg(i + 1);
        const bool on = i < devices.size();
        set << QStringLiteral("--set")
            << QStringLiteral("Modem %1=%2")
                   .arg(modem, on ? QStringLiteral("on") : QStringLiteral("off"));
        if (on)
            set << QStringLiteral("--set") << QStringLiteral("Device %1=%2").arg(modem, devices[i]);
    }
    set << QStringLiteral("--set") << QStringLiteral("MessageSocket=on") << QStringLiteral("--set")
        << QStringLiteral("MessageSocket1=%1").arg(port) << QStringLiteral("--set")
        << QStringLiteral("Listen address=127.0.0.1");
    // A submission's password check holds the program for about a quarter of
    // a second (Argon2id) and is not what these benches measure: the
    // submissions are taken without it.
    set << QStringLiteral("--set") << QStringLiteral("Authentification=off");
    return terminalCommand(binary, home, set, {}, error);
}

// One submission in the comma form over a connection of its own, as a
// submitter's script sends it.
inline bool submitLine(quint16 port, const QByteArray& line) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000)) return false;
    s.write(line + "\r\n");
    const bool written = s.waitForBytesWritten(5000);
    s.disconnectFromHost();
    if (s.state() != QAbstractSocket::UnconnectedState) s.waitForDisconnected(5000);
    return written;
}

}  // namespace program_rig
