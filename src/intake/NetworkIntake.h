#pragma once

#include <QHash>
#include <QObject>
#include <functional>

#include "intake/IntakeChannel.h"
#include "intake/Retea.h"
#include "intake/TextDecoder.h"

class CurrentSettings;

// Submissions over TCP: the server Retea that submitters connect to, or the
// client ClientRetea that connects to a configured peer instead; each
// connection's bytes are decoded and assembled on their own before they reach
// the network buffer.
class NetworkIntake : public QObject {
    Q_OBJECT
public:
    NetworkIntake(IntakeBuffer& buffer, QTimer& flushTimer, QTimer& scannerTimer,
                  const ShutdownFlag& closing, QObject* parent = nullptr);

    // Told when the server cannot listen where the settings say: the address
    // and port, the identifier of the reason's text (empty when there is none
    // for that error) and the socket error's number and text.
    std::function<void(const QString& where, const QString& reasonId, const QString& error)>
        cannotListen = [](const QString&, const QString&, const QString&) {};

    // Listens, or not, as the settings say ("MessageSocket", its port, the
    // peer to connect to instead, the listening address, the connection caps,
    // the submission deadline, unconditional mode).
    void configure(const CurrentSettings& settings);
    // The keep-alive: a configured peer that went away is connected to again.
    void keepAlive(const CurrentSettings& settings);
    void close();
    // While false, new submitters are turned away (the disk cannot take their text).
    void setAccepting(bool on) { Retea.setAccepting(on); }

    TNetServer& server() { return Retea; }
    TNetClient& client() { return ClientRetea; }
    IntakeChannel& channel() { return channel_; }

private:
    void ReteaData(qintptr socket);
    void ClientReteaData(qintptr socket);
    void closed(qintptr socket);
    void closeServer();
    void cutOff(qintptr socket);
    void reportListenFailure();

    IntakeChannel channel_;
    TNetServer Retea;
    TNetClient ClientRetea;
    QHash<qintptr, TextDecoder> decoders_;  // one per connection
};
