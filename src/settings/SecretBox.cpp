/*
 * Seals short texts with libsodium's secretbox under a key read from a file, or created there on
 * first use. seal() and open() both call ready() themselves, so callers need no set-up step. The
 * stored form is the prefix followed by base64 of the nonce, the authentication tag and the
 * encrypted text, and open() takes it apart in that order. Without the same key file, sealed texts
 * cannot be opened again.
 */
#include "settings/SecretBox.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

SecretBox::SecretBox(QString keyFile) : keyFile_(std::move(keyFile)) {}

bool SecretBox::ready() {
    // Once loaded, the key stays in memory, and later changes to the file are not noticed by this
    // object.
    if (key_.size() == crypto_secretbox_KEYBYTES) return true;
    if (sodium_init() < 0) return false;
    const QByteArray path = QFile::encodeName(keyFile_);
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t n = ::read(fd, key.data(), size_t(key.size()));
        ::close(fd);
        if (n != key.size()) return false;  // a damaged key file is never replaced silently
        key_ = key;
        return true;
    }
    // Any failure to open the file for reading leads here, not just a missing file. O_EXCL makes
    // the creation fail when the file exists, so an unreadable key is not overwritten.
    fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size();
    ::close(fd);
    // A partly written file is removed, or every later call would find a key of the wrong length
    // and fail.
    if (!written) {
        ::unlink(path.constData());
        return false;
    }
    // Kept only after the write succeeded, so nothing gets sealed under a key that the file does
    // not hold.
    key_ = key;
    return true;
}

QString SecretBox::seal(const QString& clear) {
    if (!ready()) return {};
    const QByteArray plain = clear.toUtf8();
    QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // Each sealing needs a fresh nonce, as reusing one under the same key would break the
    // encryption. Sealing the same text twice therefore gives different results.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          quint64(plain.size()), nonce,
                          reinterpret_cast<const unsigned char*>(key_.constData()));
    return QLatin1String(kPrefix) + QString::fromLatin1(out.toBase64());
}

std::optional<QString> SecretBox::open(const QString& stored) {
    if (!isSealed(stored) || !ready()) return std::nullopt;
    const QByteArray raw =
        QByteArray::fromBase64(stored.mid(qsizetype(strlen(kPrefix))).toLatin1());
    // Anything shorter would make the plain text length below negative.
    if (raw.size() < qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
    const qsizetype cipherLen = raw.size() - qsizetype(crypto_secretbox_NONCEBYTES);
    QByteArray plain(cipherLen - qsizetype(crypto_secretbox_MACBYTES), '\0');
    // The tag is verified as part of opening, so altered data or a different key ends here and not
    // in garbled text.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher,
                                   quint64(cipherLen), nonce,
                                   reinterpret_cast<const unsigned char*>(key_.constData())) != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}
