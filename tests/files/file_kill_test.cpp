#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

QProcessEnvironment environment(const QString& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_HOME"), home);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    return env;
}

int queuedWithText(const QString& home, const QString& text) {
    const QString name = QStringLiteral("kill-test-reader");
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(home + QStringLiteral("/Data/MainDatabase.dbe"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT count(*) FROM Messages WHERE C8 = ?"));
            q.addBindValue(text);
            if (q.exec() && q.next()) n = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

// The real program killed outright after a file's text was buffered and
// before the file was deleted (its archive copy cannot be made, so the pass
// stops right there): started again, it archives and deletes the file and
// the file's submission is queued once.
TEST(FileGatewayKill, AKillBetweenBufferingAndDeletingQueuesTheSubmissionOnce) {
    QTemporaryDir dir;
    const QString home = dir.filePath(QStringLiteral("home"));
    const QString incoming = dir.filePath(QStringLiteral("in"));
    const QString archive = dir.filePath(QStringLiteral("sent"));
    QProcess settings;
    settings.setProcessEnvironment(environment(home));
    QStringList args;
    for (const QString& s :
         {QStringLiteral("MessageFile=on"), QStringLiteral("MessageFile1=") + incoming,
          QStringLiteral("MessageFile3=") + archive, QStringLiteral("Authentification=off"),
          QStringLiteral("Check Mail=10")})
        args << QStringLiteral("--set") << s;
    settings.start(QStringLiteral(VELMORA_HEADLESS_BINARY), args);
    ASSERT_TRUE(settings.waitForFinished(60000));
    ASSERT_EQ(settings.exitCode(), 0) << settings.readAllStandardError().toStdString();

    // A plain file where this year's folder of the archive would go.
    ASSERT_TRUE(QDir().mkpath(archive));
    const QString yearFolder =
        QDir(archive).filePath(QStringLiteral("Year_%1").arg(QDate::currentDate().year()));
    QFile blocker(yearFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QDir().mkpath(incoming));
    QFile job(QDir(incoming).filePath(QStringLiteral("job.sms")));
    ASSERT_TRUE(job.open(QIODevice::WriteOnly));
    job.write("0722000111,Ambulance to sector 3, once\r\n");
    job.close();

    QProcess program;
    program.setProcessEnvironment(environment(home));
    program.start(QStringLiteral(VELMORA_HEADLESS_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray said;
    const bool failed = QTest::qWaitFor(
        [&] {
            said += program.readAllStandardError();
            return said.contains("Picking up the SMS files failed");
        },
        60000);
    program.kill();
    program.waitForFinished(10000);
    ASSERT_TRUE(failed) << said.toStdString();
    EXPECT_TRUE(job.exists());

    ASSERT_TRUE(QFile::remove(yearFolder));
    program.start(QStringLiteral(VELMORA_HEADLESS_BINARY), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !job.exists(); }, 60000));
    // The scanner's beat after the pass, and a little more for a second row
    // that must not come.
    QTest::qWait(2000);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(queuedWithText(home, QStringLiteral("Ambulance to sector 3, once")), 1);
    EXPECT_EQ(QDir(archive).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1)
        << "the archive copy was made at the second run";
}

}  // namespace
