#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <iostream>

#include "ModemSimulator.h"
#include "ProgramEnvironment.h"
#include "SmallDisk.h"

// The real program when things go wrong around it: the disk runs full under
// the submission server, and the program is killed again and again while it
// sends.

namespace {

// A submission that the server took (true) or turned away by closing the
// connection at once (false).
bool submit(quint16 port, const QString& text) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(5000)) return false;
    // A turned-away connection is closed right after it is accepted; on a
    // busy machine "right after" may take a while, and a submission written
    // into a connection that is being closed is not one the server took.
    if (s.waitForDisconnected(2000)) return false;
    s.write(QStringLiteral("0722000111,chief,secret,%1\r\n").arg(text).toUtf8());
    s.waitForBytesWritten(5000);
    s.disconnectFromHost();
    return true;
}

void addChief(const QString& home) {
    ASSERT_EQ(terminalCommand(home, {QStringLiteral("--add-user")},
                              "chief\nChief Dispatcher\nsecret\nsecret\n"),
              0);
}

// The submission server on, on the given port.
void serveSubmissions(const QString& home, quint16 port) {
    ASSERT_EQ(terminalCommand(home, {QStringLiteral("--set"), QStringLiteral("MessageSocket=on"),
                                     QStringLiteral("--set"),
                                     QStringLiteral("MessageSocket1=") + QString::number(port)}),
              0);
}

void stop(QProcess& program) {
    program.terminate();
    if (!program.waitForFinished(15000)) program.kill();
    program.waitForFinished(5000);
}

TEST(HardTimes, AFullDiskTurnsSubmittersAwayAndLosesNoneItTook) {
    SmallDisk disk(32 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
    const QString home = disk.folder() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    addChief(home);
    const quint16 port = freePort();
    serveSubmissions(home, port);
    QProcess program;
    const QString failure = startProgram(program, home);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ProgramDatabase db(home, QStringLiteral("hard"));

    ASSERT_TRUE(disk.fill(db.db));
    QStringList taken;
    int turnedAway = 0;
    for (int i = 0; i < 20; ++i) {
        const QString text = QStringLiteral("while full %1").arg(i);
        if (submit(port, text))
            taken << text;
        else
            ++turnedAway;
    }
    // The first submission finds the disk full; the ones after it are turned away.
    EXPECT_GE(taken.size(), 1);
    EXPECT_GT(turnedAway, 0);
    QTest::qWait(2000);
    EXPECT_EQ(db.count(QString()), 0);

    disk.free();
    const auto queued = [&](const QString& t) {
        return db.count(QStringLiteral("WHERE C8 LIKE ?"), {t + QStringLiteral("\r%")});
    };
    for (const QString& t : taken)
        EXPECT_TRUE(QTest::qWaitFor([&] { return queued(t) == 1; }, 30000)) << t.toStdString();
    // Writing works again: submitters are welcome again.
    const QString after = QStringLiteral("after the space came back");
    EXPECT_TRUE(QTest::qWaitFor([&] { return submit(port, after); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return queued(after) == 1; }, 30000));
    EXPECT_EQ(db.count(QString()), taken.size() + 1);
    EXPECT_EQ(program.state(), QProcess::Running);
    stop(program);
}

// A submission long enough for several rows, taken while the disk is full, is
// queued whole once space returns and stays queued once across a restart;
// the first sender after space returns is taken at once.
TEST(HardTimes, ALongSubmissionTakenWhileTheDiskIsFullIsQueuedWhole) {
    SmallDisk disk(4 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why().toStdString();
    QTemporaryDir homeDir;
    const QString home = homeDir.path();
    ASSERT_TRUE(QFile::link(disk.folder(), home + QStringLiteral("/Data")));
    addChief(home);
    const quint16 port = freePort();
    serveSubmissions(home, port);
    QProcess program;
    QString failure = startProgram(program, home);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ProgramDatabase db(home, QStringLiteral("hard"));

    ASSERT_TRUE(disk.fill());
    const QString body = QString(300, QLatin1Char('L'));
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write((QStringLiteral("<SMSBEGIN:0722000999\r\nUSER:chief\r\nPASSWORD:secret\r\nMESSAGE:") +
             body + QStringLiteral("SMSEND>\r\n"))
                .toUtf8());
    ASSERT_TRUE(s.waitForBytesWritten(5000));
    s.disconnectFromHost();
    QTest::qWait(3000);  // the scanner tries, and fails, a few times
    EXPECT_EQ(db.count(QString()), 0);

    disk.free();
    const QString after = QStringLiteral("after the space came back");
    EXPECT_TRUE(submit(port, after));
    // With the signature, three parts of 160 characters.
    const auto parts = [&] {
        return db.count(QStringLiteral("WHERE C3 = '0722000999' AND C7n = 1"));
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return parts() == 3; }, 30000)) << parts();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return db.count(QStringLiteral("WHERE C8 LIKE ?"), {after + QStringLiteral("\r%")}) ==
                   1;
        },
        30000));
    stop(program);

    failure = startProgram(program, home);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    QTest::qWait(2000);
    EXPECT_EQ(parts(), 3);
    EXPECT_EQ(db.count(QString()), 4);
    stop(program);
}

