#include "intake/NetworkIntake.h"

#include <algorithm>

#include "settings/CurrentSettings.h"
#include "settings/SettingKeys.h"

NetworkIntake::NetworkIntake(IntakeBuffer& buffer, QTimer& flushTimer, QTimer& scannerTimer,
                             const ShutdownFlag& closing, QObject* parent)
    : QObject(parent), channel_(buffer, flushTimer, scannerTimer, closing) {
    connect(&Retea, &TNetServer::OnData, this, [this](QObject*, qintptr s) { ReteaData(s); });
    connect(&Retea, &TNetServer::OnClose, this, [this](QObject*, qintptr s) { closed(s); });
    connect(&ClientRetea, &TNetClient::OnData, this,
            [this](QObject*, qintptr s) { ClientReteaData(s); });
    // The link to a peer closes like any connection: its last line counts, and a
    // reconnect that gets the same descriptor starts clean.
    connect(&ClientRetea, &TNetClient::OnClose, this, [this](QObject*, qintptr s) { closed(s); });
}

void NetworkIntake::configure(const CurrentSettings& settings) {
    channel_.setMode(IntakeChannel::Mode::fromSettings(settings));
    Retea.Close();
    const QString port = settings.string(QStringLiteral("MessageSocket1"));
    if (!settings.boolean(QStringLiteral("MessageSocket")) || port.isEmpty() ||
        !settings.string(QStringLiteral("MessageSocket3")).isEmpty())
        return;
    Retea.Port = port;
    Retea.Address = settings.string(QStringLiteral("Listen address")).trimmed();
    // A value stored past the settings command's checks is brought into range.
    const settings::Key* cap = settings::find(QStringLiteral("Max connections"));
    Retea.MaxClients = std::clamp(settings.integer(cap->name), cap->minimum, cap->maximum);
    Retea.Open();
}

void NetworkIntake::keepAlive(const CurrentSettings& settings) {
    const QString peer = settings.string(QStringLiteral("MessageSocket3"));
    if (!settings.boolean(QStringLiteral("MessageSocket")) || peer.isEmpty() ||
        ClientRetea.SocketState() == TSocketState::ssConnected)
        return;
    ClientRetea.Close();
    ClientRetea.Host = peer;
    ClientRetea.Port = settings.string(QStringLiteral("MessageSocket1"));
    ClientRetea.Open();
}

void NetworkIntake::close() {
    Retea.Close();
    ClientRetea.Close();
}

// Data is read even while collection is stopped; stopping halts the scanner only.
void NetworkIntake::ReteaData(qintptr socket) {
    channel_.receive(decoders_[socket].decode(Retea.Read(socket)), socket);
}

void NetworkIntake::ClientReteaData(qintptr socket) {
    channel_.receive(decoders_[socket].decode(ClientRetea.Read()), socket);
}

void NetworkIntake::closed(qintptr socket) {
    decoders_.remove(socket);
    channel_.forget(socket);
}
