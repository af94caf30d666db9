#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "ModemSimulator.h"
#include "PostgresServer.h"
#include "ProgramEnvironment.h"

// The real programs on a PostgreSQL database named by VELMORA_DATABASE or
// --database instead of the SQLite files of the application folder.

namespace {

struct Finished {
    int status = -1;
    QString out, err;
};

Finished runToEnd(const QString& binary, const QStringList& args, const QProcessEnvironment& env,
                  const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binary, args);
    p.write(input);
    p.closeWriteChannel();
    Finished f;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(5000);
        return f;
    }
    f.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    f.err = QString::fromLocal8Bit(p.readAllStandardError());
    return f;
}

// Every way of naming a database with its password in it is refused before
// anything is opened or made, by each program and command.
TEST(DatabaseAddressOfThePrograms, APasswordInTheAddressIsRefusedWithStatusTwo) {
    QTemporaryDir home;
    const QString secret = QStringLiteral("postgresql://gateway:Hunter2@127.0.0.1:1/sms");
    struct Case {
        QString binary;
        QStringList args;
        bool inEnvironment;
    };
    const Case cases[] = {
        {QStringLiteral(VELMORA_HEADLESS_BINARY), {QStringLiteral("--database"), secret}, false},
        {QStringLiteral(VELMORA_HEADLESS_BINARY), {QStringLiteral("--list")}, true},
        {QStringLiteral(VELMORA_BINARY),
         {QStringLiteral("--database"), secret, QStringLiteral("--set"),
          QStringLiteral("Buffer=5")},
         false},
        {QStringLiteral(VELMORA_BINARY), {QStringLiteral("--add-user")}, true},
        {QStringLiteral(VELMORA_BINARY), {QStringLiteral("--quit-after-start")}, true},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = programEnvironment(home.path());
        if (c.inEnvironment) env.insert(QStringLiteral("VELMORA_DATABASE"), secret);
        const Finished f = runToEnd(c.binary, c.args, env, "chief\nChief\nsecret\nsecret\n");
        const std::string what = (c.binary + QLatin1Char(' ') + c.args.join(' ')).toStdString();
        EXPECT_EQ(f.status, 2) << what << "\n" << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(QLatin1String(".pgpass"))) << what << "\n"
                                                              << f.err.toStdString();
        EXPECT_FALSE(f.err.contains(QLatin1String("Hunter2"))) << what;
        EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("Data/MainDatabase.dbe")))) << what;
    }
}

// An application folder whose data lives on the server.
struct ServerProgram : ::testing::Test {
    PostgresServer server;
    QTemporaryDir home;
    QString database;
    quint16 port = 0;
    QProcess program;
    QByteArray said;

    void SetUp() override {
        if (const QString why = PostgresServer::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        database = server.createDatabase(QStringLiteral("site"));
        ASSERT_FALSE(database.isEmpty()) << server.log().toStdString();
        port = freePort();
        const Finished added =
            runToEnd(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--add-user")}, environment(),
                     "chief\nChief Dispatcher\nsecret\nsecret\n");
        ASSERT_EQ(added.status, 0) << added.err.toStdString();
        ASSERT_NO_FATAL_FAILURE(set({QStringLiteral("MessageSocket=on"),
                                     QStringLiteral("MessageSocket1=") + QString::number(port)}));
    }
    void TearDown() override {
        if (program.state() == QProcess::NotRunning) return;
        program.terminate();
        if (!program.waitForFinished(30000)) program.kill();
        program.waitForFinished(5000);
    }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = programEnvironment(home.path());
        env.insert(QStringLiteral("VELMORA_DATABASE"), database);
        return env;
    }
    // Through the option this time, as a terminal user types it.
    void set(const QStringList& settings) {
        QStringList args{QStringLiteral("--database"), database};
        for (const QString& kv : settings) args << QStringLiteral("--set") << kv;
        const Finished f = runToEnd(QStringLiteral(VELMORA_HEADLESS_BINARY), args,
                                    programEnvironment(home.path()));
        ASSERT_EQ(f.status, 0) << f.err.toStdString();
    }
    // A query's one number, read on a connection of the test's own.
    int count(const QString& sql) {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("watch"), false);
        if (!db.isValid()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("watch"));
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(server.port());
            db.setUserName(QLatin1String(PostgresServer::kUser));
            db.setDatabaseName(QStringLiteral("site"));
        }
        if (!db.isOpen() && !db.open()) return -1;
        QSqlQuery q(db);
        return q.exec(sql) && q.next() ? q.value(0).toInt() : -1;
    }
    ~ServerProgram() override {
        if (QSqlDatabase::contains(QStringLiteral("watch"))) {
            QSqlDatabase::database(QStringLiteral("watch"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("watch"));
        }
    }
    QString get(const QString& key) {
        return runToEnd(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--get"), key},
                        environment())
            .out.trimmed();
    }
};

