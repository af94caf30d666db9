#pragma once

#include <QHash>
#include <QObject>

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

    // Listens, or not, as the settings say ("MessageSocket", its port, the
    // peer to connect to instead, the listening address, the connection cap,
    // unconditional mode).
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

    IntakeChannel channel_;
    TNetServer Retea;
    TNetClient ClientRetea;
    QHash<qintptr, TextDecoder> decoders_;  // one per connection
};
