#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// One file of the watched folder, read in a way that never leaves the folder:
// the name is a bare name (no separator, not "." or ".."), the file is opened
// without following a symbolic link, and only a regular file is read.
struct IncomingFile {
    QByteArray bytes;
    // What the file was when it was read (inode, size, modification time and
    // a digest of its bytes), to recognise the same file after a restart
    // and to make sure the file deleted is the file that was read.
    QString identity;

    // The whole file, or nothing when the name is not a bare name, the entry
    // is not a regular file (a link, a folder, a pipe) or it cannot be read.
    static std::optional<IncomingFile> read(const QString& folder, const QString& name);
    // The identity of what is at folder/name now, without reading it again;
    // empty when it is not a regular file. Compares with the identity of a
    // read only in its first part (everything but the digest).
    static QString statusOf(const QString& folder, const QString& name);
    static bool sameFile(const QString& identity, const QString& status);
};

namespace incoming_files {

// A name one entry of a folder can have, with no way to reach another folder.
bool isBareName(const QString& name);
// The text of a file: UTF-8, UTF-16 or UTF-32 when it starts with a byte-order
// mark; otherwise every valid UTF-8 sequence as UTF-8 and every other byte as
// ISO-8859-1, so that no byte is lost.
QString decode(const QByteArray& bytes);
// Whether a bare name is taken with the given mask: "*.sms" (any case) when
// only ".sms" files are wanted, every name otherwise.
bool matchesMask(const QString& name, bool smsOnly);
// A name as an event line may show it: control characters (a line break in
// a name would forge a line of its own) become "?".
QString printable(const QString& name);

}  // namespace incoming_files
