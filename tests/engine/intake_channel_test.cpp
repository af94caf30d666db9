#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include "PtyPeer.h"
#include "TempHome.h"
#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeChannel.h"
#include "intake/SerialIntake.h"
#include "intake/SubmissionAssembler.h"
#include "intake/SubmissionText.h"
#include "intake/TextDecoder.h"
#include "settings/CurrentSettings.h"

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
}

// A unit too large to take is held only as far as its start, the rest passed
// over to its end; then the start alone is the unit (the converter refuses it
// as too large), and what follows it is read as usual.
TEST(SubmissionAssembler, AUnitTooLargeKeepsItsStartAndEndsWhereItEnds) {
    constexpr qsizetype kMax = SubmissionAssembler::kMaxPending;
    const QString head = QStringLiteral("<SMSBEGIN:0722\r\nMESSAGE:");
    SubmissionAssembler a;
    EXPECT_TRUE(a.feed(head + QString(kMax, QLatin1Char('x'))).isEmpty());
    EXPECT_EQ(a.pending().size(), kMax);  // memory stays bounded
    EXPECT_TRUE(a.feed(QString(kMax, QLatin1Char('x')) + QStringLiteral("SMSE")).isEmpty());
    // The end marker cut between two pieces is still found.
    QStringList units = a.feed(QStringLiteral("ND>\r\n0733,next\r\n"));
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0].size(), kMax + 9);
    EXPECT_TRUE(units[0].startsWith(head));
    EXPECT_TRUE(units[0].endsWith(QStringLiteral("xSMSEND>\r\n")));
    EXPECT_GT(units[0].size(), submission::kMaxSubmission);
    EXPECT_EQ(units[1], QStringLiteral("0733,next\r\n"));
    EXPECT_EQ(a.takeDropped(), 0);

    // A line of millions of characters, likewise.
    EXPECT_TRUE(a.feed(QString(kMax + 10, QLatin1Char('z'))).isEmpty());
    units = a.feed(QStringLiteral("zz\r\n0744,after\r\n"));
    ASSERT_EQ(units.size(), 2);
    EXPECT_EQ(units[0], QString(kMax, QLatin1Char('z')) + QStringLiteral("\r\n"));
    EXPECT_EQ(units[1], QStringLiteral("0744,after\r\n"));

    // A new submission begun before the end gives the large one up, as any other.
    a.feed(head + QString(kMax, QLatin1Char('y')));
    units = a.feed(QStringLiteral("yy<SMSBEGIN:0755\r\nMESSAGE:fresh\r\nSMSEND>"));
    EXPECT_EQ(units, QStringList{"<SMSBEGIN:0755\r\nMESSAGE:fresh\r\nSMSEND>"});
    EXPECT_EQ(a.takeDropped(), 1);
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

// An unfinished submission never swallows what comes after it: a new
// "<SMSBEGIN", a comma-form line among its header lines, or a minute from its
// first line gives it up, and the next submission reaches the buffer whole.
TEST(SubmissionAssembler, AnUnfinishedSubmissionIsGivenUpNotMerged) {
    const QString second = QStringLiteral(
        "<SMSBEGIN:0722000111\r\nUSER:ana\r\nPASSWORD:pw\r\nMESSAGE:second\r\nSMSEND>\r\n");
    const struct {
        const char* name;
        QString first;
        QString then;
        QStringList units;
    } cases[] = {
        {"a new submission begins",
         QStringLiteral("<SMSBEGIN:0711000999\r\nUSER:old\r\n"),
         second,
         {second}},
        {"a new one begins inside the body",
         QStringLiteral("<SMSBEGIN:0711000999\r\nMESSAGE:cut off\r\n"),
         second,
         {second}},
        {"a comma line among the header lines",
         QStringLiteral("<SMSBEGIN:0711000999\r\n"),
         QStringLiteral("0733000222,ana,pw,hello, again\r\n"),
         {QStringLiteral("0733000222,ana,pw,hello, again\r\n")}},
    };
    for (const auto& c : cases) {
        SubmissionAssembler a;
        EXPECT_TRUE(a.feed(c.first, 0).isEmpty()) << c.name;
        EXPECT_EQ(a.feed(c.then, 10), c.units) << c.name;
        EXPECT_EQ(a.takeDropped(), 1) << c.name;
        EXPECT_FALSE(a.holdsUnfinished()) << c.name;
    }
    // A comma in the body is the sender's text, not a new submission.
    SubmissionAssembler body;
    EXPECT_TRUE(body.feed(QStringLiteral("<SMSBEGIN:0711\r\nMESSAGE:a\r\n0722,b,c\r\n")).isEmpty());
    EXPECT_EQ(body.takeDropped(), 0);

    SubmissionAssembler slow;
    slow.feed(QStringLiteral("<SMSBEGIN:0711000999\r\n"), 1000);
    slow.feed(QStringLiteral("MESSAGE:half"), 60000);
    EXPECT_FALSE(slow.expire(60999));
    EXPECT_TRUE(slow.expire(61000));
    EXPECT_EQ(slow.takeDropped(), 1);
    EXPECT_EQ(slow.feed(second, 70000), QStringList{second});
}

