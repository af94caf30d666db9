#include "files/IncomingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include "intake/TextDecoder.h"

namespace {

// No device number: it may change when the machine starts again, and the
// file must still be recognised then.
QString statusText(const struct stat& st) {
    return QStringLiteral("%1:%2:%3.%4")
        .arg(st.st_ino)
        .arg(st.st_size)
        .arg(st.st_mtim.tv_sec)
        .arg(st.st_mtim.tv_nsec);
}

QByteArray pathOf(const QString& folder, const QString& name) {
    return QFile::encodeName(QDir(folder).filePath(name));
}

// Small steps: a file can be large, and a read that fails halfway fails the whole.
bool readAll(int fd, QByteArray& out) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out.append(chunk, n);
    }
}

}  // namespace

std::optional<IncomingFile> IncomingFile::read(const QString& folder, const QString& name) {
    if (!incoming_files::isBareName(name)) return std::nullopt;
    // O_NOFOLLOW: a link put in place of the file after the listing is not
    // followed; O_NONBLOCK: a pipe put there cannot hold the pass.
    const int fd = ::open(pathOf(folder, name).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    IncomingFile file;
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readAll(fd, file.bytes);
    ::close(fd);
    if (!ok) return std::nullopt;
    file.identity = statusText(st) + QLatin1Char(':') +
                    QString::fromLatin1(
                        QCryptographicHash::hash(file.bytes, QCryptographicHash::Sha256).toHex());
    return file;
}

QString IncomingFile::statusOf(const QString& folder, const QString& name) {
    if (!incoming_files::isBareName(name)) return {};
    struct stat st {};
    if (::lstat(pathOf(folder, name).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return statusText(st);
}

bool IncomingFile::sameFile(const QString& identity, const QString& status) {
    return !status.isEmpty() && identity.startsWith(status + QLatin1Char(':'));
}

namespace incoming_files {

bool isBareName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString decode(const QByteArray& bytes) {
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);  // skips the mark itself
        return decoder.decode(bytes);
    }
    TextDecoder decoder;
    return decoder.decode(bytes) + decoder.finish();
}

bool matchesMask(const QString& name, bool smsOnly) {
    return !smsOnly || name.endsWith(QLatin1String(".sms"), Qt::CaseInsensitive);
}

QString printable(const QString& name) {
    QString out = name;
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
            c.category() == QChar::Separator_Paragraph)
            c = QLatin1Char('?');
    return out;
}

}  // namespace incoming_files
