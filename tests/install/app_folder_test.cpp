// Which folder holds the data: $VELMORA_HOME, the program's own folder, or
// the user's data folder for a program installed with the system.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "core/AppPaths.h"

namespace {

using Kind = AppPaths::Kind;

struct FolderCase {
    const char* name;
    AppPaths::Place place;
    QString folder;
    Kind kind;
};

const QString kBuild = QStringLiteral("/home/dev/velmora/build/bin");
const QString kSystem = QStringLiteral("/usr/bin");
const QString kHome = QStringLiteral("/home/ana");

AppPaths::Place place(QString programDir, bool writable, QString xdg = {}, QString override = {}) {
    return {override, programDir, writable, kSystem, xdg, kHome};
}

TEST(AppFolder, ChoiceFollowsWhereTheProgramRunsFrom) {
    const FolderCase cases[] = {
        {"build tree keeps its own folder", place(kBuild, true), kBuild, Kind::ProgramFolder},
        {"folder not writable goes to the user's", place(kBuild, false),
         kHome + "/.local/share/velmora", Kind::UserData},
        // Root may write /usr/bin; data there would be lost to the next upgrade.
        {"installed folder even when writable", place(kSystem, true),
         kHome + "/.local/share/velmora", Kind::UserData},
        {"XDG_DATA_HOME is used", place(kSystem, false, "/data/ana"), "/data/ana/velmora",
         Kind::UserData},
        {"relative XDG_DATA_HOME is ignored", place(kSystem, false, "data"),
         kHome + "/.local/share/velmora", Kind::UserData},
        {"VELMORA_HOME overrides an installed program",
         place(kSystem, false, "/data/ana", "/srv/v"), "/srv/v", Kind::Override},
        {"VELMORA_HOME overrides a build tree", place(kBuild, true, {}, "/srv/v"), "/srv/v",
         Kind::Override},
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AppPaths::Choice choice = AppPaths::choose(c.place);
        EXPECT_EQ(QDir::cleanPath(choice.folder), QDir::cleanPath(c.folder));
        EXPECT_EQ(choice.kind, c.kind);
    }
}

TEST(AppFolder, WithoutAnInstalledFolderOnlyWritabilityDecides) {
    AppPaths::Place p = place(kSystem, true);
    p.installedBinDir.clear();
    EXPECT_EQ(AppPaths::choose(p).kind, Kind::ProgramFolder);
    p.programDirWritable = false;
    EXPECT_EQ(AppPaths::choose(p).kind, Kind::UserData);
}

// With merged /usr the same folder has two names; the program sees the one
// its executable resolves to, which need not be the one it was installed by.
TEST(AppFolder, InstalledFolderReachedThroughALinkIsStillInstalled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("usr-bin"));
    const QString link = dir.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, link));
    AppPaths::Place p = place(link, true);
    p.installedBinDir = real;
    EXPECT_EQ(AppPaths::choose(p).kind, Kind::UserData);
}

// The real thing, as a user who may not write the program's folder: the
// gateway started from the build tree makes its database in that user's
// data folder and leaves the program's folder alone.
TEST(AppFolder, ProgramInAFolderTheUserCannotWriteUsesTheUsersDataFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as another user";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv is not installed";
    const QString program = QStringLiteral(VELMORA_HEADLESS_BINARY);
    // A root-owned folder the other user can enter but not write, holding a
    // copy of the program (the build folder itself may belong to anyone).
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString bin = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_EQ(::chmod(QFile::encodeName(bin).constData(), 0755), 0);
    const QString copy = bin + QStringLiteral("/velmora-headless");
    ASSERT_TRUE(QFile::copy(program, copy));
    const QString home = root.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    // Every folder above must be open to the other user.
    for (QString up = QFileInfo(root.path()).absolutePath(); up != QStringLiteral("/");
         up = QFileInfo(up).absolutePath())
        if (!(QFileInfo(up).permissions() & QFileDevice::ExeOther))
            GTEST_SKIP() << qPrintable(up) << " is closed to other users";

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("VELMORA_HOME"));
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("HOME"), home);
    run.setProcessEnvironment(env);
    run.setWorkingDirectory(home);
    run.start(setpriv,
              {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
               QStringLiteral("--clear-groups"), copy, QStringLiteral("--quit-after-start")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString said = QString::fromLocal8Bit(run.readAllStandardError());
    ASSERT_EQ(run.exitCode(), 0) << qPrintable(said);
    EXPECT_TRUE(
        QFileInfo::exists(home + QStringLiteral("/.local/share/velmora/Data/MainDatabase.dbe")))
        << qPrintable(said);
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/Data")));
}

}  // namespace
