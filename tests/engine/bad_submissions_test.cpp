#include <gtest/gtest.h>

#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include "IntakeRig.h"
#include "PtyPeer.h"
#include "core/ShutdownFlag.h"
#include "intake/NetworkIntake.h"
#include "intake/SerialIntake.h"
#include "intake/SubmissionText.h"
#include "settings/CurrentSettings.h"

namespace {

// The network and serial intake as the program runs them, with password
// checks on: sockets on 127.0.0.1, a serial line on a pseudo-terminal, the
// buffers, the scanner on its own rhythm and the converter.
struct BadSubmissions : IntakeRig {
    QTimer networkFlush, serialFlush, scan;
    ShutdownFlag closing;
    NetworkIntake network_{network, networkFlush, scan, closing};
    SerialIntake serial_{serial, serialFlush, scan, closing};

    void SetUp() override {
        loadTexts();
        ASSERT_TRUE(users.addUser({QStringLiteral("chief"),
                                   {},
                                   QStringLiteral("User"),
                                   QStringLiteral("Chief"),
                                   {},
                                   false,
                                   {}},
                                  QStringLiteral("secret")));
        QObject::connect(&scan, &QTimer::timeout,
                         [this] { scan.setInterval(scanner.Timer4Timer(settings) ? 100 : 10000); });
        scan.start(100);
        network_.server().Port = QStringLiteral("0");
        network_.server().Open();
        ASSERT_EQ(network_.server().SocketState(), TSocketState::ssListening);
    }
    // One connection that sends its bytes and stays open.
    void sendOverTcp(const QByteArray& bytes) {
        auto* s = new QTcpSocket;
        sockets.emplace_back(s);
        s->connectToHost(QHostAddress::LocalHost, network_.server().boundPort());
        ASSERT_TRUE(s->waitForConnected(5000));
        s->write(bytes);
        s->flush();
    }
    // Every row that has arrived once the given number has, and nothing came after.
    QList<MessageRow> rowsOnceThereAre(int n) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return store.count() >= n; }, 60000)) << store.count();
        QTest::qWait(500);
        return store.select(QStringLiteral("ORDER BY CNP"));
    }
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
};

// Each bad submission leaves exactly one failed row whose note says why, with
// the sender known and only the start of the text kept.
TEST_F(BadSubmissions, EveryOneLeavesOneFailedRowThatSaysWhy) {
    const QString large = QStringLiteral("too large ") +
                          QString(submission::kMaxSubmission + 100000, QLatin1Char('x'));
    const struct {
        QByteArray bytes;
        const char* key;  // how the row's text starts
        int c7n;
        const char* note;
        QString c3;
        const char* c6;
    } cases[] = {
        {"07abc,chief,secret,letters in the number\r\n", "letters in", state::SmsFailed, "ID0600",
         "07abc", "Chief"},
        {",chief,secret,no number at all\r\n", "no number", state::SmsFailed, "ID0600", "",
         "Chief"},
        {"<SMSBEGIN:0722\"000111\r\nUSER:chief\r\nPASSWORD:secret\r\nMESSAGE:a quote\r\nSMSEND>",
         "a quote", state::SmsFailed, "ID0601", "0722\"000111", "Chief"},
        {"<SMSBEGIN:0722000111\x07\r\nUSER:chief\r\nPASSWORD:secret\r\nMESSAGE:a bell\r\nSMSEND>",
         "a bell", state::SmsFailed, "ID0601", QStringLiteral("0722000111\uFFFD"), "Chief"},
        {"<SMSBEGIN:\"ana\"@example.org\r\nUSER:chief\r\nPASSWORD:secret\r\nMESSAGE:quoted "
         "mail\r\nSMSEND>",
         "quoted mail", state::MailFailed, "ID0601", "\"ana\"@example.org", "Chief"},
        {"<SMSBEGIN:ana pop@example.org\r\nUSER:chief\r\nPASSWORD:secret\r\nMESSAGE:blank in "
         "mail\r\nSMSEND>",
         "blank in mail", state::MailFailed, "ID0602", "ana pop@example.org", "Chief"},
        {"0722000111222333444555,chief,secret,too many digits\r\n", "too many", state::SmsFailed,
         "ID0503", "0722000111222333444555", "Chief"},
        // A refused sender is told first: who sent it is what is in doubt.
        {"07abc,chief,wrong,wrong password\r\n", "wrong password", state::SmsFailed, "ID0055",
         "07abc", ""},
        // In pieces, like any large text; the submission behind it on the same
        // connection is its own.
        {"<SMSBEGIN:0722000111\r\nUSER:chief\r\nPASSWORD:secret\r\nMESSAGE:" + large.toLatin1() +
             "SMSEND>\r\n0722000222,chief,secret,right behind\r\n",
         "too large", state::SmsFailed, "ID0603", "0722000111", "Chief"},
    };
    for (const auto& c : cases) sendOverTcp(c.bytes);

    // The serial line takes the same road.
    const QString link = home.dir.filePath(QStringLiteral("serial-device"));
    PtyPeer device;
    ASSERT_TRUE(device.ok());
    ASSERT_TRUE(QFile::link(device.devicePath(), link));
    CurrentSettings s;
    s.set(QStringLiteral("MessageSerial"), true);
    s.set(QStringLiteral("Device Serial"), link);
    serial_.configure(s);
    ASSERT_TRUE(serial_.line().isOpen());
    device.send("07abc,chief,secret,over the serial line\r\n");

    const qsizetype expected = std::size(cases) + 2;  // and the one behind, and the serial one
    const QList<MessageRow> all = rowsOnceThereAre(int(expected));
    QStringList got;
    for (const MessageRow& r : all) got << r.c8.left(20);
    ASSERT_EQ(all.size(), expected) << got.join(QStringLiteral(" | ")).toStdString();
    const auto rowStarting = [&](const char* key) -> const MessageRow* {
        const MessageRow* found = nullptr;
        for (const MessageRow& r : all)
            if (r.c8.startsWith(QLatin1String(key))) {
                EXPECT_EQ(found, nullptr) << "two rows for " << key;
                found = &r;
            }
        return found;
    };
    for (const auto& c : cases) {
        const MessageRow* r = rowStarting(c.key);
        ASSERT_NE(r, nullptr) << c.key;
        EXPECT_EQ(r->c7n, c.c7n) << c.key;
        EXPECT_EQ(r->c7, texts.text(state::textId(c.c7n))) << c.key;
        EXPECT_EQ(r->c5, texts.text(QLatin1String(c.note))) << c.key;
        EXPECT_FALSE(r->c5.isEmpty()) << c.key;
        EXPECT_EQ(r->c3, c.c3) << c.key;
        EXPECT_EQ(r->c6, QLatin1String(c.c6)) << c.key;
    }
    EXPECT_EQ(rowStarting("too large")->c8, large.left(SubmissionConverter::kRefusedTextKept));
    EXPECT_EQ(rowStarting("right behind")->c7n, state::SmsQueued);
    const MessageRow* bySerial = rowStarting("over the serial line");
    ASSERT_NE(bySerial, nullptr);
    EXPECT_EQ(bySerial->c7n, state::SmsFailed);
    EXPECT_EQ(bySerial->c5, texts.text(QStringLiteral("ID0600")));
}

}  // namespace
