#include "remote/ClientiSMS.h"

#include <sys/socket.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/SocketErrors.h"
#include "intake/TextDecoder.h"
#include "remote/ConversationLines.h"
#include "remote/RemoteLine.h"
#include "users/CommandRights.h"

struct ClientiSMS::Client {
    qintptr socket = -1;
    QString peer;
    qint64 acceptedAt = 0;
    bool authenticated = false;
    // What the logged-in user's type may do.
    Rights rights;
    // Received bytes not yet taken as lines.
    QByteArray input;
    // Bytes the client has not taken yet, in whole lines but for the first.
    QByteArray output;
    std::unique_ptr<QSocketNotifier> writer;
    // The socket failed on a write; the client goes at the next round.
    bool dead = false;
    int failures = 0;
    // Credentials waiting for the answer of their check.
    bool loginPending = false;
    QString user;
    QString password;
    // When the last question was answered, and how many bytes of the output
    // up to that answer's end are still to be written.
    std::optional<qint64> answeredAt;
    qsizetype answerUnsent = 0;
};

namespace {

QByteArray withLineEnd(const QString& line) {
    return line.toUtf8() + QByteArrayLiteral("\r\n");
}

qint64 steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

ClientiSMS::ClientiSMS(QObject* parent) : QObject(parent) {
    // Viewers only listen: a silent client is a working one, never idle.
    server_.IdleTime = std::chrono::milliseconds(0);
    server_.MaxClients = kMaxConnections;
    connect(&server_, &TNetServer::OnAccept, this, &ClientiSMS::ClientiSMSAccept);
    connect(&server_, &TNetServer::OnData, this, &ClientiSMS::ClientiSMSData);
    connect(&server_, &TNetServer::OnClose, this, &ClientiSMS::ClientiSMSClose);
    flushSoon_.setSingleShot(true);
    flushSoon_.setInterval(0);
    connect(&flushSoon_, &QTimer::timeout, this, &ClientiSMS::flushAll);
    processing_.setInterval(kProcessInterval);
    connect(&processing_, &QTimer::timeout, this, &ClientiSMS::processLines);
}

ClientiSMS::~ClientiSMS() {
    close();
}

qint64 ClientiSMS::elapsed() const {
    return now ? now() : steadyMs();
}

void ClientiSMS::configure(bool on, const QString& port) {
    const QString wanted = port.trimmed();
    if (!on || wanted.isEmpty()) return close();
    if (listening() && wanted == openPort_) return;
    close();
    server_.Port = wanted;
    server_.Open();
    if (!listening()) {
        if (cannotListen) cannotListen(wanted, socket_errors::text(server_.LastError()));
        return;
    }
    openPort_ = wanted;
    processing_.start();
}

void ClientiSMS::close() {
    processing_.stop();
    flushSoon_.stop();
    // The notifiers go before the sockets they watch are closed.
    clients_.clear();
    server_.Close();
    openPort_.clear();
}

int ClientiSMS::authenticatedCount() const {
    return int(std::count_if(clients_.cbegin(), clients_.cend(),
                             [](const auto& c) { return c->authenticated; }));
}

ClientiSMS::Client* ClientiSMS::find(qintptr socket) {
    for (const auto& c : clients_)
        if (c->socket == socket) return c.get();
    return nullptr;
}

void ClientiSMS::ClientiSMSAccept(QObject*, qintptr socket) {
    auto c = std::make_unique<Client>();
    c->socket = socket;
    c->peer = TCustomWSocket::PeerToAddress(socket) + QLatin1Char(':') +
              TCustomWSocket::PeerToPort(socket);
    c->acceptedAt = elapsed();
    clients_.push_back(std::move(c));
    send(*clients_.back(), withLineEnd(remote_line::kPrompt));
    // The register is in order of acceptance: the first waiting one is the oldest.
    if (int(clients_.size()) - authenticatedCount() > kMaxWaiting)
        for (const auto& w : clients_)
            if (!w->authenticated) return drop(w->socket);
}

void ClientiSMS::ClientiSMSData(QObject*, qintptr socket) {
    Client* c = find(socket);
    if (!c) return;
    c->input += server_.Read(socket);
    // The text after the last line end is a line still arriving.
    const qsizetype unfinished = c->input.size() - (c->input.lastIndexOf('\n') + 1);
    if (unfinished > kMaxLineBytes || c->input.size() > kMaxInputBytes)
        drop(socket, QStringLiteral("ID0681"));
}

void ClientiSMS::ClientiSMSClose(QObject*, qintptr socket) {
    // The server closes the socket itself once this returns.
    std::erase_if(clients_, [socket](const auto& c) { return c->socket == socket; });
}

void ClientiSMS::drop(qintptr socket, const QString& causeId) {
    Client* c = find(socket);
    if (!c) return;
    const QString peer = c->peer;
    ClientiSMSClose(&server_, socket);
    server_.Disconnect(socket);
    if (!causeId.isEmpty() && notice) notice(QStringLiteral("ID0680"), peer, causeId, {});
}

void ClientiSMS::processLines() {
    const qint64 at = elapsed();
    std::vector<qintptr> sockets;
    for (const auto& c : clients_) sockets.push_back(c->socket);
    for (const qintptr s : sockets) {
        Client* c = find(s);
        if (!c) continue;
        if (c->dead) {
            drop(s);
        } else if (!c->authenticated && at - c->acceptedAt >= loginTime.count()) {
            // Scanners and forgotten sessions are routine: no event for them.
            drop(s);
        } else if (!c->loginPending || (askLogin(*c) && find(s))) {
            takeLines(*c);
        }
    }
}

void ClientiSMS::takeLines(Client& c) {
    const qintptr socket = c.socket;
    // A question waiting for its turn stays in the input, with what follows it.
    while (!c.loginPending && (!c.authenticated || mayAnswer(c))) {
        const qsizetype end = c.input.indexOf('\n');
        if (end < 0) return;
        QByteArray bytes = c.input.left(end);
        c.input.remove(0, end + 1);
        if (bytes.size() > kMaxLineBytes) return drop(socket, QStringLiteral("ID0681"));
        if (bytes.endsWith('\r')) bytes.chop(1);
        const QString line = TextDecoder().decode(bytes);
        if (c.authenticated) {
            if (line.startsWith(remote_line::kConversation)) answer(c, line);
            continue;
        }
        // Until then only credentials are listened to.
        if (!line.startsWith(remote_line::kPrompt)) continue;
        c.user = remote_line::field(line, 1);
        c.password = remote_line::field(line, 2);
        c.loginPending = true;
        if (!askLogin(c)) return;
    }
}

// False when the client was closed.
bool ClientiSMS::askLogin(Client& c) {
    const std::optional<LoginAnswer> allowed =
        checkLogin ? checkLogin(c.user, c.password) : LoginAnswer{};
    if (!allowed) return true;
    c.loginPending = false;
    const QString user = std::exchange(c.user, {});
    c.password.fill(QLatin1Char(' '));
    c.password.clear();
    if (allowed->allowed) {
        c.authenticated = true;
        c.rights = allowed->rights;
        c.failures = 0;
        if (notice) notice(QStringLiteral("ID0683"), c.peer, {}, user);
        return true;
    }
    if (++c.failures < kMaxFailedLogins) return true;
    drop(c.socket, QStringLiteral("ID0682"));
    return false;
}

bool ClientiSMS::mayAnswer(const Client& c) const {
    if (c.answerUnsent > 0 || c.output.size() > kMaxOutputBytes / 2) return false;
    return !c.answeredAt || elapsed() - *c.answeredAt >= answerGap.count();
}

// The modems' conversation is what the conversation window shows, so it goes
// to the users whose type may open that window; anyone else is told no, once
// per question. A malformed question is ignored like any other line.
void ClientiSMS::answer(Client& c, const QString& line) {
    QByteArray bytes;
    if (!command_rights::allowed(c.rights, false).contains(command_rights::kConversation)) {
        bytes =
            withLineEnd(remote_line::build(remote_line::kRefused, {remote_line::kConversation}));
    } else {
        const std::optional<remote_conversation::Request> request =
            remote_conversation::parse(line);
        const AtTranscript* ring = request && conversation ? conversation(request->modem) : nullptr;
        if (!ring) return;
        // Within what the client may have waiting: more than half of it is
        // free, since a question is answered only then.
        bytes = remote_conversation::answer(*ring, *request, kMaxOutputBytes - c.output.size());
    }
    c.answeredAt = elapsed();
    send(c, bytes);
    c.answerUnsent = c.output.size();
}

void ClientiSMS::RefreshClienti(const QStringList& fields) {
    Sincronizare(remote_line::build(remote_line::kRefresh, fields));
}

void ClientiSMS::deleteRow(const QString& cnp) {
    Sincronizare(remote_line::build(remote_line::kDelete, {cnp}));
}

void ClientiSMS::eventLine(const QString& line) {
    Sincronizare(remote_line::build(remote_line::kEvent, {line}));
}

void ClientiSMS::Sincronizare(const QString& line) {
    if (clients_.empty()) return;
    const QByteArray bytes = withLineEnd(line);
    for (const auto& c : clients_)
        if (c->authenticated) send(*c, bytes);
}

// Lines are gathered and go out at the end of the event loop's turn, one
// write per client: a commit that announces a thousand rows costs each
// client one system call, not a thousand.
void ClientiSMS::send(Client& c, const QByteArray& bytes) {
    if (c.dead) return;
    // A client that does not keep up loses whole lines, never parts of one.
    if (!c.output.isEmpty() && c.output.size() + bytes.size() > kMaxOutputBytes) {
        ++dropped_;
        return;
    }
    c.output += bytes;
    if (!flushSoon_.isActive()) flushSoon_.start();
}

void ClientiSMS::flushAll() {
    for (const auto& c : clients_)
        // One that waits to be writable is flushed by its notifier.
        if (!c->output.isEmpty() && !(c->writer && c->writer->isEnabled())) flush(*c);
}

void ClientiSMS::flush(Client& c) {
    while (!c.output.isEmpty()) {
        const ssize_t n = ::send(int(c.socket), c.output.constData(), size_t(c.output.size()),
                                 MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) {
            c.output.remove(0, n);
            c.answerUnsent = std::max<qsizetype>(0, c.answerUnsent - n);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The rest, a line begun among it, follows when the client reads.
            if (!c.writer) {
                c.writer = std::make_unique<QSocketNotifier>(c.socket, QSocketNotifier::Write);
                const qintptr socket = c.socket;
                connect(c.writer.get(), &QSocketNotifier::activated, this, [this, socket] {
                    if (Client* w = find(socket)) flush(*w);
                });
            }
            c.writer->setEnabled(true);
            return;
        } else {
            c.dead = true;
            c.output.clear();
            c.answerUnsent = 0;
        }
    }
    if (c.writer) c.writer->setEnabled(false);
}
