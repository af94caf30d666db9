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
// so that a logon counts down before the gateway starts.
TEST(AutomaticStart, RunsTheLauncherBesideTheProgram) {
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    TempHome home;
    Gateway gateway(home.paths, home.db);
    gateway.start();
    gateway.saveSettings({{QStringLiteral("Automatic"), true}}, {});
    QFile entry(config.filePath(QStringLiteral("autostart/velmora.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch exec = QRegularExpression(QStringLiteral("\nExec=\"([^\"]+)\"\n"))
                                             .match(QString::fromUtf8(entry.readAll()));
    ASSERT_TRUE(exec.hasMatch());
    const QFileInfo program(exec.captured(1));
    EXPECT_EQ(program.fileName(), QStringLiteral("velmora-start"));
    EXPECT_EQ(program.absolutePath(), QCoreApplication::applicationDirPath());
    EXPECT_TRUE(program.isExecutable());
    gateway.FormClose({});
    qunsetenv("XDG_CONFIG_HOME");
}

}  // namespace
