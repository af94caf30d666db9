/*
 * Checks that RestartAplicatie starts the launcher from launcherFolder and closes the window even
 * when there is none. A shell script plays the launcher and writes its arguments to a file, which
 * is polled because the script runs as a process of its own. Without the script, the reason is
 * looked for in the window's event lines.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "MainWindowRig.h"
#include "engine/Gateway.h"

namespace {

struct Restart : MainWindowRig {
    QTemporaryDir launcherFolder;

    // A stand-in for the launcher that writes down how it was started.
    void placeLauncher() {
        const QString path = launcherFolder.filePath(QStringLiteral("velmora-start"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One argument per line shows that they arrived separately. The rename makes the finished
        // file appear at once, so polling never reads half of it.
        f.write(
            "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/started.part\"\n"
            "mv \"$(dirname \"$0\")/started.part\" \"$(dirname \"$0\")/started\"\n");
        // Closed before use, since Linux refuses to execute a file still open for writing.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Empty until the script has finished.
    QByteArray launcherStartedWith() {
        QFile f(launcherFolder.filePath(QStringLiteral("started")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The scheduled restart must not stop at the closing password: nobody is
// there to type it.
TEST_F(Restart, HandsOverToTheLauncherAndClosesWithoutAskingForThePassword) {
    ASSERT_NO_FATAL_FAILURE(placeLauncher());
    start();
    window->settings().set(QStringLiteral("Close with password"), true);
    window->launcherFolder = launcherFolder.path();
    // Starting up may already have answered dialogs, so only the difference counts.
    const int dialogsBefore = dialogs.answered;

    window->RestartAplicatie(30);
    EXPECT_TRUE(window->restarting);
    EXPECT_TRUE(window->isClosing());
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !launcherStartedWith().isEmpty(); }, 10000));
    EXPECT_EQ(launcherStartedWith(), "RESTART\n30\n");
    EXPECT_EQ(dialogs.answered, dialogsBefore) << dialogs.seen.join(u',').toStdString();
}

TEST_F(Restart, WithoutTheLauncherTheProgramStillClosesAndSaysWhy) {
    start();
    window->launcherFolder = launcherFolder.path();  // empty: no launcher there
    window->RestartAplicatie(10);
    EXPECT_TRUE(window->isClosing());
    const QStringList& lines = window->events().lines();
    ASSERT_FALSE(lines.isEmpty());
    // If no line matches, this is empty and the check below fails.
    const QString said = lines.filter(QStringLiteral("launcher could not be started")).join(u'\n');
    EXPECT_TRUE(said.contains(launcherFolder.filePath(QStringLiteral("velmora-start"))))
        << lines.join(u'\n').toStdString();
}

}  // namespace
