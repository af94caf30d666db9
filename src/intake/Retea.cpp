#include "intake/Retea.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QMetaMethod>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "core/HostAddress.h"
#include "core/SocketErrors.h"

namespace {
void setNonBlocking(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

QString addressOf(const sockaddr_in& a) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// The local end of a socket, or with peer its remote end.
std::optional<sockaddr_in> endOf(qintptr socket, bool peer) {
    if (socket < 0) return std::nullopt;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    auto* name = reinterpret_cast<sockaddr*>(&a);
    const int rc =
        peer ? ::getpeername(int(socket), name, &len) : ::getsockname(int(socket), name, &len);
    return rc == 0 ? std::optional(a) : std::nullopt;
}

// What a socket reported readable holds. Readable with nothing to read means
// the peer has closed its side; failed tells whether the connection failed.
enum class Readable { Data, Closed, Nothing };
Readable peek(qintptr socket, bool& failed) {
    char probe;
    const ssize_t n = ::recv(int(socket), &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    failed = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
    if (n > 0) return Readable::Data;
    return n == 0 || failed ? Readable::Closed : Readable::Nothing;
}

bool hasUnreadBytes(qintptr socket) {
    int n = 0;
    return ::ioctl(int(socket), FIONREAD, &n) == 0 && n > 0;
}

// Failures of accept() that concern one connection only (the peer gave up, or
// a network error was pending on it): the next one may well succeed.
bool oneConnectionFailed(int err) {
    switch (err) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENETUNREACH:
        case EHOSTDOWN:
        case EHOSTUNREACH:
        case ENONET:
        case ENOPROTOOPT:
        case EOPNOTSUPP:
            return true;
        default:
            return false;
    }
}
}  // namespace

bool TClientList::Add(qintptr socket) {
    if (sockets_.contains(socket)) return false;
    sockets_.append(socket);
    return true;
}

void TClientList::Delete(qintptr socket) {
    sockets_.removeOne(socket);
}

TCustomWSocket::TCustomWSocket(QObject* parent) : QObject(parent) {}

TCustomWSocket::~TCustomWSocket() {
    for (QSocketNotifier* n : readers_) delete n;
    for (QSocketNotifier* n : writers_) delete n;
}

int TCustomWSocket::socket_errno() {
    return socket_errors::fromErrno(errno);
}

__attribute__((no_sanitize("vptr"))) void TCustomWSocket::fail(int code) {
    lastError_ = code;
    // The text is made only for someone who listens.
    if (isSignalConnected(QMetaMethod::fromSignal(&TCustomWSocket::OnError)))
        Q_EMIT OnError(this, code, socket_errors::text(code));
}

bool TCustomWSocket::GetSockAddrIn(const QString& host, const QString& port, sockaddr_in& out) {
    if (const int code = host_address::resolve(host, port, out); code != 0) {
        fail(code);
        return false;
    }
    return true;
}

QString TCustomWSocket::SocketToAddress(qintptr socket) {
    const auto a = endOf(socket, false);
    return a ? addressOf(*a) : QString();
}

QString TCustomWSocket::SocketToPort(qintptr socket) {
    const auto a = endOf(socket, false);
    return a ? QString::number(ntohs(a->sin_port)) : QString();
}

QString TCustomWSocket::PeerToAddress(qintptr socket) {
    const auto a = endOf(socket, true);
    return a ? addressOf(*a) : QString();
}

QString TCustomWSocket::PeerToPort(qintptr socket) {
    const auto a = endOf(socket, true);
    return a ? QString::number(ntohs(a->sin_port)) : QString();
}

void TCustomWSocket::watch(qintptr socket, bool forWrite) {
    auto& map = forWrite ? writers_ : readers_;
    if (map.contains(socket)) return;
    auto* n =
        new QSocketNotifier(socket, forWrite ? QSocketNotifier::Write : QSocketNotifier::Read);
    connect(n, &QSocketNotifier::activated, this,
            [this, socket, forWrite] { forWrite ? writable(socket) : readable(socket); });
    map.insert(socket, n);
}

// setWatching and fail run when the process has no descriptor left (accept
// failing for want of one); the sanitizers' check of an object's dynamic type
// needs a pipe of its own then, cannot get one and reports a fault that is not
// there.
__attribute__((no_sanitize("vptr"))) void TCustomWSocket::setWatching(qintptr socket, bool on) {
    if (QSocketNotifier* n = readers_.value(socket)) n->setEnabled(on);
}

void TCustomWSocket::unwatch(qintptr socket) {
    for (auto* map : {&readers_, &writers_})
        if (QSocketNotifier* n = map->take(socket)) {
            n->setEnabled(false);
            n->deleteLater();
        }
}

QByteArray TCustomWSocket::receive(qintptr socket, bool peek) {
    QByteArray buffer(kReadSize, Qt::Uninitialized);
    const ssize_t n = ::recv(int(socket), buffer.data(), kReadSize, peek ? MSG_PEEK : 0);
    if (n > 0) return buffer.left(n);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) failErrno();
    return {};
}

