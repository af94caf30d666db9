/*
 * Opens a pseudo-terminal whose slave path is handed to the program as its device, while send()
 * and received() work on the master end.
 */
#include "PtyPeer.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    // Raw mode stops the terminal layer from echoing bytes, translating line ends or waiting for
    // whole lines.
    termios t{};
    ::tcgetattr(slave_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = QString::fromLocal8Bit(name);
}

PtyPeer::~PtyPeer() {
    vanish();
}

void PtyPeer::send(const QByteArray& bytes) {
    qsizetype off = 0;
    while (master_ >= 0 && off < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + off, size_t(bytes.size() - off));
        if (n > 0) {
            off += n;
        } else {
            // The program drains the other side from its event loop; give it a moment.
            ::usleep(1000);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        }
    }
}

QByteArray PtyPeer::received() {
    QByteArray out;
    char buf[4096];
    // The master is non-blocking, so read() fails as soon as nothing is waiting and the loop ends.
    for (ssize_t n; master_ >= 0 && (n = ::read(master_, buf, sizeof buf)) > 0;) out.append(buf, n);
    return out;
}

void PtyPeer::vanish() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // The reset makes a second call, such as the destructor's, harmless.
    master_ = slave_ = -1;
}
