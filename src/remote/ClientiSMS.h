#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/RemoteBroadcaster.h"
#include "intake/Retea.h"
#include "users/UserStore.h"

class AtTranscript;
class QSocketNotifier;

// The server of the remote copies of the interface. A client is prompted for
// its credentials when it connects and, once it has logged in as a user
// allowed to work remotely, is sent one line per committed change of
// "Messages" and per event. It can change nothing: the one thing it may ask,
// when its user's type has the right to, is a modem's recent conversation.
//
// Anyone who reaches the port can connect, so a client costs the window and
// the other clients a bounded amount, whatever it does: its unread input is
// capped, it has a fixed time to log in and a fixed number of tries, its
// passwords are checked off the window thread one at a time, and what it does
// not read piles up only to a cap, beyond which its lines are dropped.
class ClientiSMS : public QObject, public RemoteBroadcaster {
    Q_OBJECT
public:
    // Longest line a client may send (credentials are a few dozen bytes), and
    // most bytes it may have waiting to be taken as lines.
    static constexpr qsizetype kMaxLineBytes = 4096;
    static constexpr qsizetype kMaxInputBytes = 16 * 1024;
    // Most bytes kept for a client that reads slower than changes happen.
    static constexpr qsizetype kMaxOutputBytes = 512 * 1024;
    static constexpr int kMaxFailedLogins = 5;
    // Connections served at once, and of those how many may be waiting to log
    // in: a newcomer beyond that closes the one that has waited longest, so
    // strangers crowding the port never push out a viewer that has logged in
    // (viewers never speak, and the socket layer would close the silentest).
    static constexpr int kMaxConnections = 256;
    static constexpr int kMaxWaiting = 32;
    static constexpr std::chrono::milliseconds kLoginTime{30000};
    static constexpr std::chrono::milliseconds kProcessInterval{100};
    // A client is answered one question at a time, and no sooner than this
    // after the last answer: a follower asking once a second is served at
    // once, one asking in a loop costs the window little.
    static constexpr std::chrono::milliseconds kAnswerGap{1000};

    // Whether the user may log in remotely (the password matches and the
    // user's remote flag is set), and with which rights.
    struct LoginAnswer {
        bool allowed = false;
        Rights rights;
    };
    // No answer yet (the check runs on a worker thread, or waits for its
    // turn) is asked again at the next round.
    using CheckLogin =
        std::function<std::optional<LoginAnswer>(const QString& user, const QString& password)>;

    explicit ClientiSMS(QObject* parent = nullptr);
    ~ClientiSMS() override;

    CheckLogin checkLogin;
    // An event about a client: the event text's identifier, the client's
    // address, and the identifier of the reason or, without one, a plain detail.
    std::function<void(const QString& textId, const QString& peer, const QString& causeId,
                       const QString& detail)>
        notice;
    // The server could not listen on the port (the port, the socket error text).
    std::function<void(const QString& port, const QString& error)> cannotListen;
    // Milliseconds of a clock that never goes back; tests move it.
    std::function<qint64()> now;
    std::chrono::milliseconds loginTime = kLoginTime;
    std::chrono::milliseconds answerGap = kAnswerGap;
    // The ring of a modem's conversation (1 or 2); null when there is none.
    std::function<const AtTranscript*(int modem)> conversation;

    // Listens when on and the port is set, closes otherwise; an open server is
    // reopened only when the port changed.
    void configure(bool on, const QString& port);
    void close();
    bool listening() const { return server_.SocketState() == TSocketState::ssListening; }
    quint16 port() const { return server_.boundPort(); }
    // Why the server last failed to listen (a socket error number).
    int lastError() const { return server_.LastError(); }
    int clientCount() const { return int(clients_.size()); }
    int authenticatedCount() const;
    // Lines dropped so far because a client did not read them in time.
    qint64 droppedLines() const { return dropped_; }
    TNetServer& server() { return server_; }

    // A written row, the fourteen fields in column order.
    void RefreshClienti(const QStringList& fields);
    // A ready line (without its line end) to every client that has logged in.
    void Sincronizare(const QString& line);

    void refreshRow(const QStringList& fields) override { RefreshClienti(fields); }
    void deleteRow(const QString& cnp) override;
    void eventLine(const QString& line) override;

private:
    struct Client;

    void ClientiSMSAccept(QObject* sender, qintptr socket);
    void ClientiSMSData(QObject* sender, qintptr socket);
    void ClientiSMSClose(QObject* sender, qintptr socket);
    // The processing round: lines taken, answers collected, time-outs applied.
    void processLines();
    void takeLines(Client& c);
    // False when the client was closed for its failures.
    bool askLogin(Client& c);
    // Whether the client's next question may be answered now.
    bool mayAnswer(const Client& c) const;
    void answer(Client& c, const QString& line);
    Client* find(qintptr socket);
    void send(Client& c, const QByteArray& bytes);
    void flush(Client& c);
    void flushAll();
    // Closes the connection and forgets the client; the event, if any, goes
    // out once the client is gone.
    void drop(qintptr socket, const QString& causeId = {});
    qint64 elapsed() const;

    TNetServer server_;
    QString openPort_;
    QTimer processing_;
    QTimer flushSoon_;
    std::vector<std::unique_ptr<Client>> clients_;
    qint64 dropped_ = 0;
};
