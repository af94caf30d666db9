#include "instance/TAppDubluServer.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSaveFile>
#include <algorithm>

#include "instance/InstanceName.h"
#include "instance/PresenceSteps.h"

namespace {

// A registration is a few short lines; a bigger file is not one of ours and
// is read no further.
constexpr qint64 kMaxFile = 4096;

// The "name=value" lines of the file. Anything else (a damaged file) is
// dropped, so the next write leaves a clean file.
QList<QByteArray> linesOf(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QList<QByteArray> lines;
    for (const QByteArray& line : f.read(kMaxFile).split('\n')) {
        const bool text = std::none_of(line.begin(), line.end(),
                                       [](char c) { return uchar(c) < 0x20 || c == 0x7f; });
        if (text && line.indexOf('=') > 0 && QString::fromUtf8(line).toUtf8() == line)
            lines << line;
    }
    return lines;
}

}  // namespace

TAppDubluServer::TAppDubluServer(const QString& dataDir, const QString& appDir, QObject* parent)
    : QObject(parent), dataDir_(dataDir), AppHandle(instance_name::socketFor(appDir)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) answer(peer);
    });
}

TAppDubluServer::~TAppDubluServer() {
    if (!FPornit) return;
    server_.close();
    // A copy that came after a crash of this one may have registered itself
    // meanwhile; its entry stays.
    if (readValue() == AppHandle) writeValue(QString());
}

QString TAppDubluServer::registrationFile() const {
    const QString name = IDApp.isEmpty() ? QStringLiteral("instance") : IDApp;
    return QDir(dataDir_).filePath(name + QStringLiteral(".reg"));
}

QString TAppDubluServer::readValue() const {
    const QByteArray key = NumeApp.toUtf8() + '=';
    for (const QByteArray& line : linesOf(registrationFile()))
        if (line.startsWith(key)) return QString::fromUtf8(line.mid(key.size())).trimmed();
    return {};
}

// An empty value removes the entry, and the file with its last entry.
bool TAppDubluServer::writeValue(const QString& value) const {
    const QByteArray key = NumeApp.toUtf8() + '=';
    QList<QByteArray> kept;
    for (const QByteArray& line : linesOf(registrationFile()))
        if (!line.startsWith(key)) kept << line;
    if (!value.isEmpty()) kept << key + value.toUtf8();
    if (kept.isEmpty())
        return QFile::remove(registrationFile()) || !QFile::exists(registrationFile());
    QSaveFile f(registrationFile());
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(kept.join('\n') + '\n');
    return f.commit();
}

QString TAppDubluServer::Verifica() {
    if (NumeApp.isEmpty()) return {};
    if (const QString found = readValue(); !found.isEmpty()) return found;
    return writeValue(AppHandle) ? AppHandle : QString();
}

bool TAppDubluServer::Start() {
    if (FPornit) return true;
    // The engine lock is ours, so a socket under this folder's name is what a
    // killed copy left behind: without removing it, listening would fail.
    QLocalServer::removeServer(AppHandle);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(AppHandle)) return false;
    if (!writeValue(AppHandle)) {
        server_.close();
        return false;
    }
    FPornit = true;
    return true;
}

// Each peer gets its answers on its own connection; a peer that says anything
// that is not a step of the exchange is cut off.
void TAppDubluServer::answer(QLocalSocket* peer) {
    connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        while (peer->canReadLine()) {
            const QByteArray text = peer->readLine(presence::kMaxLine + 1).trimmed();
            const std::optional<presence::Line> l = presence::parse(text);
            if (!l || (answering && !answering())) {
                peer->abort();
                return;
            }
            switch (l->step) {
                case presence::Query:
                    peer->write(presence::line(presence::Answer));
                    break;
                case presence::Confirm:
                    peer->write(presence::line(presence::Confirmed, qint64(::getpid())));
                    break;
                case presence::ComeForward:
                    Q_EMIT frontRequested();
                    break;
                default:
                    peer->abort();
                    return;
            }
        }
        if (peer->bytesAvailable() > presence::kMaxLine) peer->abort();
    });
}
