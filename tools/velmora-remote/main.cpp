// velmora-remote HOST PORT: logs in to the gateway's remote-client server and
// prints, one per line, the rows written, the rows deleted and the events.
//
// The user and password come from VELMORA_REMOTE_USER and
// VELMORA_REMOTE_PASSWORD when both are set (for scripts), otherwise they are
// asked on the terminal, the password without echo.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTextStream>
#include <cstdio>
#include <iostream>
#include <string>

#include "remote/RemoteLine.h"

namespace {

QString ask(const char* prompt, bool hidden) {
    std::cerr << prompt << std::flush;
    termios before{};
    const bool terminal =
        hidden && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string answer;
    std::getline(std::cin, answer);
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        std::cerr << '\n';
    }
    return QString::fromStdString(answer);
}

// Values may hold line breaks and tabs once unescaped; one change stays one line.
QString oneLine(QString value) {
    for (const QChar c : {QLatin1Char('\r'), QLatin1Char('\n'), QLatin1Char('\t')})
        value.replace(c, QLatin1Char(' '));
    return value;
}

// "row", "delete" or "event", then the fields separated by tabs; nothing for
// a line that is none of these.
QString render(const QString& line) {
    using namespace remote_line;
    QString kind;
    int fields = 0;
    if (line.startsWith(kRefresh)) {
        kind = QStringLiteral("row");
        fields = 14;
    } else if (line.startsWith(kDelete)) {
        kind = QStringLiteral("delete");
        fields = 1;
    } else if (line.startsWith(kEvent)) {
        kind = QStringLiteral("event");
        fields = 1;
    } else {
        return {};
    }
    QStringList out{kind};
    for (int k = 1; k <= fields; ++k) out << oneLine(field(line, k));
    return out.join(QLatin1Char('\t'));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::cerr << "usage: velmora-remote HOST PORT\n";
        return 2;
    }
    QString user = qEnvironmentVariable("VELMORA_REMOTE_USER");
    QString password = qEnvironmentVariable("VELMORA_REMOTE_PASSWORD");
    if (user.isEmpty() || !qEnvironmentVariableIsSet("VELMORA_REMOTE_PASSWORD")) {
        user = ask("User: ", false);
        password = ask("Password: ", true);
    }

    QTcpSocket socket;
    QTextStream out(stdout);
    QByteArray input;
    bool prompted = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        input += socket.readAll();
        for (qsizetype end; (end = input.indexOf('\n')) >= 0;) {
            QByteArray bytes = input.left(end);
            input.remove(0, end + 1);
            if (bytes.endsWith('\r')) bytes.chop(1);
            const QString line = QString::fromUtf8(bytes);
            if (!prompted && line.startsWith(remote_line::kPrompt)) {
                prompted = true;
                socket.write(remote_line::build(remote_line::kPrompt, {user, password}).toUtf8() +
                             "\r\n");
                password.fill(QLatin1Char(' '));
                std::cerr << "credentials sent; waiting for changes\n";
                continue;
            }
            const QString shown = render(line);
            if (!shown.isEmpty()) out << shown << Qt::endl;
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        std::cerr << "the gateway closed the connection\n";
        app.exit(1);
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return;
        std::cerr << "velmora-remote: " << socket.errorString().toStdString() << '\n';
        app.exit(1);
    });
    bool portOk = false;
    const quint16 port = quint16(args.at(2).toUInt(&portOk));
    if (!portOk || port == 0) {
        std::cerr << "velmora-remote: not a port: " << args.at(2).toStdString() << '\n';
        return 2;
    }
    socket.connectToHost(args.at(1), port);
    return app.exec();
}