void TCustomWSocket::sendAll(qintptr socket, const QByteArray& data) {
    qsizetype sent = 0;
    int wouldBlock = 0;
    while (sent < data.size()) {
        const ssize_t n =
            ::send(int(socket), data.constData() + sent, size_t(data.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The bytes a peer does not take after this many tries are dropped.
            if (++wouldBlock > 100) return;
        } else {
            failErrno();
            return;
        }
    }
}

bool TCustomWSocket::gracefulClose(qintptr socket) {
    unwatch(socket);
    if (::shutdown(int(socket), SHUT_WR) != 0 && errno != ENOTCONN) {
        failErrno();
        return false;
    }
    char sink[kReadSize];
    while (::recv(int(socket), sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    if (::close(int(socket)) != 0) {
        failErrno();
        return false;
    }
    return true;
}

TNetServer::TNetServer(QObject* parent) : TCustomWSocket(parent) {
    rearm_.setSingleShot(true);
    connect(&rearm_, &QTimer::timeout, this, [this] {
        if (state_ == TSocketState::ssListening) setWatching(local_, true);
    });
    idleCheck_.setSingleShot(true);
    connect(&idleCheck_, &QTimer::timeout, this, &TNetServer::closeIdle);
    clock_.start();
}

quint16 TNetServer::boundPort() const {
    return quint16(SocketToPort(local_).toUInt());
}

void TNetServer::Open() {
    if (state_ != TSocketState::ssClosed) return;
    sockaddr_in where{};
    if (!GetSockAddrIn(Address.trimmed(), Port, where)) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failErrno();
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setNonBlocking(fd);
    // A queue of five waiting connections turns a burst of senders away; the
    // system's own limit lets them all in.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        failErrno();
        ::close(fd);
        return;
    }
    local_ = fd;
    state_ = TSocketState::ssListening;
    backoff_ = std::chrono::milliseconds(0);
    watch(fd, false);
}

void TNetServer::acceptOne() {
    ++acceptCalls_;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const int fd = ::accept4(int(local_), reinterpret_cast<sockaddr*>(&from), &fromLength,
                             SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (oneConnectionFailed(err)) return;
        // Out of descriptors or memory the connection stays queued, so the
        // listening socket stays readable and would be tried again at once, for
        // ever, starving everything else. It rests instead, longer each time.
        setWatching(local_, false);
        backoff_ = backoff_.count() == 0 ? kFirstBackoff : std::min(backoff_ * 2, kLongestBackoff);
        rearm_.start(backoff_);
        fail(socket_errors::fromErrno(err));
        return;
    }
    backoff_ = std::chrono::milliseconds(0);
    if (!accepting_ && acceptAgain && acceptAgain()) accepting_ = true;
    // A connection that will not be served is closed at once rather than left
    // waiting in the queue, so the sender knows straight away.
    if (!accepting_ || Clients.IndexOf(fd) >= 0 || !makeRoom(from.sin_addr.s_addr)) {
        gracefulClose(fd);
        return;
    }
    Clients.Add(fd);
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &yes, sizeof yes);
    lastHeard_.insert(fd, clock_.elapsed());
    peers_.insert(fd, from.sin_addr.s_addr);
    if (!idleCheck_.isActive()) scheduleIdleCheck();
    watch(fd, false);
    Q_EMIT OnAccept(this, fd);
}

// One host's connections are held to its own share: a host that opens many
// and keeps them busy with a byte now and then turns only its own newcomers
// away. A full server closes the connection silent the longest rather than
// turn the newcomer away, so connections left idle, from however many hosts,
// never shut out a sender with something to send.
bool TNetServer::makeRoom(quint32 peer) {
    if (MaxPerAddress > 0 && std::count(peers_.cbegin(), peers_.cend(), peer) >= MaxPerAddress)
        return false;
    const qint64 now = clock_.elapsed();
    while (Clients.Count() >= std::max(1, MaxClients)) {
        qintptr silentest = -1;
        for (qsizetype i = 0; i < Clients.Count(); ++i) {
            const qintptr s = Clients.Sockets(i);
            // Bytes already waiting are activity whose notification has not run yet.
            if (hasUnreadBytes(s)) lastHeard_.insert(s, now);
            if (silentest < 0 || lastHeard_.value(s) < lastHeard_.value(silentest)) silentest = s;
        }
        Q_EMIT OnClose(this, silentest);
        Disconnect(silentest);
        if (state_ != TSocketState::ssListening || Clients.IndexOf(silentest) >= 0) return false;
    }
    return true;
}

void TNetServer::readable(qintptr socket) {
    if (state_ == TSocketState::ssClosed) return;
    if (socket == local_) return acceptOne();
    bool failed = false;
    const Readable r = peek(socket, failed);
    if (r == Readable::Data) {
        lastHeard_.insert(socket, clock_.elapsed());
        Q_EMIT OnData(this, socket);
    } else if (r == Readable::Closed) {
        if (failed) lastError_ = socket_errno();
        Q_EMIT OnClose(this, socket);
        Disconnect(socket);
    }
}

// Closes the connections silent for IdleTime the way a peer's close is handled,
// so their owner forgets what it kept for them.
void TNetServer::closeIdle() {
    const qint64 now = clock_.elapsed();
    QList<qintptr> silent;
    for (auto it = lastHeard_.cbegin(); it != lastHeard_.cend(); ++it)
        if (now - it.value() >= IdleTime.count()) silent << it.key();
    for (qintptr socket : silent) {
        if (state_ != TSocketState::ssListening) return;
        if (Clients.IndexOf(socket) < 0) continue;
        // Bytes already waiting are activity whose notification has not run yet:
        // a sender in the middle of a submission is never cut off.
        if (hasUnreadBytes(socket)) {
            lastHeard_.insert(socket, now);
            continue;
        }
        Q_EMIT OnClose(this, socket);
        Disconnect(socket);
    }
    scheduleIdleCheck();
}

// One timer for every client: it fires when the longest silent one would reach
// IdleTime, and data arriving only moves a time stamp.
void TNetServer::scheduleIdleCheck() {
    if (lastHeard_.isEmpty() || IdleTime.count() <= 0 || state_ != TSocketState::ssListening) {
        idleCheck_.stop();
        return;
    }
    const qint64 oldest = *std::min_element(lastHeard_.cbegin(), lastHeard_.cend());
    const qint64 due = oldest + IdleTime.count() - clock_.elapsed();
    idleCheck_.start(int(std::clamp<qint64>(due, 0, std::numeric_limits<int>::max())));
}

void TNetServer::Write(qintptr socket, const QByteArray& data) {
    if (Clients.IndexOf(socket) >= 0) sendAll(socket, data);
}

void TNetServer::Disconnect(qintptr socket) {
    if (Clients.IndexOf(socket) < 0) return;
    Clients.Delete(socket);
    lastHeard_.remove(socket);
    peers_.remove(socket);
    gracefulClose(socket);
}

void TNetServer::Close() {
    if (state_ == TSocketState::ssNotStarted || state_ == TSocketState::ssClosed) return;
    rearm_.stop();
    idleCheck_.stop();
    while (Clients.Count() > 0) Disconnect(Clients.Sockets(0));
    lastHeard_.clear();
    peers_.clear();
    unwatch(local_);
    if (::close(int(local_)) == 0) {
        local_ = -1;
        state_ = TSocketState::ssClosed;
    } else {
        failErrno();
    }
}

void TNetClient::Open() {
    if (state_ != TSocketState::ssClosed) return;
    sockaddr_in peer{};
    if (!GetSockAddrIn(Host, Port, peer)) return;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return failErrno();
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &yes, sizeof yes);
    setNonBlocking(fd);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0 &&
        errno != EINPROGRESS) {
        failErrno();
        ::close(fd);
        return;
    }
    local_ = fd;
    state_ = TSocketState::ssOpen;
    watch(fd, true);
}

void TNetClient::writable(qintptr socket) {
    if (state_ != TSocketState::ssOpen || socket != local_) return;
    unwatch(socket);
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(int(socket), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) {
        // The owner sees it is not connected and opens it again later.
        fail(socket_errors::fromErrno(err));
        return;
    }
    watch(socket, false);
    state_ = TSocketState::ssConnected;
    Q_EMIT OnConnect(this, socket);
}

void TNetClient::readable(qintptr socket) {
    if (state_ != TSocketState::ssConnected || socket != local_) return;
    bool failed = false;
    const Readable r = peek(socket, failed);
    if (r == Readable::Data) {
        Q_EMIT OnData(this, socket);
    } else if (r == Readable::Closed) {
        Q_EMIT OnClose(this, socket);
        Close();
    }
}

void TNetClient::Write(const QByteArray& data) {
    if (state_ == TSocketState::ssConnected) sendAll(local_, data);
}

void TNetClient::Close() {
    if (state_ == TSocketState::ssNotStarted || state_ == TSocketState::ssClosed) return;
    if (gracefulClose(local_)) {
        local_ = -1;
        state_ = TSocketState::ssClosed;
    }
}
