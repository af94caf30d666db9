#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "TempHome.h"
#include "engine/Gateway.h"

namespace {

// The file pass as the gateway runs it: on the mail and file poll, only while
// processing runs and no bulk operation does, with the poll held meanwhile.
TEST(GatewayFiles, ThePassRunsOnlyWhileProcessingRunsAndHoldsThePollMeanwhile) {
    TempHome home;
    QTemporaryDir folders;
    const QString incoming = folders.filePath(QStringLiteral("in/box"));
    const QString archive = folders.filePath(QStringLiteral("sent"));
    ParamStore params(QString::fromLatin1(MainDatabase::kConnection));
    ASSERT_TRUE(params.SetParam_Boolean(QStringLiteral("MessageFile"), true));
    ASSERT_TRUE(params.SetParam_String(QStringLiteral("MessageFile1"), incoming));
    ASSERT_TRUE(params.SetParam_String(QStringLiteral("MessageFile3"), archive));
    ASSERT_TRUE(params.SetParam_Boolean(QStringLiteral("Authentification"), false));

    Gateway gateway(home.paths, home.db);
    gateway.start();
    // Missing folders are made when the settings are read.
    ASSERT_TRUE(QFileInfo(incoming).isDir());
    ASSERT_TRUE(QFileInfo(archive).isDir());

    QFile file(QDir(incoming).filePath(QStringLiteral("job.sms")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("0722000111,Ambulance to sector 3\r\n");
    file.close();

    // An entry that is never taken is named in the event monitor on one line.
    ASSERT_TRUE(QDir(incoming).mkdir(QStringLiteral("odd\nname.sms")));

    gateway.setProcessing(false);
    gateway.filePass();
    gateway.setProcessing(true);
    gateway.BulkOperationActive = true;
    gateway.filePass();
    gateway.BulkOperationActive = false;
    EXPECT_FALSE(gateway.fileGateway().busy());
    EXPECT_TRUE(file.exists());

    gateway.filePass();
    EXPECT_TRUE(gateway.fileGateway().busy());
    EXPECT_FALSE(gateway.timers().Timer6.isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway.fileGateway().busy(); }, 10000));
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(gateway.timers().Timer6.isActive());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return gateway.store().select(QStringLiteral("ORDER BY CNP")).size() == 1; }, 10000));
    EXPECT_EQ(gateway.store().select(QStringLiteral("ORDER BY CNP"))[0].c8,
              QStringLiteral("Ambulance to sector 3"));
    const QStringList named = gateway.events().lines().filter(QStringLiteral("odd?name.sms"));
    ASSERT_EQ(named.size(), 1) << gateway.events().lines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(named[0].contains(QStringLiteral("not a plain file")));
    EXPECT_FALSE(named[0].contains(QLatin1Char('\n')));
    gateway.FormClose({});
}

}  // namespace
