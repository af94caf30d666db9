/*
 * Runs the asking side of the exchange as a small state machine on one socket at a time. Start and
 * Restart both go through connectAgain, which resets the state of the attempt; from there the
 * socket's signals lead to readSteps, and each way out passes through end. An answer, once in, is
 * kept, and Restart then does nothing.
 */
#include "instance/TAppDubluClient.h"

#include <unistd.h>

#include <QLocalSocket>

#include "instance/PresenceSteps.h"

TAppDubluClient::TAppDubluClient(QObject* parent) : QObject(parent) {}

TAppDubluClient::~TAppDubluClient() {
    if (socket_) socket_->abort();
}

void TAppDubluClient::Start(const QString& registered, const QString& ownServer) {
    RemAppHandle = registered;
    ServerAppHandle = ownServer;
    FPornit = true;
    connectAgain();
}

void TAppDubluClient::Restart() {
    if (FPornit && !AppRaspuns) connectAgain();
}

void TAppDubluClient::connectAgain() {
    if (socket_) {
        // Our slots come off first: abort can emit disconnected, which would end the new attempt
        // in the name of the old one.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    over_ = false;
    confirming_ = false;
    // With no name, ended() is emitted before Start returns, so listeners must be connected
    // beforehand.
    if (RemAppHandle.isEmpty()) {
        end();
        return;
    }
    socket_ = new QLocalSocket(this);
    QLocalSocket* s = socket_;
    connect(s, &QLocalSocket::connected, this, [s] { s->write(presence::line(presence::Query)); });
    connect(s, &QLocalSocket::readyRead, this, &TAppDubluClient::readSteps);
    // Refused, not found, hung up: nobody of ours is there.
    connect(s, &QLocalSocket::errorOccurred, this, [this] { end(); });
    connect(s, &QLocalSocket::disconnected, this, [this] { end(); });
    s->connectToServer(RemAppHandle);
}

void TAppDubluClient::readSteps() {
    QLocalSocket* s = socket_;
    while (s && s->canReadLine()) {
        const std::optional<presence::Line> l =
            presence::parse(s->readLine(presence::kMaxLine + 1).trimmed());
        if (l && l->step == presence::Answer && !confirming_) {
            confirming_ = true;
            s->write(presence::line(presence::Confirm));
            continue;
        }
        if (l && l->step == presence::Confirmed && confirming_ && l->number > 0) {
            AppRaspuns = true;
            // Our own process id means this copy's own server replied: that counts as answered,
            // but this copy is no duplicate.
            if (l->number != qint64(::getpid())) {
                s->write(presence::line(presence::ComeForward));
                // The request must leave before this copy ends.
                s->flush();
                dublat = true;
                Q_EMIT OnDublura();
            }
            s->disconnectFromServer();
            end();
            return;
        }
        // Not the step that was due: a peer that is not one of ours.
        end();
        return;
    }
    if (s && s->bytesAvailable() > presence::kMaxLine) end();
}

void TAppDubluClient::end() {
    // An error and a disconnect may both report the same ending; ended() goes out once per
    // attempt.
    if (over_) return;
    over_ = true;
    if (socket_) {
        socket_->disconnect(this);
        // An answered socket is left to close by itself, since aborting would discard a
        // ComeForward still waiting to be written.
        if (!AppRaspuns) socket_->abort();
    }
    Q_EMIT ended();
}
