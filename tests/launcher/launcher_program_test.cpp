#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTest>

#include <QTemporaryDir>

#include "TempHome.h"
#include "launcher/MainProgram.h"
#include "store/ParamStore.h"

// The real velmora-start, copied into an application folder beside a stand-in
// "velmora" that only notes how it was started.

namespace {

QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct LauncherProgram : ::testing::Test {
    TempHome home;
    QString launcher;
    QString marker;

    void SetUp() override {
        launcher = home.dir.filePath(QStringLiteral("velmora-start"));
        marker = home.dir.filePath(QStringLiteral("started"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_START_BINARY), launcher));
        QFile standIn(home.dir.filePath(QStringLiteral("velmora")));
        ASSERT_TRUE(standIn.open(QIODevice::WriteOnly));
        standIn.write(
            "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$(pwd)\" > \"$(dirname \"$0\")/started\"\n");
        standIn.close();
        ASSERT_TRUE(standIn.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The main program set automatic start off and left its database closed.
        ASSERT_TRUE(ParamStore(QString::fromLatin1(MainDatabase::kConnection))
                        .SetParam_Boolean(QStringLiteral("Automatic"), false));
        home.db.close();
    }

    // Runs the launcher as the desktop would, finding its data beside it.
    int run(const QStringList& args, int waitMs) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("VELMORA_HOME"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.dir.path());
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(launcher, args);
        if (!p.waitForFinished(waitMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    }
};

TEST_F(LauncherProgram, WithAutomaticStartOffOnlyARestartStartsTheProgram) {
    const QByteArray database = contents(home.paths.databaseFile());
    ASSERT_FALSE(database.isEmpty());
    for (const QStringList& args :
         {QStringList{}, QStringList{"RESTART"}, QStringList{"restart", "10"},
          QStringList{"--junk", "RESTART", "10"},
          QStringList{QString::fromUtf8("\xe2\x98\x83"), "\x01"}}) {
        EXPECT_EQ(run(args, 20000), 0) << args.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(marker)) << args.join(' ').toStdString();
    }
    // The shortest countdown a restart can ask for.
    EXPECT_EQ(run({QStringLiteral("RESTART"), QStringLiteral("1")}, 30000), 0);
    EXPECT_EQ(contents(marker), "0|" + home.dir.path().toUtf8());
    EXPECT_EQ(contents(home.paths.databaseFile()), database);
}

TEST(MainProgram, AMissingOrUnrunnableProgramIsNamedInTheReason) {
    QTemporaryDir folder;
    QString error;
    EXPECT_FALSE(main_program::start(folder.path(), &error));
    EXPECT_TRUE(error.contains(main_program::path(folder.path()))) << error.toStdString();
    QFile plain(main_program::path(folder.path()));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    error.clear();
    EXPECT_FALSE(main_program::start(folder.path(), &error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
