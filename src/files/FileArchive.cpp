#include "files/FileArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>

#include "files/IncomingFile.h"
#include "store/ArchiveNames.h"

namespace {

// The next folder down, made when missing; never a link. -1 on failure.
int enter(int parent, const QString& name) {
    const QByteArray n = QFile::encodeName(name);
    if (::mkdirat(parent, n.constData(), 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Writes the bytes aside in the folder, then renames them over the name: the
// copy is whole or absent, and rename() replaces an entry of that name (a
// link too) rather than following it.
bool writeIn(int folder, const QString& name, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray aside =
            QByteArray(".copy-") + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
        // Mode 0600: the copies hold submissions, passwords included.
        const int fd = ::openat(folder, aside.constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return false;
        const bool written = writeAll(fd, bytes);
        const bool closed = ::close(fd) == 0;
        if (written && closed &&
            ::renameat(folder, aside.constData(), folder, target.constData()) == 0)
            return true;
        ::unlinkat(folder, aside.constData(), 0);
        return false;
    }
    return false;
}

}  // namespace

namespace file_archive {

QString archiveName(const QDateTime& at, int n, const QString& name) {
    if (!incoming_files::isBareName(name)) return {};
    const QString prefix = at.toString(QStringLiteral("hhmmss")) + QStringLiteral("(%1)_").arg(n);
    // The time and counter lengthen the name: one near the file system's
    // limit is shortened before its extension, or its copy could never be
    // made and every pass would stop at it.
    constexpr qsizetype kLongestName = 255;  // bytes, as ext4 and most others allow
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    const auto bytes = [&] { return (prefix + stem + extension).toUtf8().size(); };
    while (bytes() > kLongestName && !stem.isEmpty()) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    return prefix + stem + extension;
}

bool write(const QString& archiveFolder, const QDateTime& at, int n, const QString& name,
           const QByteArray& bytes) {
    const std::optional<QString> day = salvareSMS(at.date().toString(QStringLiteral("yyyy-MM-dd")));
    const QString fileName = archiveName(at, n, name);
    if (!day || fileName.isEmpty()) return false;
    // Down from the archive folder one level at a time, refusing links, so
    // that a link planted in the tree cannot carry the copy elsewhere.
    int folder =
        ::open(QFile::encodeName(archiveFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const QString& part : day->split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (folder < 0) break;
        const int below = enter(folder, part);
        ::close(folder);
        folder = below;
    }
    if (folder < 0) return false;
    const bool ok = writeIn(folder, fileName, bytes);
    ::close(folder);
    return ok;
}

}  // namespace file_archive
