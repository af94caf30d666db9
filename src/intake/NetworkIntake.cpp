#include "intake/NetworkIntake.h"

#include <algorithm>

#include "core/SocketErrors.h"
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
    // A submitter whose submission did not end in time is closed: it learns
    // that the submission was not taken, and its place is free again. The link
    // to a configured peer stays.
    channel_.overdue = [this](qintptr s) {
        if (Retea.Clients.IndexOf(s) >= 0) cutOff(s);
    };
}

namespace {
int capped(const CurrentSettings& settings, const char* name) {
    const settings::Key* key = settings::find(QLatin1String(name));
    return std::clamp(settings.integer(key->name), key->minimum, key->maximum);
}

// The reasons a user can act on have a text of their own.
QString reasonId(int socketError) {
    switch (socketError) {
        case 10049:  // address not available
            return QStringLiteral("ID0552");
        case 10048:  // address in use
            return QStringLiteral("ID0553");
        case 11001:  // 11001-11004: the name could not be resolved
        case 11002:
        case 11003:
        case 11004:
            return QStringLiteral("ID0554");
        case 10047:  // address family not supported
            return QStringLiteral("ID0555");
        case 10013:  // access denied
            return QStringLiteral("ID0556");
        default:
            return {};
    }
}
}  // namespace

void NetworkIntake::configure(const CurrentSettings& settings) {
    channel_.setMode(IntakeChannel::Mode::fromSettings(settings));
    const QString port = settings.string(QStringLiteral("MessageSocket1"));
    if (!settings.boolean(QStringLiteral("MessageSocket")) || port.isEmpty() ||
        !settings.string(QStringLiteral("MessageSocket3")).isEmpty())
        return closeServer();
    const QString address = settings.string(QStringLiteral("Listen address")).trimmed();
    // A value stored past the settings command's checks is brought into range.
    Retea.MaxClients = capped(settings, "Max connections");
    Retea.MaxPerAddress = capped(settings, "Max connections per address");
    // Saving other options must not cut off submitters in the middle of a text:
    // a server already listening where it should keeps its connections. Port
    // "0" asks for any free port, a fresh one each time.
    if (Retea.SocketState() == TSocketState::ssListening && Retea.Port == port &&
        port != QLatin1String("0") && Retea.Address == address)
        return;
    closeServer();
    Retea.Port = port;
    Retea.Address = address;
    Retea.Open();
    if (Retea.SocketState() != TSocketState::ssListening) reportListenFailure();
}

void NetworkIntake::reportListenFailure() {
    const int error = Retea.LastError();
    const QString address = Retea.Address.isEmpty() ? QStringLiteral("0.0.0.0") : Retea.Address;
    cannotListen(address + QLatin1Char(':') + Retea.Port, reasonId(error),
                 QString::number(error) + QLatin1Char(' ') + socket_errors::text(error));
}

void NetworkIntake::closeServer() {
    while (Retea.Clients.Count() > 0) cutOff(Retea.Clients.Sockets(0));
    Retea.Close();
}

// A connection closed from this side: what its sender had not ended is not
// taken, and a later connection given the same descriptor starts clean.
void NetworkIntake::cutOff(qintptr socket) {
    decoders_.remove(socket);
    channel_.drop(socket);
    Retea.Disconnect(socket);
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
    closeServer();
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
