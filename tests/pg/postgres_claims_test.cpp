#include <gtest/gtest.h>

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <memory>
#include <thread>

#include "PostgresServer.h"
#include "RecordingBroadcaster.h"
#include "i18n/MessageTexts.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"
#include "store/SendClaims.h"

// Send claims on a database that two workstations share: each with its own
// connection, store and claims under its own name, and both with a modem 1.

namespace {

struct Workstation {
    Workstation(const QString& address, const QString& name)
        : connection(name + QUuid::createUuid().toString(QUuid::Id128)) {
        QString problem;
        const MainDatabase::Result r =
            db.openServer(*DatabaseAddress::parse(address, &problem), connection);
        opened = r.ok;
        error = r.error;
        store = std::make_unique<MessageStore>(db.db(), keys, remotes);
        claims = std::make_unique<SendClaims>(*store, texts);
        claims->setWorkstation(name);
        keys.seedFromEntropy();
    }
    // The row the loop of this modem would take next, if any.
    QString next(int modem) {
        QSqlQuery q(db.db());
        q.prepare(QStringLiteral("SELECT CNP FROM Messages ") + claims->selection());
        for (const QVariant& p : claims->selectionParams(modem)) q.addBindValue(p);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    QString queue() {
        MessageRow r = store->append();
        r.c1 = QStringLiteral("2012-10-05");
        r.c3 = QStringLiteral("0722000111");
        r.c7n = state::SmsQueued;
        r.c8 = QStringLiteral("text");
        return store->post(r) ? r.cnp : QString();
    }

    QString connection;
    MainDatabase db;
    bool opened = false;
    QString error;
    RowKey keys;
    RecordingBroadcaster remotes;
    MessageTexts texts;
    std::unique_ptr<MessageStore> store;
    std::unique_ptr<SendClaims> claims;
};

struct SharedClaims : ::testing::Test {
    static inline std::unique_ptr<PostgresServer> server;
    static inline int databases = 0;
    static void SetUpTestSuite() {
        if (!PostgresServer::missing().isEmpty()) return;
        server = std::make_unique<PostgresServer>();
        if (!server->start()) ADD_FAILURE() << server->log().toStdString();
    }
    static void TearDownTestSuite() { server.reset(); }

    QString address;
    std::unique_ptr<Workstation> north, south;

