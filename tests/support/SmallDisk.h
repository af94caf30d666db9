#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs) that a test can fill to the last
// byte and free again: the real way a disk runs full under the program.
// Mounting needs root; without it mounted() is false and why() says so, and
// folder() is a plain temporary folder so that fixtures still build.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 8 * 1024 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& why() const { return why_; }
    QString folder() const { return dir_.path(); }

    // Takes every byte left. A database in write-ahead mode first gets its log
    // checkpointed and truncated, so its next write needs space the disk no
    // longer has (rather than reusing log space it already holds).
    bool fill(const QSqlDatabase& db = {});
    // Gives the space back.
    void free();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};
