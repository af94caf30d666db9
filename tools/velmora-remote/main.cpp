// velmora-remote HOST PORT: logs in to the gateway's remote-client server and
// prints, one per line, the rows written, the rows deleted and the events.
// With --conversation N it prints modem N's recent conversation instead and
// exits, or with --follow keeps printing its new lines until interrupted.
//
// The user and password come from VELMORA_REMOTE_USER and
// VELMORA_REMOTE_PASSWORD when both are set (for scripts), otherwise they are
// asked on the terminal, the password without echo.
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "remote/ConversationLines.h"
#include "remote/RemoteLine.h"

namespace {

const char kUsage[] =
    "usage: velmora-remote [--conversation 1|2 [--follow]] HOST PORT\n"
    "  Logs in and prints every change of the message list and every event,\n"
    "  one per line, until the gateway closes the connection.\n"
    "  --conversation N  prints modem N's recent AT conversation (time, direction,\n"
    "                    text) and exits; the user's type must be one that may\n"
    "                    manage messages\n"
    "  --follow          with --conversation: keeps printing new lines until\n"
    "                    interrupted\n"
    "  The user and password come from VELMORA_REMOTE_USER and\n"
    "  VELMORA_REMOTE_PASSWORD, or are asked on the terminal.\n";

// How often a follower asks for the lines added since its last answer.
constexpr int kFollowMs = 1000;

struct Options {
    QString host;
    QString port;
    int conversation = 0;  // the modem, or 0 for the changes
    bool follow = false;
};

std::optional<Options> parseOptions(QStringList args) {
    Options o;
    args.removeFirst();
    QStringList plain;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--follow")) {
            o.follow = true;
        } else if (a == QLatin1String("--conversation") && !args.isEmpty()) {
            const QString n = args.takeFirst();
            if (n != QLatin1String("1") && n != QLatin1String("2")) return std::nullopt;
            o.conversation = n.toInt();
        } else if (a.startsWith(QLatin1String("--"))) {
            return std::nullopt;
        } else {
            plain << a;
        }
    }
    if (plain.size() != 2 || (o.follow && o.conversation == 0)) return std::nullopt;
    o.host = plain.at(0);
    o.port = plain.at(1);
    return o;
}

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
    const std::optional<Options> options = parseOptions(app.arguments());
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    bool portOk = false;
    const quint16 port = quint16(options->port.toUInt(&portOk));
    if (!portOk || port == 0) {
        std::cerr << "velmora-remote: not a port: " << options->port.toStdString() << '\n';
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
    bool finished = false;
    // The conversation: the number to ask with next, whether an answer came.
    remote_conversation::Request asked{options->conversation, 0};
    bool answered = false;
    // The first exit code stands: a refusal is followed by the connection's end.
    const auto finish = [&](int code) {
        if (!std::exchange(finished, true)) app.exit(code);
    };
    const auto askConversation = [&] {
        socket.write(remote_conversation::requestLine(asked).toUtf8() + "\r\n");
    };
    // One line of a conversation answer, its closing line or a refusal.
    const auto handleConversation = [&](const QString& line) {
        using namespace remote_line;
        if (line.startsWith(kRefused)) {
            answered = true;
            std::cerr << "velmora-remote: this user may not see the modems' conversation; it "
                         "needs a user type that may manage messages\n";
            finish(3);
        } else if (line.startsWith(kConversationEnd)) {
            answered = true;
            asked.from = field(line, 2).toULongLong();
            out.flush();
            if (!options->follow) return finish(0);
            QTimer::singleShot(kFollowMs, &socket, askConversation);
        } else if (line.startsWith(kConversation) &&
                   field(line, 1).toInt() == options->conversation &&
                   field(line, 2).toULongLong() >= asked.from) {
            out << field(line, 3) << QLatin1String("  ") << field(line, 4) << QLatin1Char(' ')
                << oneLine(field(line, 5)) << Qt::endl;
        }
    };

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
                if (options->conversation == 0) {
                    std::cerr << "credentials sent; waiting for changes\n";
                } else {
                    // Answered once the login has been checked.
                    askConversation();
                }
                continue;
            }
            if (options->conversation != 0) {
                handleConversation(line);
                continue;
            }
            const QString shown = render(line);
            if (!shown.isEmpty()) out << shown << Qt::endl;
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] {
        if (finished) return;
        std::cerr << "the gateway closed the connection\n";
        if (options->conversation != 0 && !answered)
            std::cerr << "velmora-remote: no conversation was sent: wrong user or password, or "
                         "a user who may not log in remotely\n";
        finish(1);
    });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError) return;
        if (finished) return;
        std::cerr << "velmora-remote: " << socket.errorString().toStdString() << '\n';
        finish(1);
    });
    socket.connectToHost(options->host, port);
    return app.exec();
}
