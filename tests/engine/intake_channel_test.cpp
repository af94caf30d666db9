#include <gtest/gtest.h>

#include <QTest>

#include "TempHome.h"
#include "core/ShutdownFlag.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeChannel.h"
#include "intake/SubmissionAssembler.h"
#include "intake/TextDecoder.h"

namespace {

struct IntakeChannelTest : ::testing::Test {
    TempHome home;
    IntakeBuffer buffer{QStringLiteral("BufferSerial"), home.db.db()};
    QTimer flush, scanner;
    ShutdownFlag closing;
    IntakeChannel channel{buffer, flush, scanner, closing};
};

TEST_F(IntakeChannelTest, InterleavedSendersReachTheBufferInWholeUnits) {
    scanner.setInterval(10000);
    channel.receive(QStringLiteral("<SMSBEGIN:07"), 1);
    channel.receive(QStringLiteral("0733,ana,pw,hel"), 2);
    channel.receive(QStringLiteral("22\r\nMESSAGE:hi"), 1);
    EXPECT_TRUE(buffer.isEmpty());  // nothing whole yet
    EXPECT_EQ(scanner.interval(), 10000);
    channel.receive(QStringLiteral("lo\r\n"), 2);
    channel.receive(QStringLiteral("SMSEND>\r\n"), 1);
    EXPECT_EQ(buffer.text(),
              QStringLiteral("0733,ana,pw,hello\r\n<SMSBEGIN:0722\r\nMESSAGE:hiSMSEND>\r\n\r\n"));
    EXPECT_EQ(scanner.interval(), 100);

    // A sender that leaves: its unended line counts, its unfinished submission cannot.
    buffer.clear();
    channel.receive(QStringLiteral("0744,no line break"), 3);
    channel.receive(QStringLiteral("<SMSBEGIN:0755\r\nMESSAGE:cut"), 4);
    channel.forget(3);
    channel.forget(4);
    EXPECT_EQ(buffer.text(), QStringLiteral("0744,no line break\r\n\r\n"));
}

TEST(SubmissionAssembler, UnitsAreWholeSubmissionsOrWholeLines) {
    SubmissionAssembler a;
    EXPECT_EQ(a.feed(QStringLiteral("junk\r\n<SMSBEGIN:1\r\nMESSAGE:x")),
              QStringList({"junk\r\n"}));
    EXPECT_EQ(
        a.feed(QStringLiteral("SMSEND><SMSBEGIN:2\rMESSAGE:ySMSEND>\r\ntail")),
        QStringList({"<SMSBEGIN:1\r\nMESSAGE:xSMSEND>", "<SMSBEGIN:2\rMESSAGE:ySMSEND>\r\n"}));
    EXPECT_EQ(a.pending(), QStringLiteral("tail"));
    // A line of millions of characters is dropped rather than kept.
    a.feed(QString(SubmissionAssembler::kMaxPending + 1, QLatin1Char('z')));
    EXPECT_TRUE(a.pending().isEmpty());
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
