#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// One simulated modem (velmora-modem-sim) in a process of its own, for the
// benches that drive the built program from outside. It prints the device
// path of its pseudo-terminal first and answers console commands after.
class SimModem {
public:
    explicit SimModem(QString binary) : binary_(std::move(binary)) {}
    ~SimModem() {
        if (p_.state() == QProcess::NotRunning) return;
        p_.terminate();
        if (!p_.waitForFinished(5000)) {
            p_.kill();
            p_.waitForFinished();
        }
    }
    SimModem(const SimModem&) = delete;
    SimModem& operator=(const SimModem&) = delete;

    // args: the simulator's options (latencies), "--quiet" added.
    bool start(const QStringList& args, QString* error) {
        p_.start(binary_, QStringList{QStringLiteral("--quiet")} + args);
        QElapsedTimer t;
        t.start();
        while (!p_.canReadLine() && p_.state() != QProcess::NotRunning && t.elapsed() < 10000)
            p_.waitForReadyRead(100);
        path_ = QString::fromLocal8Bit(p_.readLine()).trimmed();
        if (path_.isEmpty())
            *error = QStringLiteral("the simulator gave no device: ") +
                     QString::fromLocal8Bit(p_.readAllStandardError());
        return !path_.isEmpty();
    }
    QString path() const { return path_; }
    bool running() const { return p_.state() == QProcess::Running; }
    // How many texts it accepted, by its console's "sent" command (-1: no answer).
    int accepted() {
        p_.write("sent\n");
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            while (p_.canReadLine()) {
                const QByteArray line = p_.readLine().trimmed();
                if (line.startsWith("ok ")) return line.mid(3).toInt();
            }
            p_.waitForReadyRead(100);
        }
        return -1;
    }

private:
    QString binary_;
    QProcess p_;
    QString path_;
};
