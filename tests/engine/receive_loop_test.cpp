#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include "ModemSimulator.h"
#include "StoreRig.h"
#include "core/ShutdownFlag.h"
#include "modem/DeliveryReports.h"
#include "modem/ModemPort.h"
#include "modem/ReceiveLoop.h"
#include "settings/CurrentSettings.h"

namespace {

// Modem 1's receive side over a simulated modem and a fresh database.
struct ReceiveLoopTest : StoreRig {
    ModemSimulator sim;
    CurrentSettings settings;
    ShutdownFlag closing;
    QTimer sendTimer, pollTimer, idleTimer;
    ModemPort port{1, {sendTimer, pollTimer, idleTimer, closing}};
    ReceiveLoop loop{ReceiveLoop::Twin::modem(1),
                     {port, store, settings, texts, translator, events, closing}};
    QList<StatusReport> reports;
    QStringList order;  // stored rows and delete commands, as they happened

    void SetUp() override {
        loadTexts();
        ASSERT_TRUE(sim.start());
        port.line().setDeviceSetting(sim.devicePath());
        port.stepCheckMs = 1000;
        loop.commandMs = 1000;
        settings.set(QStringLiteral("Modem GSM1"), true);
        loop.countryPrefix = [] { return QStringLiteral("0040"); };
        loop.reported = [this](const StatusReport& r) {
            reports << r;
            return RowUpdate::NotFound;
        };
        loop.stored = [this](const MessageRow& r, int) {
            order << QStringLiteral("stored ") + r.c8;
        };
        QObject::connect(&sim, &ModemSimulator::commandReceived, &sim, [this](const QString& c) {
            if (c.startsWith(QLatin1String("AT+CMGD="))) order << c;
        });
    }
    void poll() {
        loop.poll();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !loop.working(); }, 60000));
    }
    QList<MessageRow> received() const {
        return store.select(QStringLiteral("WHERE C7n = 4 ORDER BY CNP"));
    }
    bool eventSeen(const char* id) const {
        for (const QString& line : events.lines())
            if (line.contains(texts.text(QLatin1String(id)))) return true;
        return false;
    }
};

TEST_F(ReceiveLoopTest, EachMessageIsStoredInOrderBeforeItIsDeletedAndReportsGoToTheMatcher) {
    const QDateTime at(QDate(2021, 5, 12), QTime(10, 15, 30));
    const int first =
        sim.injectSms(QStringLiteral("+40700000001"), QStringLiteral("OK"), false, at);
    const int second =
        sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("Ţară nouă"), true, at);
    const int report = sim.injectStatusReport(57, 0, QStringLiteral("0722000000"));
    const int third = sim.injectSms(QStringLiteral("0722123457"),
                                    QStringLiteral("<desk@example.org> two\nlines"), false, at);
    QSqlQuery(home.db.db())
        .exec(QStringLiteral(
            "INSERT INTO Customers (C0, C1) VALUES ('0700000001', 'Station North')"));
    poll();
    const QList<MessageRow> rows = received();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].c3, QStringLiteral("0700000001"));
    EXPECT_EQ(rows[0].c4, QStringLiteral("Station North"));
    EXPECT_EQ(rows[0].c8, QStringLiteral("OK"));
    EXPECT_EQ(rows[0].c5,
              texts.text(QStringLiteral("ID0204")) + QStringLiteral(" 2021-05-12 10:15:30"));
    EXPECT_EQ(rows[0].c7, texts.text(QStringLiteral("ID0059")));
    EXPECT_EQ(rows[1].c8, QStringLiteral("Ţară nouă"));
    EXPECT_EQ(rows[2].c8, QStringLiteral("<desk@example.org> two\rlines"));
    const auto del = [](int i) { return QStringLiteral("AT+CMGD=%1").arg(i); };
    EXPECT_EQ(order,
              QStringList({QStringLiteral("stored OK"), del(first),
                           QStringLiteral("stored Ţară nouă"), del(second), del(report),
                           QStringLiteral("stored <desk@example.org> two\rlines"), del(third)}));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].reference, QStringLiteral("57"));
    EXPECT_EQ(reports[0].status, QStringLiteral("0"));
    EXPECT_TRUE(sim.storedIndexes().isEmpty());
    EXPECT_TRUE(eventSeen("ID0059"));
    EXPECT_FALSE(port.inUse);
}

// A sender may send the same text twice within a second: two messages that
// read the same are two messages.
TEST_F(ReceiveLoopTest, TwoMessagesThatReadTheSameAreBothStored) {
    const QDateTime at(QDate(2021, 5, 12), QTime(10, 15, 30));
    for (int i = 0; i < 2; ++i)
        sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("Send help"), false, at);
    poll();
    ASSERT_EQ(received().size(), 2);
    EXPECT_EQ(received()[1].c8, QStringLiteral("Send help"));
    EXPECT_TRUE(sim.storedIndexes().isEmpty());
    QSqlQuery marks(home.db.db());
    ASSERT_TRUE(marks.exec(QStringLiteral("SELECT count(*) FROM ReceivedInModem")) && marks.next());
    EXPECT_EQ(marks.value(0).toInt(), 0);  // deleted from the modem, so no longer marked
}

