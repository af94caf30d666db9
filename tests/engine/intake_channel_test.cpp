#include <gtest/gtest.h>

#include <QTest>

#include "TempHome.h"
#include "core/ShutdownFlag.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeChannel.h"
#include "intake/TextDecoder.h"

namespace {

struct IntakeChannelTest : ::testing::Test {
    TempHome home;
    IntakeBuffer buffer{QStringLiteral("BufferSerial"), home.db.db()};
    QTimer flush, scanner;
    ShutdownFlag closing;
    IntakeChannel channel{buffer, flush, scanner, closing};
};

TEST_F(IntakeChannelTest, ChunksGoToTheBufferAndHurryTheScanner) {
    scanner.setInterval(10000);
    channel.receive(QStringLiteral("<SMSBEGIN:07"));
    channel.receive(QStringLiteral("22\r\nMESSAGE:hi"));
    EXPECT_EQ(buffer.lines(), QStringList({"<SMSBEGIN:0722", "MESSAGE:hi"}));
    EXPECT_EQ(scanner.interval(), 100);
}

TEST_F(IntakeChannelTest, UnconditionalTextIsWrappedAfterTheQuietTimeOfItsFirstChunk) {
    channel.setMode({true, QStringLiteral("0722000111"), 1});
    channel.receive(QStringLiteral("first "));
    EXPECT_TRUE(flush.isActive());
    EXPECT_EQ(flush.interval(), 1000);
    QTest::qWait(500);
    channel.receive(QStringLiteral("second"));  // does not put the flush off
    EXPECT_TRUE(buffer.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !buffer.isEmpty(); }, 3000));
    EXPECT_EQ(buffer.text(),
              QStringLiteral("<SMSBegin:0722000111\r\nMessage:first secondSMSEnd>\r\n"));
    EXPECT_TRUE(channel.accumulated().isEmpty());
    EXPECT_FALSE(flush.isActive());
}

TEST(TextDecoder, Utf8CutBetweenChunksAndEightBitTextBothArriveWhole) {
    TextDecoder d;
    const QByteArray utf8 = QStringLiteral("ăîş€").toUtf8();
    QString out;
    for (char c : utf8) out += d.decode(QByteArray(1, c));  // one byte at a time
    EXPECT_EQ(out, QStringLiteral("ăîş€"));
    EXPECT_EQ(d.decode(QByteArray("caf\xe9 \xff")), QString::fromLatin1("caf\xe9 \xff"));
    EXPECT_EQ(d.decode(QByteArray("plain")), QStringLiteral("plain"));
    EXPECT_EQ(d.decode(QByteArray("\x00\x01", 2)).size(), 2);  // binary bytes are kept
}

}  // namespace
