/*
 * Runs the built program against a simulated modem and follows messages coming back from the
 * network into its database. The fixture prepares an application folder with terminal commands,
 * starts the process and then opens its own connection to the same database, through which the
 * test counts rows. Texts enter over TCP, the modem is fed reports and messages, and the C7n
 * column tells how far a row has come: 2 once sent, 6 once reported, 4 for a received message. The
 * process works at its own pace, so the test polls the modem and the table with time limits.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "ModemSimulator.h"
#include "ProgramEnvironment.h"

namespace {

// The road back with the real program: a text goes out with a request for a
// delivery report, the modem holds the report and received messages, and the
// program reads them.
struct ReceiveRoad : ::testing::Test {
    QTemporaryDir home;
    ModemSimulator modem;
    QProcess program;
    quint16 port = 0;
    std::unique_ptr<ProgramDatabase> back;

    void SetUp() override {
        ASSERT_TRUE(modem.start());
        port = freePort();
        const QString h = home.path();
        ASSERT_EQ(terminalCommand(h, {QStringLiteral("--add-user")},
                                  "chief\nChief Dispatcher\nsecret\nsecret\n"),
                  0);
        QStringList set;
        // One call stores all seven settings. 10 seconds is the shortest reading interval the
        // program accepts, so the 40-second waits below leave room for several rounds.
        for (const QString& kv :
             {QStringLiteral("Modem GSM1=on"), QStringLiteral("Device GSM1=") + modem.devicePath(),
              QStringLiteral("Read SMS=on"), QStringLiteral("Check SMS=10"),
              QStringLiteral("Country code=+40"), QStringLiteral("MessageSocket=on"),
              QStringLiteral("MessageSocket1=") + QString::number(port)})
            set << QStringLiteral("--set") << kv;
        ASSERT_EQ(terminalCommand(h, set), 0);
        start();
        back = std::make_unique<ProgramDatabase>(home.path(), QStringLiteral("back"));
        ASSERT_TRUE(back->db.isOpen());
    }
    void start() {
        const QString failure = startProgram(program, home.path());
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    void TearDown() override {
        program.terminate();
        program.waitForFinished(10000);
        back.reset();
    }
    void submit(const QString& destination, const QString& text) {
        submitText(port, destination, text);
    }
    int count(const QString& where, const QVariantList& params = {}) {
        return back->count(where, params);
    }
};

TEST_F(ReceiveRoad, ReportsSettleSentRowsAndReceivedMessagesSurviveAKillBetweenStoreAndDelete) {
    submit(QStringLiteral("0722123456"), QStringLiteral("Ambulance on its way"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return modem.sent().size() == 1; }, 30000));
    // The modem has the text before the program has dealt with its answer; a report injected
    // earlier could find no row waiting for that reference.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return count(QStringLiteral("WHERE C7n = 2")) == 1; }, 10000));
    modem.injectStatusReport(modem.sent().first().reference, 0, QStringLiteral("0722123456"));
    modem.injectSms(QStringLiteral("+40700000001"), QStringLiteral("Received, thank you"), false);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return count(QStringLiteral("WHERE C7n = 6")) == 1; }, 40000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The country code set in SetUp turns +40700000001 into the national form 0700000001.
            return count(QStringLiteral("WHERE C7n = 4 AND C3 = ?"),
                         {QStringLiteral("0700000001")}) == 1;
        },
        10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return modem.storedIndexes().isEmpty(); }, 10000));

    // References come round again (after 256 messages; here at once): the
    // report settles the new row, not the old one that had its report.
    modem.setNextReference(modem.sent().first().reference);
    submit(QStringLiteral("0722123456"), QStringLiteral("Second crew on its way"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return modem.sent().size() == 2; }, 30000));
    ASSERT_EQ(modem.sent().last().reference, modem.sent().first().reference);
    // The first row already stands at 6, so the single row at 2 is the new one.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return count(QStringLiteral("WHERE C7n = 2")) == 1; }, 10000));
    modem.injectStatusReport(modem.sent().last().reference, 0, QStringLiteral("0722123456"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return count(QStringLiteral("WHERE C7n = 6")) == 2; }, 40000));

    // Killed once the message is stored and its deletion is on the way: the
    // modem never carries it out.
    bool killed = false;
    const auto deaf =
        QObject::connect(&modem, &ModemSimulator::replied, &modem, [&](const QByteArray& b) {
            if (b.contains("Killed between")) modem.setSilent(true);
        });
    QObject::connect(&modem, &ModemSimulator::commandReceived, &modem, [&](const QString& c) {
        // The restarted program deletes messages too, and it is the same QProcess; without the
        // flag its first deletion would kill it again.
        if (!c.startsWith(QLatin1String("AT+CMGD")) || killed) return;
        killed = true;
        program.kill();
    });
    // The sender sent it twice within the second: two messages, both kept.
    const QDateTime at = QDateTime::currentDateTime();
    for (int i = 0; i < 2; ++i)
        modem.injectSms(QStringLiteral("0722000001"), QStringLiteral("Killed between"), false, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return killed; }, 40000));
    program.waitForFinished(10000);
    // Before the restart the handler must go, or the next reading of the text would silence the
    // modem again.
    QObject::disconnect(deaf);
    modem.setSilent(false);
    EXPECT_EQ(modem.storedIndexes().size(), 2);
    const QString where = QStringLiteral("WHERE C7n = 4 AND C8 = ?");
    EXPECT_EQ(count(where, {QStringLiteral("Killed between")}), 1);
    start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return modem.storedIndexes().isEmpty(); }, 40000));
    // The message stored before the kill is read a second time but not stored twice, while its
    // identical twin still gets its row: 1 + 1 = 2, not 3.
    EXPECT_EQ(count(where, {QStringLiteral("Killed between")}), 2);
}

}  // namespace