// Stopped after storing and before deleting (here the modem stops listening
// once it has listed), the messages are found again by the next poll: they
// are not stored twice, only deleted, even when they read the same.
TEST_F(ReceiveLoopTest, AMessageStoredButNotDeletedIsNeitherLostNorStoredTwice) {
    const QDateTime at(QDate(2021, 5, 12), QTime(10, 15, 30));
    for (int i = 0; i < 2; ++i)
        sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("hello"), false, at);
    const auto deaf =
        QObject::connect(&sim, &ModemSimulator::replied, &sim, [&](const QByteArray& b) {
            if (b.contains("+CMGL:")) sim.setSilent(true);
        });
    poll();
    ASSERT_EQ(received().size(), 2);
    EXPECT_EQ(sim.storedIndexes().size(), 2);
    EXPECT_TRUE(eventSeen("ID0205"));
    QObject::disconnect(deaf);
    sim.setSilent(false);
    // The program's settings may change in between: the mark is of the
    // message as listed.
    loop.countryPrefix = [] { return QStringLiteral("0033"); };
    poll();
    EXPECT_EQ(received().size(), 2);
    EXPECT_TRUE(sim.storedIndexes().isEmpty());
}

// A message stored and not deleted, then taken out of the modem by other
// means: a new message that reads the same and lands in the same slot is new.
TEST_F(ReceiveLoopTest, AMarkGoesWhenTheModemNoLongerHoldsItsMessage) {
    const QDateTime at(QDate(2021, 5, 12), QTime(10, 15, 30));
    const int slot =
        sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("hello"), false, at);
    const auto deaf =
        QObject::connect(&sim, &ModemSimulator::replied, &sim, [&](const QByteArray& b) {
            if (b.contains("+CMGL:")) sim.setSilent(true);
        });
    poll();
    QObject::disconnect(deaf);
    sim.setSilent(false);
    ASSERT_EQ(received().size(), 1);
    ASSERT_TRUE(sim.discard(slot));
    poll();  // an empty listing
    ASSERT_EQ(sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("hello"), false, at),
              slot);
    poll();
    EXPECT_EQ(received().size(), 2);
    EXPECT_TRUE(sim.storedIndexes().isEmpty());
}

// A report leaves the modem once its row is settled or when no row waits for
// it; a row that cannot be written keeps its report in the modem until it can.
TEST_F(ReceiveLoopTest, AReportStaysInTheModemUntilItsRowIsWritten) {
    ModemEvents modemEvents{translator, texts, events};
    DeliveryMatcher matcher{1, QStringLiteral("ID0190"), store, texts, modemEvents};
    loop.reported = [&](const StatusReport& r) { return matcher.ConfirmareMesaj(r); };
    MessageRow row = store.append();
    row.c1 = QStringLiteral("2021-05-12");
    row.c2 = QStringLiteral("10:14:05");
    row.c7n = state::SmsSent;
    row.c10 = QStringLiteral("57");
    row.c12 = 1;
    ASSERT_TRUE(store.post(row));
    const QDateTime at(QDate(2021, 5, 12), QTime(10, 15, 30));
    const int report = sim.injectStatusReport(57, 0, QStringLiteral("0722000000"), at, at);
    const int stranger = sim.injectStatusReport(200, 0, QStringLiteral("0722000000"), at, at);
    QSqlQuery(home.db.db())
        .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Messages BEGIN SELECT "
                             "RAISE(ABORT, 'full'); END"));
    poll();
    EXPECT_EQ(sim.storedIndexes(), QList<int>{report});  // the stranger went
    EXPECT_TRUE(eventSeen("ID0203"));
    EXPECT_FALSE(order.contains(QStringLiteral("AT+CMGD=%1").arg(report)));
    EXPECT_TRUE(order.contains(QStringLiteral("AT+CMGD=%1").arg(stranger)));
    EXPECT_EQ(store.find(row.cnp)->c7n, state::SmsSent);
    QSqlQuery(home.db.db()).exec(QStringLiteral("DROP TRIGGER refuse"));
    poll();
    EXPECT_TRUE(sim.storedIndexes().isEmpty());
    EXPECT_EQ(store.find(row.cnp)->c7n, state::SmsDelivered);
}

TEST_F(ReceiveLoopTest, NothingIsReadWhileSwitchedOffOrBeforeTheWorkHoldingTheModemEnds) {
    sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("hello"), false);
    settings.set(QStringLiteral("Modem GSM1"), false);
    poll();
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(sim.commands().isEmpty());

    // Another piece of work (a message going out) holds the modem: the poll
    // waits in line and asks nothing until that work hands the modem over.
    settings.set(QStringLiteral("Modem GSM1"), true);
    port.inUse = true;
    loop.poll();
    QTest::qWait(300);
    EXPECT_TRUE(sim.commands().isEmpty());
    EXPECT_TRUE(loop.working());
    port.endTurn();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !loop.working(); }, 60000));
    EXPECT_EQ(received().size(), 1);
}

TEST_F(ReceiveLoopTest, AMessageThatCannotBeStoredStaysInTheModem) {
    sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("hello"), false);
    QSqlQuery(home.db.db())
        .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Messages BEGIN SELECT "
                             "RAISE(ABORT, 'full'); END"));
    poll();
    EXPECT_TRUE(received().isEmpty());
    EXPECT_EQ(sim.storedIndexes().size(), 1);
    EXPECT_TRUE(eventSeen("ID0203"));
    EXPECT_TRUE(order.filter(QStringLiteral("AT+CMGD")).isEmpty());
}

}  // namespace