// A submission has its time from its first line, however slowly the rest
// trickles in: a sender cannot hold it open for ever by sending a byte now
// and then.
TEST_F(IntakeChannelTest, ADroppedSubmissionIsReportedAndOneNotEndedInTimeExpires) {
    QStringList notices;
    QList<qintptr> overdue;
    channel.notice = [&](const QString& id) { notices << id; };
    channel.overdue = [&](qintptr source) { overdue << source; };
    CurrentSettings settings;
    ASSERT_TRUE(settings.set(QStringLiteral("Submission deadline"), 30));
    channel.setMode(IntakeChannel::Mode::fromSettings(settings));
    FixedClock clock(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    Clock::install(&clock);
    channel.receive(QStringLiteral("<SMSBEGIN:0711\r\nUSER:a\r\n"), 1);
    channel.receive(QStringLiteral("<SMSBEGIN:0722\r\n"), 2);
    channel.receive(QStringLiteral("<SMSBEGIN:0733\r\nMESSAGE:ySMSEND>\r\n"), 1);
    EXPECT_EQ(notices, QStringList{QStringLiteral("ID0508")});
    for (const char* piece : {"USER:", "a\r\n", "PASSWORD:pw", "\r\nMESSAGE:", "slow"}) {
        clock.advanceMs(5000);  // never silent for long
        channel.receive(QLatin1String(piece), 2);
        channel.expireStale();
    }
    EXPECT_EQ(notices.size(), 1);  // 25 s after its first line
    clock.advanceMs(5000);
    channel.expireStale();
    EXPECT_EQ(notices, (QStringList{QStringLiteral("ID0508"), QStringLiteral("ID0550")}));
    EXPECT_EQ(overdue, QList<qintptr>{2});
    // What the sender sends next is a new start, timed from its own first line.
    channel.receive(QStringLiteral("0744,ana,pw,after\r\n<SMSBEGIN:0755\r\n"), 2);
    clock.advanceMs(29000);
    channel.expireStale();
    EXPECT_EQ(notices.size(), 2);
    Clock::install(nullptr);
    EXPECT_EQ(buffer.text(), QStringLiteral("<SMSBEGIN:0733\r\nMESSAGE:ySMSEND>\r\n0744,ana,pw,"
                                            "after\r\n\r\n"));
}

// A steady feed must not hold the scanner off: a chunk arriving while the scan
// is due within its short interval leaves the countdown alone.
TEST_F(IntakeChannelTest, ASteadyFeedDoesNotPutTheScanOff) {
    int scans = 0;
    QObject::connect(&scanner, &QTimer::timeout, [&] {
        ++scans;
        scanner.setInterval(10000);  // as the window does after a run that found nothing new
    });
    scanner.start(10000);
    QTimer feed;
    QObject::connect(&feed, &QTimer::timeout,
                     [&] { channel.receive(QStringLiteral("0722000111,ana,pw,tick\r\n"), 1); });
    feed.start(30);  // never a pause of 100 ms
    EXPECT_TRUE(QTest::qWaitFor([&] { return scans > 0; }, 2000));
    feed.stop();
}

// The serial intake line comes back by itself after its device went away and
// returned (a reset converter, a cable pulled and put back).
TEST(SerialIntakeLine, TheKeepAliveReopensALineWhoseDeviceCameBack) {
    TempHome home;
    IntakeBuffer buffer{QStringLiteral("BufferSerial"), home.db.db()};
    QTimer flush, scanner;
    ShutdownFlag closing;
    SerialIntake serial(buffer, flush, scanner, closing);
    const QString link = home.dir.filePath(QStringLiteral("serial-device"));
    auto device = std::make_unique<PtyPeer>();
    ASSERT_TRUE(device->ok());
    ASSERT_TRUE(QFile::link(device->devicePath(), link));
    CurrentSettings settings;
    settings.set(QStringLiteral("MessageSerial"), true);
    settings.set(QStringLiteral("Device Serial"), link);
    serial.configure(settings);
    ASSERT_TRUE(serial.line().isOpen());
    device->send("0722000111,ana,pw,first\r\n");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return buffer.text().contains(QLatin1String("first")); }, 5000));

    device->vanish();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !serial.line().isOpen(); }, 5000));
    device = std::make_unique<PtyPeer>();
    ASSERT_TRUE(device->ok());
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(device->devicePath(), link));
    serial.keepAlive();
    ASSERT_TRUE(serial.line().isOpen());
    device->send("0722000111,ana,pw,second\r\n");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return buffer.text().contains(QLatin1String("second")); }, 5000));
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

    // Valid sequences stay UTF-8 when a stray byte shares their chunk; only the
    // stray byte is read as ISO-8859-1.
    const struct {
        QByteArray bytes;
        QString text;
    } mixed[] = {
        {QStringLiteral("Ünï").toUtf8() + "\xff", QStringLiteral("Ünïÿ")},
        {"\xe9t\xe9 " + QStringLiteral("ţară").toUtf8(), QStringLiteral("été ţară")},
        {"\xc0\xaf/", QStringLiteral("À¯/")},                 // an overlong form is no character
        {"\xed\xa0\x80!", QStringLiteral("í\u00a0\u0080!")},  // nor is a surrogate
        {QStringLiteral("😀").toUtf8() + "\x80", QStringLiteral("😀\u0080")},
    };
    for (const auto& m : mixed) {
        TextDecoder fresh;
        EXPECT_EQ(fresh.decode(m.bytes), m.text) << m.bytes.toHex().toStdString();
    }
}

}  // namespace
