#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QTest>

#include "TempHome.h"
#include "core/Clock.h"
#include "engine/Gateway.h"
#include "exchange/MessageExchange.h"

namespace {

// The gateway on its own, as the headless program runs it: nobody is there
// to answer a scheduled job's notice.
struct GatewayAlone : ::testing::Test {
    TempHome home;
    FixedClock clock{QDateTime(QDate(2026, 12, 16), QTime(10, 0, 5))};

    void SetUp() override { Clock::install(&clock); }
    void TearDown() override { Clock::install(nullptr); }

    void addJob(const QString& key, bool confirm) {
        QSqlQuery q(home.db.db());
        q.prepare(QStringLiteral(
            "INSERT INTO Schedule (C0, C1, C2, C3, C4, C5, C6, C8, C9, C10, C11, C12, CNP) "
            "VALUES ('####', '##', '##', '##', '##', ?, '0722123456', ?, 0, '', 1, 0, ?)"));
        for (const QVariant& v : QVariantList{confirm, QStringLiteral("Job ") + key, key})
            q.addBindValue(v);
        ASSERT_TRUE(q.exec());
    }
    int queued() {
        QSqlQuery q(home.db.db());
        return q.exec(QStringLiteral("SELECT count(*) FROM Messages WHERE C8 LIKE 'Job %'")) &&
                       q.next()
                   ? q.value(0).toInt()
                   : -1;
    }
};

TEST_F(GatewayAlone, AJobThatAsksForAConfirmationRunsWhenItsNoticeWouldHaveRunIt) {
    for (const bool confirm : {true, false}) {
        SCOPED_TRACE(confirm ? "asks for a confirmation" : "runs unasked");
        const QString key = confirm ? QStringLiteral("C") : QStringLiteral("U");
        addJob(key, confirm);
        Gateway gateway(home.paths, home.db);
        gateway.start();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !gateway.schedule().pendingJob().isEmpty(); }, 5000));
        EXPECT_EQ(queued(), 0) << "it waits for the notice's time first";
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return queued() == 1; }, Gateway::kUnattendedRunMs + 10000));
        gateway.FormClose({});
        QSqlQuery q(home.db.db());
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM Schedule")));
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM Messages")));
    }
}

// Changed settings may mean another modem, or one set by hand meanwhile: what
// either modem was known to hold is forgotten, so its whole set-up goes again.
TEST_F(GatewayAlone, ApplyingTheSettingsForgetsWhatEachModemWasKnownToHold) {
    Gateway gateway(home.paths, home.db);
    for (const int n : {1, 2}) {
        gateway.modem(n).known().took(ModemPort::kEchoOff);
        gateway.modem(n).known().heard();
    }
    gateway.applySettings();
    for (const int n : {1, 2}) EXPECT_TRUE(gateway.modem(n).known().empty()) << n;
}

// Closing while an import runs ends it: what was committed stays, nothing more
// is queued once the gateway has closed its store.
TEST_F(GatewayAlone, ClosingEndsAnImportInProgress) {
    Gateway gateway(home.paths, home.db);
    gateway.start();
    QStringList lines;
    for (int i = 1; i <= 20000; ++i) lines << QStringLiteral("0722\tN%1\tText %1").arg(i);
    SenderIdentity who;
    who.displayName = [] { return QStringLiteral("Chief"); };
    gateway.exchange().stepMs = 1;
    ASSERT_TRUE(gateway.exchange().startImport(lines.join(QLatin1Char('\n')),
                                               QStringLiteral("Telefon\tNume"), who));
    const auto count = [&] {
        QSqlQuery q(home.db.db());
        return q.exec(QStringLiteral("SELECT count(*) FROM Messages")) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return count() > 0; }, 20000));
    gateway.FormClose({});
    EXPECT_FALSE(gateway.exchange().running());
    EXPECT_FALSE(gateway.BulkOperationActive);
    const int atClose = count();
    QTest::qWait(300);
    EXPECT_EQ(count(), atClose);
    EXPECT_LT(atClose, 20000);
}

}  // namespace
