/*
 * Holds the two descriptors of the simulated serial line and manages the symbolic link that can
 * give it a stable name. open() drops any earlier pair, gets a new one, makes the line raw and the
 * master non-blocking, and sets slavePath_ only when all of that has worked. Both descriptors are
 * -1 whenever the line is closed; isOpen() and close() rely on that. The link functions share no
 * state with the class, so the caller passes them the path and the target.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {

// Reads errno, so it has to be called right after the failing call, before a clean-up call can
// change it.
QString systemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

PseudoTerminal::~PseudoTerminal() {
    close();
}

bool PseudoTerminal::open(QString* error, const QString& avoid) {
    close();
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        *error = systemError("openpty");
        master_ = slave_ = -1;
        return false;
    }
    if (!avoid.isEmpty() && QString::fromLocal8Bit(name) == avoid) {
        // The kernel hands out the lowest free number, often the one just given back.
        // Held while another is asked for, it cannot come again.
        const int heldMaster = master_, heldSlave = slave_;
        // On success this overwrites the members and name, so slavePath_ below takes the second
        // path; the first pair survives only in the two local copies.
        const bool again = ::openpty(&master_, &slave_, name, nullptr, nullptr) == 0;
        if (!again) *error = systemError("openpty");
        ::close(heldSlave);
        ::close(heldMaster);
        if (!again) {
            // The members could still hold the numbers closed just above, and a later close()
            // would then hit whatever had reused them.
            master_ = slave_ = -1;
            return false;
        }
    }
    // Raw, so that CR, Ctrl-Z and ESC reach the simulator as written and nothing is
    // echoed by the line discipline.
    termios mode{};
    bool ok = ::tcgetattr(slave_, &mode) == 0;
    if (ok) {
        ::cfmakeraw(&mode);
        ok = ::tcsetattr(slave_, TCSANOW, &mode) == 0;
    }
    const int flags = ok ? ::fcntl(master_, F_GETFL) : -1;
    // The chain stops at the first failure, which leaves errno describing that step for the
    // message below. Close-on-exec keeps child processes from inheriting the line and holding it
    // open after close().
    ok = ok && flags >= 0 && ::fcntl(master_, F_SETFL, flags | O_NONBLOCK) == 0 &&
         ::fcntl(master_, F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(slave_, F_SETFD, FD_CLOEXEC) == 0;
    if (!ok) {
        *error = systemError("pseudo-terminal set-up");
        close();
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    return true;
}

void PseudoTerminal::close() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    master_ = slave_ = -1;
}

bool pointLink(const QString& linkPath, const QString& target, QString* error) {
    const QFileInfo existing(linkPath);
    // exists() follows a link and is false when its target is gone, as after a vanished device, so
    // isSymLink() is needed to find a dangling link.
    if (existing.exists() || existing.isSymLink()) {
        if (!existing.isSymLink()) {
            *error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
            return false;
        }
        QFile::remove(linkPath);
    }
    const QByteArray link = QFile::encodeName(linkPath);
    const QByteArray to = QFile::encodeName(target);
    if (::symlink(to.constData(), link.constData()) != 0) {
        *error = systemError("symlink");
        return false;
    }
    return true;
}

void removeLink(const QString& linkPath, const QString& target) {
    const QByteArray link = QFile::encodeName(linkPath);
    char pointed[4096];
    const ssize_t n = ::readlink(link.constData(), pointed, sizeof pointed);
    // readlink() writes no terminating zero, hence the explicit length. A link that has since been
    // pointed elsewhere is left alone.
    if (n > 0 && QByteArray(pointed, n) == QFile::encodeName(target)) ::unlink(link.constData());
}
