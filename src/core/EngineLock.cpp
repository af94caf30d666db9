#include "core/EngineLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace {

QString systemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// The data folder holds the database with phone numbers and password hashes:
// when the lock is the first to make it, it and any missing parent are made
// for the program's user only. Returns 0, or why the folder cannot be made.
int makeFolder(const QString& folder) {
    if (QFileInfo(folder).isDir()) return 0;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder)
        if (const int err = makeFolder(parent); err != 0) return err;
    if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) == 0) return 0;
    const int err = errno;
    if (err == EEXIST) return QFileInfo(folder).isDir() ? 0 : ENOTDIR;
    return err;
}

// The pid the holder wrote, or 0 when there is none yet (it may have just
// taken the lock) or the file holds something else.
qint64 holderPid(int fd) {
    char buffer[32] = {};
    const ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return 0;
    bool ok = false;
    const qint64 pid = QByteArray(buffer, int(n)).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

}  // namespace

EngineLock::~EngineLock() {
    // Closing the last descriptor is what frees the lock; nothing else holds
    // one, since it is closed on exec.
    if (fd_ >= 0) ::close(fd_);
}

EngineLock::Result EngineLock::fail(const QString& why) {
    problem_ = why;
    return Result::Failed;
}

EngineLock::Result EngineLock::take(const QString& dataDir) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    problem_.clear();
    holder_ = 0;
    const QString folder = QDir::cleanPath(QDir(dataDir).absolutePath());
    if (const int err = makeFolder(folder); err != 0)
        return fail(QStringLiteral("The folder %1 does not exist and cannot be created: %2.")
                        .arg(folder, systemError(err)));

    const QString file = folder + QLatin1Char('/') + QLatin1String(kFileName);
    // No O_TRUNC: while another copy holds the lock, its pid must stay readable.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        const int err = errno;
        if ((err == EACCES || err == EROFS) &&
            ::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            return fail(
                QStringLiteral("The folder %1 is read-only. Give the program write access to it.")
                    .arg(folder));
        return fail(
            QStringLiteral("The lock file %1 cannot be opened: %2.").arg(file, systemError(err)));
    }

    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            const qint64 pid = holderPid(fd);
            holder_ = pid;
            ::close(fd);
            problem_ = pid > 0 ? QStringLiteral(
                                     "Velmora SMS is already running on the folder %1 "
                                     "(process %2); only one copy may work on a "
                                     "folder at a time.")
                                     .arg(folder)
                                     .arg(pid)
                               : QStringLiteral(
                                     "Velmora SMS is already running on the folder %1; "
                                     "only one copy may work on a folder at a time.")
                                     .arg(folder);
            return Result::HeldElsewhere;
        }
        ::close(fd);
        return fail(
            QStringLiteral("The lock file %1 cannot be locked: %2.").arg(file, systemError(err)));
    }

    // The pid only serves the message of a second copy, so a failed write (a
    // full disk) does not keep this one from running.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    [[maybe_unused]] const bool written =
        ::ftruncate(fd, 0) == 0 &&
        ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) == pid.size();
    fd_ = fd;
    return Result::Taken;
}
