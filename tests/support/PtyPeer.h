#pragma once

#include <QByteArray>
#include <QString>

// The far end of a pseudo-terminal, played by the test byte for byte: what a
// modem would send, and what the program wrote to it.
class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    bool ok() const { return master_ >= 0; }
    const QString& devicePath() const { return path_; }
    void send(const QByteArray& bytes);
    // Everything the program has written so far (non-blocking).
    QByteArray received();
    // Like a modem unplugged: the device goes away.
    void vanish();

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};
