#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>
#include <QTest>

#include "remote/RemoteLine.h"

// A remote copy of the interface as the tests drive it: it keeps every line
// it is sent, and answers the prompt only when told to.
class RemoteViewer {
public:
    explicit RemoteViewer(quint16 port) {
        QObject::connect(&socket_, &QTcpSocket::readyRead, [this] {
            input_ += socket_.readAll();
            for (qsizetype end; (end = input_.indexOf("\r\n")) >= 0;) {
                lines << QString::fromUtf8(input_.left(end));
                input_.remove(0, end + 2);
            }
        });
        socket_.connectToHost(QHostAddress::LocalHost, port);
    }
    bool prompted() {
        return QTest::qWaitFor([this] { return lines.contains(remote_line::kPrompt); }, 5000);
    }
    void send(const QByteArray& bytes) {
        socket_.write(bytes);
        socket_.flush();
    }
    void sendLine(const QString& line) { send(line.toUtf8() + "\r\n"); }
    void login(const QString& user, const QString& password) {
        sendLine(remote_line::build(remote_line::kPrompt, {user, password}));
    }
    bool closedByServer() {
        return QTest::qWaitFor(
            [this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, 10000);
    }
    void close() { socket_.close(); }
    // The lines received that begin with the keyword.
    QStringList starting(const QString& keyword) const {
        QStringList out;
        for (const QString& l : lines)
            if (l.startsWith(keyword)) out << l;
        return out;
    }
    QStringList lines;

private:
    QTcpSocket socket_;
    QByteArray input_;
};
