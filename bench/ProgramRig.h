#pragma once

#include <QEventLoop>
#include <QProcessEnvironment>
#include <QString>
#include <QTcpServer>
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

}  // namespace program_rig
