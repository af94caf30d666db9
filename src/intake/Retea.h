#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

class QSocketNotifier;
struct sockaddr_in;

// The program's own TCP sockets: non-blocking, every event delivered on the
// window thread through socket notifiers, in the order the events occur.

enum class TSocketState { ssNotStarted, ssClosed, ssConnected, ssListening, ssOpen };

// The sockets a server accepted, in accept order.
class TClientList {
public:
    bool Add(qintptr socket);
    void Delete(qintptr socket);
    void Clear() { sockets_.clear(); }
    qsizetype IndexOf(qintptr socket) const { return sockets_.indexOf(socket); }
    qsizetype Count() const { return sockets_.size(); }
    qintptr Sockets(qsizetype index) const { return sockets_.value(index, -1); }

private:
    QList<qintptr> sockets_;
};

class TCustomWSocket : public QObject {
    Q_OBJECT
public:
    static constexpr int kReadSize = 4096;

    explicit TCustomWSocket(QObject* parent = nullptr);
    ~TCustomWSocket() override;

    TSocketState SocketState() const { return state_; }
    qintptr LocalSocket() const { return local_; }
    int LastError() const { return lastError_; }

    // IPv4 address of a host and port; the port may be a service name. An empty
    // host stands for every interface.
    bool GetSockAddrIn(const QString& host, const QString& port, sockaddr_in& out);
    static QString SocketToAddress(qintptr socket);
    static QString SocketToPort(qintptr socket);
    static QString PeerToAddress(qintptr socket);
    static QString PeerToPort(qintptr socket);

Q_SIGNALS:
    void OnError(QObject* sender, int error, const QString& msg);

protected:
    void fail(int code);
    void failErrno() { fail(socket_errno()); }
    static int socket_errno();
    // Reads one chunk of at most kReadSize bytes; peeking leaves it queued.
    QByteArray receive(qintptr socket, bool peek);
    void sendAll(qintptr socket, const QByteArray& data);
    // Stops notifications, shuts the sending side, drains and closes.
    bool gracefulClose(qintptr socket);
    void watch(qintptr socket, bool forWrite);
    void unwatch(qintptr socket);
    // Pauses or resumes the read notifications of a watched socket, keeping it watched.
    void setWatching(qintptr socket, bool on);
    // Called when a watched socket is readable (or writable while connecting).
    virtual void readable(qintptr socket) = 0;
    virtual void writable(qintptr socket) { Q_UNUSED(socket); }

    TSocketState state_ = TSocketState::ssClosed;
    qintptr local_ = -1;
    int lastError_ = 0;

private:
    QHash<qintptr, QSocketNotifier*> readers_;
    QHash<qintptr, QSocketNotifier*> writers_;
};

class TNetServer : public TCustomWSocket {
    Q_OBJECT
public:
    // Pause of the listening socket after accept() failed for want of descriptors
    // or memory: the first one, doubled at each new failure up to the longest.
    static constexpr std::chrono::milliseconds kFirstBackoff{100};
    static constexpr std::chrono::milliseconds kLongestBackoff{3200};

    explicit TNetServer(QObject* parent = nullptr);
    ~TNetServer() override { Close(); }

    QString Port;
    // Dotted IPv4 address or host name to listen on; empty listens on every interface.
    QString Address;
    // Connections served at once. When every place is taken, the connection
    // silent the longest is closed to make room for a newcomer.
    int MaxClients = 100;
    // Connections served at once from one address (zero: no such limit); a
    // further one from that address is closed as soon as it is accepted.
    int MaxPerAddress = 0;
    // A connection that sends nothing for this long is closed; zero keeps it for ever.
    std::chrono::milliseconds IdleTime{std::chrono::minutes(5)};
    TClientList Clients;
    // The port really listened on ("0" lets the system choose).
    quint16 boundPort() const;

    void Open();
    void Close();
    QByteArray Read(qintptr socket) {
        return Clients.IndexOf(socket) < 0 ? QByteArray() : receive(socket, false);
    }
    QByteArray Peek(qintptr socket) {
        return Clients.IndexOf(socket) < 0 ? QByteArray() : receive(socket, true);
    }
    void Write(qintptr socket, const QByteArray& data);
    void Disconnect(qintptr socket);

    // While off, new connections are accepted and closed at once; those already
    // served go on.
    void setAccepting(bool on) { accepting_ = on; }
    bool accepting() const { return accepting_; }
    // Asked when a connection arrives while not accepting: true when the
    // cause has gone, and the connection is served.
    std::function<bool()> acceptAgain;
    // How many times accept() was called: shows whether the listening socket spins.
    qint64 acceptCalls() const { return acceptCalls_; }

Q_SIGNALS:
    void OnData(QObject* sender, qintptr socket);
    void OnAccept(QObject* sender, qintptr socket);
    void OnClose(QObject* sender, qintptr socket);

protected:
    void readable(qintptr socket) override;

private:
    void acceptOne();
    // Closes connections until a newcomer from peer has a place; false when
    // it must be turned away.
    bool makeRoom(quint32 peer);
    void closeIdle();
    void scheduleIdleCheck();

    bool accepting_ = true;
    qint64 acceptCalls_ = 0;
    std::chrono::milliseconds backoff_{0};
    QTimer rearm_;
    QTimer idleCheck_;
    QElapsedTimer clock_;
    // When each client last sent something, on clock_.
    QHash<qintptr, qint64> lastHeard_;
    // Each client's IPv4 address, in network order.
    QHash<qintptr, quint32> peers_;
};

class TNetClient : public TCustomWSocket {
    Q_OBJECT
public:
    explicit TNetClient(QObject* parent = nullptr) : TCustomWSocket(parent) {}
    ~TNetClient() override { Close(); }

    QString Host;
    QString Port;

    void Open();
    void Close();
    QByteArray Read() {
        return state_ == TSocketState::ssConnected ? receive(local_, false) : QByteArray();
    }
    QByteArray Peek() {
        return state_ == TSocketState::ssConnected ? receive(local_, true) : QByteArray();
    }
    void Write(const QByteArray& data);

Q_SIGNALS:
    void OnData(QObject* sender, qintptr socket);
    void OnConnect(QObject* sender, qintptr socket);
    void OnClose(QObject* sender, qintptr socket);

protected:
    void readable(qintptr socket) override;
    void writable(qintptr socket) override;
};