    void SetUp() override {
        if (const QString why = PostgresServer::missing(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(server);
        address = server->createDatabase(QStringLiteral("claims%1").arg(++databases));
        ASSERT_FALSE(address.isEmpty());
        north = std::make_unique<Workstation>(address, QStringLiteral("north"));
        south = std::make_unique<Workstation>(address, QStringLiteral("south"));
        ASSERT_TRUE(north->opened) << north->error.toStdString();
        ASSERT_TRUE(south->opened) << south->error.toStdString();
    }
    QVariantList row(const QString& cnp, const QString& columns,
                     const QString& table = QStringLiteral("Messages")) {
        QSqlQuery q(north->db.db());
        q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE CNP = ?").arg(columns, table));
        q.addBindValue(cnp);
        QVariantList out;
        if (q.exec() && q.next())
            for (int i = 0; i < q.record().count(); ++i) out << q.value(i);
        return out;
    }
};

TEST_F(SharedClaims, OfTwoWorkstationsThatSelectedTheSameRowOneTakesIt) {
    const QString key = north->queue();
    ASSERT_EQ(north->next(1), key);
    ASSERT_EQ(south->next(1), key);
    EXPECT_EQ(north->claims->take(key, 1), SendClaims::Take::Taken);
    EXPECT_EQ(south->claims->take(key, 1), SendClaims::Take::TakenElsewhere);
    EXPECT_EQ(row(key, QStringLiteral("C12, Claimant")),
              (QVariantList{1, QStringLiteral("north")}));

    // Only the holder's loop selects it again; the same modem number elsewhere does not.
    EXPECT_EQ(north->next(1), key);
    EXPECT_TRUE(north->next(2).isEmpty());
    EXPECT_TRUE(south->next(1).isEmpty());
    EXPECT_EQ(north->claims->take(key, 1), SendClaims::Take::Taken);
    EXPECT_EQ(south->claims->take(key, 2), SendClaims::Take::TakenElsewhere);
}

// Each workstation releases and recovers its own claims only: the others' may
// be on their way to a modem at this moment.
TEST_F(SharedClaims, ReleaseAndRecoveryLeaveTheOtherWorkstationsClaimsAlone) {
    const QString theirs = north->queue();
    const QString ours = south->queue();
    ASSERT_EQ(north->claims->take(theirs, 1), SendClaims::Take::Taken);
    ASSERT_TRUE(north->claims->markInFlight(theirs, 1));
    ASSERT_EQ(south->claims->take(ours, 1), SendClaims::Take::Taken);
    ASSERT_TRUE(south->claims->markInFlight(ours, 1));

    EXPECT_TRUE(south->claims->release(1));
    const SendClaims::Recovery recovered = south->claims->recover();
    EXPECT_EQ(recovered.resent, 1);
    EXPECT_EQ(row(theirs, QStringLiteral("C12, Claimant")),
              (QVariantList{1, QStringLiteral("north")}));
    EXPECT_TRUE(north->claims->isInFlight(theirs));
    EXPECT_FALSE(north->claims->wasResent(theirs));
    // South's own row was left in flight by "its crash": free again, once more at most.
    EXPECT_EQ(row(ours, QStringLiteral("C12")), QVariantList{0});
    EXPECT_FALSE(south->claims->isInFlight(ours));
    EXPECT_TRUE(south->claims->wasResent(ours));
    EXPECT_EQ(row(ours, QStringLiteral("Workstation"), QStringLiteral("SendsInFlight")),
              QVariantList{QStringLiteral("south")});
    EXPECT_EQ(south->next(1), ours);
    EXPECT_EQ(north->next(2), ours);
}

// Two loops, one per workstation, both modem 1, claiming as fast as they can
// from one queue: every row is taken once.
TEST_F(SharedClaims, TwoLoopsClaimingAtOnceTakeEveryRowExactlyOnce) {
    constexpr int kRows = 200;
    QSet<QString> queued;
    for (int i = 0; i < kRows; ++i) queued.insert(north->queue());
    ASSERT_EQ(queued.size(), kRows);

    const auto loop = [this](const QString& name, QStringList* taken) {
        Workstation w(address, name);
        if (!w.opened) return;
        for (;;) {
            const QString key = w.next(1);
            if (key.isEmpty()) break;
            const SendClaims::Take t = w.claims->take(key, 1);
            if (t == SendClaims::Take::Failed) return;
            if (t == SendClaims::Take::TakenElsewhere) continue;
            taken->append(key);
            QSqlQuery done(w.db.db());
            done.prepare(QStringLiteral("UPDATE Messages SET C7n = ? WHERE CNP = ?"));
            done.addBindValue(int(state::SmsSent));
            done.addBindValue(key);
            if (!done.exec()) return;
        }
    };
    QStringList byNorth, bySouth;
    std::thread a(loop, QStringLiteral("north"), &byNorth);
    std::thread b(loop, QStringLiteral("south"), &bySouth);
    a.join();
    b.join();

    const QSet<QString> northSet(byNorth.begin(), byNorth.end());
    const QSet<QString> southSet(bySouth.begin(), bySouth.end());
    EXPECT_EQ(northSet.size(), byNorth.size());
    EXPECT_EQ(southSet.size(), bySouth.size());
    EXPECT_FALSE(northSet.intersects(southSet));
    EXPECT_EQ(northSet + southSet, queued);
    // Both took part, or the test showed nothing about taking turns.
    EXPECT_GT(byNorth.size(), 0);
    EXPECT_GT(bySouth.size(), 0);
}

}  // namespace
