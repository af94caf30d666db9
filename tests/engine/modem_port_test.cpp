#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <thread>

#include "PtyPeer.h"
#include "core/ShutdownFlag.h"
#include "modem/ModemPort.h"

namespace {

struct ModemPortTest : ::testing::Test {
    PtyPeer peer;
    QTimer sendTimer, pollTimer, idleTimer;
    ShutdownFlag closing;
    ModemPort modem{1, {sendTimer, pollTimer, idleTimer, closing}};

    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        sendTimer.setInterval(3000);
        pollTimer.setInterval(60000);
        idleTimer.setInterval(300000);
        modem.line().setDeviceSetting(peer.devicePath());
        ASSERT_TRUE(modem.open());
    }
    // Milliseconds a wait took when the peer answers after 30 ms.
    qint64 timedWait(const QByteArray& answer, int timeoutMs, bool prompt = false) {
        modem.clearBuffer();
        QTimer::singleShot(30, [&] { peer.send(answer); });
        QElapsedTimer t;
        t.start();
        prompt ? modem.intarziereS(timeoutMs) : modem.intarziere(timeoutMs);
        return t.elapsed();
    }
};

TEST_F(ModemPortTest, FinalResultsEndAWaitAtOnceOtherAnswersRunToTheTimeOut) {
    // Generous margins: an early end is far below the time-out, a full wait reaches it.
    EXPECT_LT(timedWait("\r\nERROR\r\n", 5000), 2500);
    EXPECT_LT(timedWait("\r\n+CMS ERROR: 38\r\n", 5000), 2500);
    EXPECT_LT(timedWait("\r\nOK\r\n", 5000), 2500);
    EXPECT_GE(timedWait("\r\n+CME ERROR: 10\r\n", 400), 400);
    EXPECT_EQ(modem.buffer(), QStringLiteral("\r\n+CME ERROR: 10\r\n"));
    EXPECT_GE(timedWait("\r\n> ", 400), 400);          // a prompt does not end a plain wait
    EXPECT_LT(timedWait("\r\n> ", 5000, true), 2500);  // it ends the prompt wait
}

TEST_F(ModemPortTest, AnExchangeWritesTheCommandAndReportsOk) {
    QTimer::singleShot(30, [&] { peer.send("\r\nOK\r\n"); });
    EXPECT_TRUE(modem.exchange("AT+CMGF=1\r", 2000));
    EXPECT_EQ(peer.received(), QByteArray("AT+CMGF=1\r"));
    QTimer::singleShot(30, [&] { peer.send("\r\nERROR\r\n"); });
    EXPECT_FALSE(modem.exchange("AT+CSCS=\"XX\"\r", 2000));
}

TEST_F(ModemPortTest, ClosingEndsALongWaitWithinMoments) {
    QTimer::singleShot(50, [&] { closing.raise(); });
    QElapsedTimer t;
    t.start();
    modem.intarziere(60000);
    EXPECT_LT(t.elapsed(), 5000);
    t.restart();
    modem.intarziereS(60000);  // once closing, waits return at once
    EXPECT_LT(t.elapsed(), 1000);
}

TEST_F(ModemPortTest, NewMessageReportsHurryThePollerOnlyWhileTheSendLoopIsIdle) {
    sendTimer.setInterval(1000);  // the send loop is busy with queued rows
    timedWait("\r\n+CMTI: \"SM\",3\r\n", 200);
    EXPECT_EQ(pollTimer.interval(), 60000);
    sendTimer.setInterval(10000);
    timedWait("\r\n+CDSI: \"SM\",4\r\n", 200);
    EXPECT_EQ(pollTimer.interval(), 1000);
}

TEST_F(ModemPortTest, AModemThatVanishesEndsTheWaitAndLeavesThePortClosedAndFree) {
    modem.inUse = true;
    QSignalSpy closed(&modem, &ModemPort::closed);
    QTimer::singleShot(50, [&] { peer.vanish(); });
    QElapsedTimer t;
    t.start();
    modem.intarziere(20000);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(modem.isOpen());
    EXPECT_FALSE(modem.inUse);
    EXPECT_GE(closed.count(), 1);
    EXPECT_FALSE(modem.exchange("AT\r", 100));
}

TEST_F(ModemPortTest, AFloodOfGarbageKeepsTheBufferBounded) {
    std::atomic<bool> done{false};
    std::thread flood([&] {
        const QByteArray junk(64 * 1024, 'x');
        for (int i = 0; i < 160; ++i) peer.send(junk);  // 10 MiB, no final result
        done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000) modem.intarziere(50);
    modem.intarziere(200);
    flood.join();
    EXPECT_TRUE(done);
    EXPECT_LE(modem.buffer().size(), ModemPort::kBufferCap);
    EXPECT_GT(modem.buffer().size(), 0);
    QTimer::singleShot(30, [&] { peer.send("\r\nOK\r\n"); });
    EXPECT_TRUE(modem.exchange("AT\r", 2000));  // and the line still works
}

TEST_F(ModemPortTest, TheIdleTimerClosesThePortAndFreesTheModem) {
    modem.inUse = true;
    modem.restartIdleTimer();
    EXPECT_TRUE(idleTimer.isActive());
    modem.TMRestComTimer();
    EXPECT_FALSE(modem.isOpen());
    EXPECT_FALSE(modem.inUse);
    EXPECT_TRUE(modem.open());  // opened again on demand
}

TEST_F(ModemPortTest, ThePortStaysOpenAfterWorkUnlessTheOptionClosesIt) {
    modem.inUse = true;
    modem.finishUse(false);
    EXPECT_TRUE(modem.isOpen());
    modem.finishUse(true);
    EXPECT_FALSE(modem.isOpen());
    EXPECT_FALSE(modem.inUse);
}

TEST(ModemPort, ADeviceThatDoesNotExistCannotBeOpened) {
    QTimer a, b, c;
    ShutdownFlag closing;
    ModemPort modem{2, {a, b, c, closing}};
    modem.line().setDeviceSetting(QStringLiteral("/dev/velmora-no-such-modem%d"));
    EXPECT_FALSE(modem.open());
    EXPECT_EQ(modem.eventLabelId(), QStringLiteral("ID0191"));
}

}  // namespace