// Killed at random moments while it sends (a fixed seed, a bounded number of
// kills): no row is lost, and a text goes out at most twice, only when the
// kill caught it on its way out, and its row then says so.
TEST(HardTimes, KillsWhileSendingLoseNothingAndSendNothingMoreThanTwice) {
    QTemporaryDir home;
    addChief(home.path());
    ModemSimulator modem;
    ASSERT_TRUE(modem.start());
    modem.setAnswerDelayMs(100);
    ASSERT_EQ(
        terminalCommand(home.path(), {QStringLiteral("--set"), QStringLiteral("Modem GSM1=on"),
                                      QStringLiteral("--set"),
                                      QStringLiteral("Device GSM1=") + modem.devicePath()}),
        0);
    constexpr int kMessages = 30;
    {
        ProgramDatabase db(home.path(), QStringLiteral("hard"));
        QSqlQuery q(db.db);
        for (int i = 0; i < kMessages; ++i) {
            q.prepare(
                QStringLiteral("INSERT INTO Messages (C1, C2, C3, C7, C7n, C8, C9, C12, CNP) "
                               "VALUES ('2026-12-16', '10:00:00', '0722000111', 'queued', 1, "
                               "?, 0, 0, ?)"));
            q.addBindValue(QStringLiteral("crash %1").arg(i));
            q.addBindValue(QStringLiteral("2026121610000000%1").arg(i, 9, 10, QLatin1Char('0')));
            ASSERT_TRUE(q.exec());
        }
    }

    // Half the kills come at any moment, half while a text is on its way to the
    // modem, the moment where a text could go out twice.
    QRandomGenerator random(1216);
    int kills = 0;
    for (int round = 0; round < 16; ++round) {
        QProcess program;
        const QString failure = startProgram(program, home.path());
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        const bool duringSubmission = random.bounded(2) == 0;
        const int after =
            duringSubmission ? int(random.bounded(0, 300)) : int(random.bounded(500, 6000));
        QTimer killer;
        killer.setSingleShot(true);
        QObject::connect(&killer, &QTimer::timeout, &program, &QProcess::kill);
        const QMetaObject::Connection watch = QObject::connect(
            &modem, &ModemSimulator::commandReceived, &modem, [&](const QString& line) {
                if (duringSubmission && !killer.isActive() &&
                    line.startsWith(QLatin1String("AT+CMGS")))
                    killer.start(after);
            });
        if (!duringSubmission) killer.start(after);
        // The simulated modem lives on this event loop: wait in it.
        (void)QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 15000);
        QObject::disconnect(watch);
        program.kill();
        program.waitForFinished(10000);
        ++kills;
    }
    // Then it runs until the queue is empty.
    QProcess program;
    const QString failure = startProgram(program, home.path());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ProgramDatabase db(home.path(), QStringLiteral("hard"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return db.count(QStringLiteral("WHERE C7n = 1")) == 0; }, 120000));
    stop(program);

    QHash<QString, int> copies;
    for (const SentMessage& m : modem.sent()) ++copies[m.text];
    int once = 0, twice = 0, withheld = 0;
    QSqlQuery q(db.db);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT C8, C7n, C5 FROM Messages")));
    int rows = 0;
    while (q.next()) {
        ++rows;
        const QString text = q.value(0).toString();
        const int state = q.value(1).toInt();
        const QString note = q.value(2).toString();
        const int n = copies.value(text);
        EXPECT_LE(n, 2) << text.toStdString();
        if (state == 2) {
            EXPECT_GE(n, 1) << text.toStdString();
            if (n == 2) {
                EXPECT_TRUE(note.startsWith(QLatin1String("May have gone out twice")));
            }
        } else {
            // Held back after two kills on its way out.
            EXPECT_EQ(state, 3) << text.toStdString();
            EXPECT_TRUE(note.startsWith(QLatin1String("Not sent again"))) << text.toStdString();
            ++withheld;
        }
        once += n == 1;
        twice += n == 2;
    }
    EXPECT_EQ(rows, kMessages);
    std::cout << "crash test: " << kills << " kills, " << kMessages << " messages: " << once
              << " went out once, " << twice << " twice (noted), " << withheld
              << " held back after two kills in flight\n";
}

}  // namespace
