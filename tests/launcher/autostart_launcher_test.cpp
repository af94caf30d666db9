#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "TempHome.h"
#include "engine/Gateway.h"

namespace {

// The entry the options write runs the launcher that sits beside the program,
// so that a logon counts down before the gateway starts; an installation kept
// apart with $VELMORA_HOME passes its folder on, which a login does not.
TEST(AutomaticStart, RunsTheLauncherBesideTheProgramForThisInstallation) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    TempHome home;
    Gateway gateway(home.paths, home.db);
    gateway.start();
    const QRegularExpression exec(
        QStringLiteral("\nExec=(?:env \"VELMORA_HOME=([^\"]+)\" )?\"([^\"]+)\"\n"));
    for (const bool apart : {false, true}) {
        if (apart) qputenv("VELMORA_HOME", home.paths.appDir.toUtf8());
        gateway.saveSettings({{QStringLiteral("Automatic"), true}}, {});
        qunsetenv("VELMORA_HOME");
        QFile entry(config.filePath(QStringLiteral("autostart/velmora.desktop")));
        ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
        const QRegularExpressionMatch m = exec.match(QString::fromUtf8(entry.readAll()));
        ASSERT_TRUE(m.hasMatch());
        EXPECT_EQ(m.captured(1), apart ? home.paths.appDir : QString());
        const QFileInfo program(m.captured(2));
        EXPECT_EQ(program.fileName(), QStringLiteral("velmora-start"));
        EXPECT_EQ(program.absolutePath(), QCoreApplication::applicationDirPath());
        EXPECT_TRUE(program.isExecutable());
    }
    gateway.FormClose({});
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