TEST_F(ServerProgram, TheHeadlessGatewaySendsEachOfTwentySubmissionsExactlyOnce) {
    ModemSimulator modem;
    ASSERT_TRUE(modem.setLink(home.filePath(QStringLiteral("modem1"))));
    ASSERT_TRUE(modem.start());
    ASSERT_NO_FATAL_FAILURE(
        set({QStringLiteral("Modem GSM1=on"),
             QStringLiteral("Device GSM1=") + home.filePath(QStringLiteral("modem1"))}));
    EXPECT_EQ(get(QStringLiteral("MessageSocket1")), QString::number(port));
    EXPECT_EQ(get(QStringLiteral("Modem GSM1")), QStringLiteral("on"));

    QProcessEnvironment env = headlessEnvironment(home.path());
    env.insert(QStringLiteral("VELMORA_DATABASE"), database);
    const QString failure =
        startReporting(program, QStringLiteral(VELMORA_HEADLESS_BINARY), {}, env, &said);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

    QStringList texts;
    for (int i = 1; i <= 20; ++i) {
        texts << QStringLiteral("Crew %1 to gate %1").arg(i);
        submitText(port, QStringLiteral("07220001%1").arg(i, 2, 10, QLatin1Char('0')),
                   texts.last());
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return count(QStringLiteral("SELECT count(*) FROM Messages WHERE C7n = 2")) == 20; },
        120000))
        << count(QStringLiteral("SELECT count(*) FROM Messages")) << " rows\n"
        << program.readAllStandardError().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Messages")), 20);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM Messages WHERE C9 <> 0")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(DISTINCT C10) FROM Messages")), 20);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM SendsInFlight")), 0);

    // The modem got each text once, and nothing else went out.
    QTest::qWait(500);
    QStringList sent;
    for (const SentMessage& m : modem.sent()) sent << m.text.section(QLatin1Char('\r'), 0, 0);
    sent.sort();
    texts.sort();
    EXPECT_EQ(sent, texts);
    // Nothing of the installation went into the folder's SQLite file.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("Data/MainDatabase.dbe"))));

    program.terminate();
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
}

// The windowed program runs its start-up step on the server's database too, and
// holds its workstation's name there like the headless one.
TEST_F(ServerProgram, TheWindowedProgramStartsOnTheDatabaseAndHoldsItsWorkstationName) {
    ASSERT_NO_FATAL_FAILURE(set({QStringLiteral("MessageSocket=off")}));
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("VELMORA_WORKSTATION"), QStringLiteral("desk"));
    const Finished alone =
        runToEnd(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--quit-after-start")}, env);
    EXPECT_EQ(alone.status, 0) << alone.err.toStdString();
    EXPECT_TRUE(alone.err.contains(QLatin1String("started after"))) << alone.err.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("Data/MainDatabase.dbe"))));

    QTemporaryDir other;
    QProcessEnvironment engineEnv = headlessEnvironment(other.path());
    engineEnv.insert(QStringLiteral("VELMORA_DATABASE"), database);
    ASSERT_TRUE(startReporting(program, QStringLiteral(VELMORA_HEADLESS_BINARY),
                               {QStringLiteral("--workstation"), QStringLiteral("desk")}, engineEnv,
                               &said)
                    .isEmpty());
    const Finished refused =
        runToEnd(QStringLiteral(VELMORA_BINARY), {QStringLiteral("--quit-after-start")}, env);
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QLatin1String("\"desk\" is already running")))
        << refused.err.toStdString();
}

// One engine per workstation name on a database, whatever folder or machine
// it runs from; the server lets the name go with the engine's connection.
TEST_F(ServerProgram, ASecondEngineOfTheSameWorkstationIsRefusedAndAnotherNameStarts) {
    const auto engine = [&](QProcess& p, const QString& folder, const QString& workstation,
                            QByteArray* heard) {
        QProcessEnvironment env = headlessEnvironment(folder);
        env.insert(QStringLiteral("VELMORA_DATABASE"), database);
        return startReporting(p, QStringLiteral(VELMORA_HEADLESS_BINARY),
                              {QStringLiteral("--workstation"), workstation}, env, heard);
    };
    // The submission server would clash on one machine; this is about the engines.
    ASSERT_NO_FATAL_FAILURE(set({QStringLiteral("MessageSocket=off")}));
    ASSERT_TRUE(engine(program, home.path(), QStringLiteral("north"), &said).isEmpty());

    QTemporaryDir other;
    QProcessEnvironment env = headlessEnvironment(other.path());
    env.insert(QStringLiteral("VELMORA_DATABASE"), database);
    const Finished refused =
        runToEnd(QStringLiteral(VELMORA_HEADLESS_BINARY),
                 {QStringLiteral("--workstation"), QStringLiteral("north")}, env);
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(refused.err.contains(QLatin1String("\"north\" is already running")))
        << refused.err.toStdString();

    QProcess south;
    QByteArray southSaid;
    EXPECT_TRUE(engine(south, other.path(), QStringLiteral("south"), &southSaid).isEmpty())
        << southSaid.toStdString();
    south.terminate();
    EXPECT_TRUE(south.waitForFinished(30000));

    // Killed, the engine leaves the name free at once for its successor.
    program.kill();
    ASSERT_TRUE(program.waitForFinished(10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return count(QStringLiteral(
                       "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory'")) == 0;
        },
        10000));
    QProcess successor;
    QByteArray successorSaid;
    const QString failure =
        engine(successor, other.path(), QStringLiteral("north"), &successorSaid);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    successor.terminate();
    EXPECT_TRUE(successor.waitForFinished(30000));
}

}  // namespace
