/*
 * Mounts a tmpfs of a fixed size over a temporary folder and uses it up by growing one hidden
 * file, which free() deletes again. When the mount is not possible, why_ holds the reason and
 * fill() returns false without writing.
 */
#include "SmallDisk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QFile>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>

namespace {
QString fillerPath(const QString& folder) {
    return folder + QStringLiteral("/.filler");
}
}  // namespace

SmallDisk::SmallDisk(qint64 bytes) {
    if (::geteuid() != 0) {
        why_ = QStringLiteral("mounting a small file system needs root");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        why_ = QStringLiteral("cannot mount a small file system: ") +
               QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // A lazy unmount succeeds even while files are still open. It has to come before dir_ is
    // destroyed, which then removes the bare mount point.
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

bool SmallDisk::fill(const QSqlDatabase& db) {
    if (!mounted_) return false;
    if (db.isOpen()) QSqlQuery(db).exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const int fd = ::open(QFile::encodeName(fillerPath(folder())).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char block[4096] = {};
    // Whole blocks, then single bytes, until nothing more fits.
    for (const size_t size : {sizeof block, size_t(1)})
        while (::write(fd, block, size) > 0) {
        }
    // Only a full disk counts as success, not some other write error. errno is read before
    // close(), which could change it.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void SmallDisk::free() {
    QFile::remove(fillerPath(folder()));
}
