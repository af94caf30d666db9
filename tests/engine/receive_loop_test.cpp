#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTest>
#include <QTimer>

#include "ModemSimulator.h"
#include "StoreRig.h"
#include "core/ShutdownFlag.h"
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
        loop.reported = [this](const StatusReport& r) { reports << r; };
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

// Stopped after storing and before deleting (here the modem stops listening
// once it has listed), the message is found again by the next poll: it is
// not stored twice, only deleted.
TEST_F(ReceiveLoopTest, AMessageStoredButNotDeletedIsNeitherLostNorStoredTwice) {
    sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("hello"), false);
    const auto deaf =
        QObject::connect(&sim, &ModemSimulator::replied, &sim, [&](const QByteArray& b) {
            if (b.contains("+CMGL:")) sim.setSilent(true);
        });
    poll();
    ASSERT_EQ(received().size(), 1);
    EXPECT_EQ(sim.storedIndexes().size(), 1);
    EXPECT_TRUE(eventSeen("ID0205"));
    QObject::disconnect(deaf);
    sim.setSilent(false);
    poll();
    EXPECT_EQ(received().size(), 1);
    EXPECT_TRUE(sim.storedIndexes().isEmpty());
}

TEST_F(ReceiveLoopTest, NothingIsReadWhileTheModemIsBusyOrSwitchedOff) {
    sim.injectSms(QStringLiteral("0722123456"), QStringLiteral("hello"), false);
    port.inUse = true;
    poll();
    port.inUse = false;
    settings.set(QStringLiteral("Modem GSM1"), false);
    poll();
    EXPECT_TRUE(received().isEmpty());
    EXPECT_TRUE(sim.commands().isEmpty());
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
