#pragma once

#include <QString>

// One engine per application folder. Two engines on the same database would
// claim the same queue rows, poll the same modems and listen on the same
// ports; the second one is turned away before it opens anything.
//
// The lock is an exclusive flock on "velmora.lock" in the data folder. The
// system drops it with the last descriptor, so it goes with the process
// however that ends (a crash or SIGKILL included) and there is never a stale
// lock to clean up. The file holds the pid of the holder, for the message a
// second copy prints.
class EngineLock {
public:
    enum class Result { Taken, HeldElsewhere, Failed };

    static constexpr const char* kFileName = "velmora.lock";

    EngineLock() = default;
    ~EngineLock();
    EngineLock(const EngineLock&) = delete;
    EngineLock& operator=(const EngineLock&) = delete;

    // Takes the lock without waiting. A missing data folder is created first
    // (for the program's user only), as on the very first start.
    Result take(const QString& dataDir);
    bool isTaken() const { return fd_ >= 0; }
    // Why take() did not return Taken, in a sentence for standard error: which
    // folder, and for HeldElsewhere the words "already running" and the pid of
    // the holder when the file names one.
    const QString& problem() const { return problem_; }
    // The process that holds the lock, after HeldElsewhere; 0 when unknown.
    qint64 holder() const { return holder_; }

private:
    Result fail(const QString& why);

    int fd_ = -1;
    qint64 holder_ = 0;
    QString problem_;
};
