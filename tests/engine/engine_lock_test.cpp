#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "core/EngineLock.h"

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct EngineLockTest : ::testing::Test {
    QTemporaryDir home;
    // Not made beforehand: the first start of a new installation has no data folder.
    QString dataDir = home.filePath(QStringLiteral("install/Data"));
    QString lockFile = dataDir + QStringLiteral("/velmora.lock");
};

TEST_F(EngineLockTest, TheFirstStartMakesAPrivateDataFolderAndLeavesItsPid) {
    EngineLock lock;
    ASSERT_EQ(lock.take(dataDir), EngineLock::Result::Taken) << lock.problem().toStdString();
    EXPECT_TRUE(lock.isTaken());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dataDir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(readAll(lockFile), QByteArray::number(qint64(::getpid())) + '\n');
}

// Two opens conflict even inside one process, which shows the refusal and the
// release without a second program.
TEST_F(EngineLockTest, ASecondCopyIsRefusedWithTheHolderNamedUntilTheFirstLetsGo) {
    auto first = std::make_unique<EngineLock>();
    ASSERT_EQ(first->take(dataDir), EngineLock::Result::Taken);

    EngineLock second;
    EXPECT_EQ(second.take(dataDir), EngineLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.isTaken());
    const QString problem = second.problem();
    EXPECT_TRUE(problem.contains(QLatin1String("already running"))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QDir::cleanPath(dataDir))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QString::number(::getpid()))) << problem.toStdString();
    // The refused copy must not wipe the holder's pid.
    EXPECT_EQ(readAll(lockFile), QByteArray::number(qint64(::getpid())) + '\n');

    first.reset();
    EXPECT_EQ(second.take(dataDir), EngineLock::Result::Taken) << second.problem().toStdString();
}

// A program that dies without closing anything (SIGKILL, a crash) leaves no
// lock behind for the next start to trip over.
TEST_F(EngineLockTest, AnotherProcessHoldsItUntilItIsKilled) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        EngineLock held;
        const char taken = held.take(dataDir) == EngineLock::Result::Taken ? 'T' : 'F';
        if (::write(ready[1], &taken, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char taken = 0;
    const bool told = ::read(ready[0], &taken, 1) == 1;
    ::close(ready[0]);

    EngineLock mine;
    const EngineLock::Result whileAlive = mine.take(dataDir);
    const QString problem = mine.problem();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    ASSERT_TRUE(told && taken == 'T') << "the child could not take the lock";
    EXPECT_EQ(whileAlive, EngineLock::Result::HeldElsewhere);
    EXPECT_TRUE(problem.contains(QString::number(child))) << problem.toStdString();
    EXPECT_EQ(mine.take(dataDir), EngineLock::Result::Taken) << mine.problem().toStdString();
}

// The window starts other programs (the launcher, a restart); they must not
// inherit the lock and keep a new start out after this copy has closed.
TEST_F(EngineLockTest, AProgramStartedByTheHolderDoesNotKeepTheLock) {
    auto holder = std::make_unique<EngineLock>();
    ASSERT_EQ(holder->take(dataDir), EngineLock::Result::Taken);
    QProcess started;
    started.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(started.waitForStarted());
    holder.reset();

    EngineLock next;
    EXPECT_EQ(next.take(dataDir), EngineLock::Result::Taken) << next.problem().toStdString();
    started.kill();
    started.waitForFinished();
}

// Root is not stopped by permissions, so the failures are made with paths
// that no user can use: a folder below a file, and a lock that is a folder.
TEST_F(EngineLockTest, AFolderOrFileThatCannotBeUsedIsAFailureThatSaysWhere) {
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("locked/Data/velmora.lock"))));
    {
        QFile f(home.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const struct {
        QString dataDir;
        QString named;  // the path the message must name
    } cases[] = {
        {home.filePath(QStringLiteral("plain/Data")), home.filePath(QStringLiteral("plain/Data"))},
        {home.filePath(QStringLiteral("locked/Data")),
         home.filePath(QStringLiteral("locked/Data/velmora.lock"))},
    };
    for (const auto& c : cases) {
        EngineLock lock;
        EXPECT_EQ(lock.take(c.dataDir), EngineLock::Result::Failed) << c.dataDir.toStdString();
        EXPECT_FALSE(lock.isTaken());
        EXPECT_TRUE(lock.problem().contains(c.named)) << lock.problem().toStdString();
        EXPECT_FALSE(lock.problem().contains(QLatin1String("already running")));
    }
}

}  // namespace
