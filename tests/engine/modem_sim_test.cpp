/*
 * Drives a simulated GSM modem the way a real program would, over a pseudo-terminal with AT
 * commands, and checks every byte that comes back. Most tests hold the simulator in the test
 * process: the client writes to the line, then turns the Qt event loop so that the simulator can
 * read and answer on the same thread, while the test sets faults or injects messages by direct
 * calls. The last group starts the simulator as a separate program and steers it by lines on its
 * standard input. Expected answers are compared whole, so a stray indication or echo fails a test.
 */
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <cerrno>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "ModemSimulator.h"

namespace {

const QByteArray kOk = "\r\nOK\r\n";
const QByteArray kError = "\r\nERROR\r\n";
const QByteArray kPrompt = "\r\n> ";

// An information answer is one line in its own CR LF pairs followed by the final OK: "+CMGF: 1"
// becomes "\r\n+CMGF: 1\r\n\r\nOK\r\n".
QByteArray information(const QByteArray& line) {
    return "\r\n" + line + "\r\n" + kOk;
}

// The client end of the line: a plain descriptor on the pseudo-terminal, read while the
// event loop is pumped, because the simulator runs on this same thread.
class PtyClient {
public:
    explicit PtyClient(const QString& path) {
        // Non-blocking, because a read or write that waited here would also stop the simulator
        // that has to end the wait. O_NOCTTY keeps the line from becoming the test's controlling
        // terminal.
        fd_ =
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // In its default mode the terminal would echo, turn CR into LF and act on control
        // characters such as Ctrl-Z itself. Raw mode passes each byte unchanged in both
        // directions.
        termios mode{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &mode) == 0) {
            ::cfmakeraw(&mode);
            ::tcsetattr(fd_, TCSANOW, &mode);
        }
    }
    ~PtyClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns the descriptor; a copy would close it a second time.
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool hungUp() const { return hungUp_; }

    // Writes everything, letting the simulator read while the line is full.
    bool send(const QByteArray& bytes, int timeoutMs = 20000) {
        QElapsedTimer clock;
        clock.start();
        qsizetype done = 0;
        while (done < bytes.size() && !hungUp_ && clock.elapsed() < timeoutMs) {
            const ssize_t n = ::write(fd_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) done += n;
            // EAGAIN means that the line is full. The pump below lets the simulator drain it, and
            // the next round goes on from the first unwritten byte.
            if (n < 0 && errno != EAGAIN) return false;
            pump();
        }
        return done == bytes.size();
    }

    // What arrives until done() holds for it or the time-out passes; bytes that come
    // after stay for the next call.
    QByteArray receiveUntil(const std::function<bool(const QByteArray&)>& done,
                            int timeoutMs = 5000) {
        QElapsedTimer clock;
        clock.start();
        while (!done(buffer_) && !hungUp_ && clock.elapsed() < timeoutMs) pump();
        // Hands over the whole buffer and leaves it empty. A time-out or hang-up also ends here
        // with whatever has arrived, so callers recognise success by the content.
        return std::exchange(buffer_, QByteArray());
    }

    // Everything that arrives within ms milliseconds.
    QByteArray receiveFor(int ms) {
        // The condition never holds, so the full time is spent unless the line hangs up. Tests use
        // this to show that the modem stays quiet.
        return receiveUntil([](const QByteArray&) { return false; }, ms);
    }

    // Up to a final result code or the prompt.
    QByteArray answer() {
        // The pattern is tied to the end of the buffer but not to its start, so an echoed command
        // in front does no harm. An indication arriving behind the result code stops the match,
        // and the call then runs to its time-out; tests therefore read indications first or switch
        // them off.
        static const QRegularExpression final(
            QStringLiteral("\r\n(OK|ERROR|\\+CMS ERROR: \\d+)\r\n$|\r\n> $"));
        return receiveUntil(
            [](const QByteArray& b) { return final.match(QString::fromLatin1(b)).hasMatch(); });
    }

    // Only a CR ends the command. Output that nobody has read yet comes back in front of the
    // answer, so a test must collect expected indications before the next command.
    QByteArray command(const QByteArray& line) {
        send(line + "\r");
        return answer();
    }

    bool waitForHangUp(int timeoutMs = 5000) {
        // Drops whatever still arrives; only the state of the line matters here.
        receiveUntil([](const QByteArray&) { return false; }, timeoutMs);
        return hungUp_;
    }

private:
    // One turn of the conversation: first the simulator gets to read and answer, then up to 64 KiB
    // of its output is collected. Every wait in this class is built on it, since without it the
    // in-process simulator would not run.
    void pump() {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        pollfd p{fd_, POLLIN, 0};
        // Waiting at most 1 ms keeps the callers' loops from spinning, yet returns soon to the
        // event loop.
        if (::poll(&p, 1, 1) <= 0) return;
        char chunk[65536];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            // Data is taken before a hang-up is noted, so the last bytes of a vanishing modem are
            // not lost. errno is looked at only when read() returned a negative value.
            buffer_.append(chunk, n);
        } else if (n == 0 || errno == EIO || (p.revents & POLLHUP)) {
            hungUp_ = true;  // what a serial port sees when its modem is unplugged
        }
    }

    int fd_ = -1;
    QByteArray buffer_;
    bool hungUp_ = false;
};

// A running simulator with a client on its line and echo already off.
class ModemSim : public ::testing::Test {
protected:
    // The simulator must be started first, since its device path is needed to open the client.
    void SetUp() override {
        ASSERT_TRUE(modem.start()) << modem.errorString().toStdString();
        client = std::make_unique<PtyClient>(modem.devicePath());
        ASSERT_TRUE(client->isOpen());
        // The answer to ATE0 still carries its own echo, because echo was on while the line was
        // typed. From here on expected answers have none.
        ASSERT_EQ(client->command("ATE0"), "ATE0\r" + kOk);
    }

    QByteArray at(const QByteArray& line) { return client->command(line); }

    // One text-mode submission: AT+CMGS, the prompt, the body and Ctrl-Z.
    QByteArray submit(const QByteArray& number, const QByteArray& body) {
        const QByteArray prompt = at("AT+CMGS=\"" + number + "\"");
        // The returned text can equal no modem answer, so the caller's comparison fails and shows
        // what came in place of the prompt.
        if (prompt != kPrompt) return "no prompt: " + prompt;
        client->send(body + '\x1a');
        return client->answer();
    }

    // Members are destroyed in reverse order, so the client closes its end of the line before the
    // simulator goes.
    ModemSimulator modem;
    std::unique_ptr<PtyClient> client;
};

// For reference 1 this is "\r\n+CMGS: 1\r\n\r\nOK\r\n".
QByteArray submitted(int reference) {
    return "\r\n+CMGS: " + QByteArray::number(reference) + "\r\n" + kOk;
}

// ---- Sending ----

TEST_F(ModemSim, SubmissionGetsPromptThenAGrowingReferenceAndIsKept) {
    QSignalSpy sentSignal(&modem, &ModemSimulator::messageSent);
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    // The literal is split because "\x025" would be read as one longer hex escape. No character
    // set has been chosen here, yet the body is decoded by the GSM alphabet, where 0x05 is é and
    // 0x02 is $.
    EXPECT_EQ(submit("0722000111",
                     "Caf\x05 \x02"
                     "5"),
              submitted(1));
    EXPECT_EQ(submit("+40722000222", "Hello"), submitted(2));

    const QList<SentMessage> sent = modem.sent();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].reference, 1);
    EXPECT_EQ(sent[0].destination, QStringLiteral("0722000111"));
    EXPECT_EQ(sent[0].body, QByteArray("Caf\x05 \x02"
                                       "5"));
    EXPECT_EQ(sent[0].text, QStringLiteral("Café $5"));
    EXPECT_EQ(sent[0].dataCoding, 0);
    EXPECT_EQ(sent[1].reference, 2);
    EXPECT_EQ(sent[1].destination, QStringLiteral("+40722000222"));
    EXPECT_EQ(sentSignal.size(), 2);
}

TEST_F(ModemSim, BodyIsReadByTheCharacterSetAndCodingSchemeInForce) {
    // One submission and what must be recorded for it. The rows share one modem, so a setting
    // lasts until a later row changes it.
    struct Case {
        QByteArray charset;     // AT+CSCS value, or empty for none
        QByteArray parameters;  // AT+CSMP values
        QByteArray body;
        QString text;
        int coding;
        QString characterSet;
    };
    // The fourth CSMP value decides the decoding: 0 and 16 take one byte per character, 8 and 24
    // take four hex digits, so 20AC gives €. The last row shows that this holds even with the set
    // at GSM. In the first row 0x00 is the GSM @, which is why the length 9 is given. In the
    // second, 0x1e is the GSM ß, while 0xfc, beyond the 7-bit alphabet, is read as Latin-1 ü.
    const Case cases[] = {
        {"GSM", "17,167,0,0", QByteArray("mail\0x.ro", 9), QStringLiteral("mail@x.ro"), 0, "GSM"},
        {"GSM", "49,167,0,0", "Gr\xfc\x1e", QStringLiteral("Grüß"), 0, "GSM"},
        {"UCS2", "49,167,0,8", "005000610079002020AC0035", QStringLiteral("Pay €5"), 8, "UCS2"},
        {"GSM", "17,167,0,16", "Flash", QStringLiteral("Flash"), 16, "GSM"},
        {"", "49,167,0,24", "00410103", QStringLiteral("Aă"), 24, "GSM"},  // keeps the last set
    };
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters.constData());
        if (!c.charset.isEmpty()) {
            ASSERT_EQ(at("AT+CSCS=\"" + c.charset + "\""), kOk);
        }
        ASSERT_EQ(at("AT+CSMP=" + c.parameters), kOk);
        // References begin at 1 and each row sends one message, so the next reference is the
        // number sent so far plus one.
        const int reference = int(modem.sent().size()) + 1;
        ASSERT_EQ(submit("0722000111", c.body), submitted(reference));
        const SentMessage m = modem.sent().last();
        EXPECT_EQ(m.body, c.body);
        EXPECT_EQ(m.text, c.text);
        EXPECT_EQ(m.dataCoding, c.coding);
        EXPECT_EQ(m.parameters, QString::fromLatin1(c.parameters));
        EXPECT_EQ(m.characterSet, c.characterSet);
    }
}

TEST_F(ModemSim, ReferenceWrapsAfter255) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    // The reference is a single byte: after 255 comes 0, although a fresh modem begins at 1.
    modem.setNextReference(255);
    EXPECT_EQ(submit("0722000111", "a"), submitted(255));
    EXPECT_EQ(submit("0722000111", "b"), submitted(0));
    EXPECT_EQ(submit("0722000111", "c"), submitted(1));
}

TEST_F(ModemSim, EscapeAtThePromptAbandonsTheSubmissionSilently) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    ASSERT_EQ(at("AT+CMGS=\"0722000111\""), kPrompt);
    client->send("half a body\x1b");
    // Neither OK nor an error may follow the ESC, so the test has to wait and see nothing.
    EXPECT_EQ(client->receiveFor(300), QByteArray());
    EXPECT_TRUE(modem.sent().isEmpty());
    EXPECT_EQ(at("AT"), kOk);  // back in command mode
    // Reference 1 shows that the abandoned body did not use one up.
    EXPECT_EQ(submit("0722000111", "whole"), submitted(1));
}

TEST_F(ModemSim, SubmissionAndListingNeedTextMode) {
    // A fresh modem is not in text mode, so both commands are refused with 302 until AT+CMGF=1.
    EXPECT_EQ(at("AT+CMGS=\"0722000111\""), "\r\n+CMS ERROR: 302\r\n");
    EXPECT_EQ(at("AT+CMGL=\"ALL\""), "\r\n+CMS ERROR: 302\r\n");
    EXPECT_EQ(at("AT+CMGF=1"), kOk);
    EXPECT_EQ(at("AT+CMGS=\"0722000111\""), kPrompt);
}

// ---- Commands ----

TEST(ModemSimEcho, EchoIsOnAtStartOffAfterE0AndOnAgainAfterE1) {
    // Built without the fixture, which would have switched echo off before the test began.
    ModemSimulator modem;
    ASSERT_TRUE(modem.start());
    PtyClient client(modem.devicePath());
    EXPECT_EQ(client.command("AT"), "AT\r" + kOk);
    EXPECT_EQ(client.command("AT+CMGF=1"), "AT+CMGF=1\r" + kOk);
    // The body is echoed too, as it is typed.
    EXPECT_EQ(client.command("AT+CMGS=\"0722\""), "AT+CMGS=\"0722\"\r" + kPrompt);
    client.send("Hi\x1a");
    // The body comes back without its Ctrl-Z, directly in front of the answer.
    EXPECT_EQ(client.answer(), "Hi" + submitted(1));
    // A space after AT is accepted. The line is still echoed, as echo goes off only once the
    // command is carried out; for the same reason the ATE1 below is not echoed.
    EXPECT_EQ(client.command("AT E0"), "AT E0\r" + kOk);
    EXPECT_EQ(client.command("AT"), kOk);
    EXPECT_EQ(client.command("ATE1"), kOk);
    EXPECT_EQ(client.command("AT"), "AT\r" + kOk);
}

TEST_F(ModemSim, AnswersItsCommandSetAndRefusesTheRest) {
    // The rows run in order on one modem, and the queries depend on the settings above them:
    // +CMGF: 1 is the result of the lower-case at+cmgf=1. The ESC literal is split because the A
    // of AT would count as a further hex digit.
    const struct {
        QByteArray line;
        QByteArray answer;
    } cases[] = {
        {"AT", kOk},
        {"\x1b"
         "AT",
         kOk},  // an ESC before a command is dropped, as the sender expects
        {"at+cmgf=1", kOk},
        {"AT+CMGF?", information("+CMGF: 1")},
        {"AT+CMEE=1", kOk},
        {"AT+CMEE?", information("+CMEE: 1")},
        {"AT+CSCS?", information("+CSCS: \"IRA\"")},
        {"AT+CSCS=\"HEX\"", kOk},
        {"AT+CSCS?", information("+CSCS: \"HEX\"")},
        {"AT+CSMP?", information("+CSMP: 17,167,0,0")},
        {"AT+CSMP=49,167,0,8", kOk},
        {"AT+CSMP?", information("+CSMP: 49,167,0,8")},
        {"AT+CNMI=0,1,0,2,1", kOk},
        {"AT+CNMI?", information("+CNMI: 0,1,0,2,1")},
        {"AT+FOO", kError},
        {"ATX9", kError},
        {"AT+CMGF=2", kError},
        {"AT+CMEE=x", kError},
        {"AT+CSCS=\"KOI8-R\"", kError},
        {"AT+CSMP=1,2,3,4,5", kError},
        {"AT+CSMP=300", kError},
        {"AT+CNMI=0,4", kError},
        {"AT+CMGD=x", kError},
        {"AT+CMGL=\"NEW\"", kError},
        {"AT+CMGS=\"\"", kError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.constData());
        EXPECT_EQ(at(c.line), c.answer);
    }
    // Command lines are kept as written, from their "AT" on.
    EXPECT_EQ(modem.commands().at(1), QStringLiteral("AT"));
    // Index 0 is the ATE0 from SetUp, so index 3 is the third row. A row inserted near the top of
    // the table would shift these numbers.
    EXPECT_EQ(modem.commands().at(3), QStringLiteral("at+cmgf=1"));
    EXPECT_EQ(modem.commands().last(), QStringLiteral("AT+CMGS=\"\""));
}

// ---- Receiving ----

const QTimeZone kPlusTwoHours(2 * 3600);
// A fixed time and zone allow the listing to be compared literally. SMS time stamps give the zone
// in quarters of an hour, so two hours become +08 and the four hours west used below become -16.
const QDateTime kServiceCentre(QDate(2026, 12, 16), QTime(10, 15, 0), kPlusTwoHours);

TEST_F(ModemSim, ListingShowsInjectedMessagesInTextModeFormat) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    EXPECT_EQ(modem.injectSms("+40722000111", "Hello @ [home]", false, kServiceCentre), 1);
    // The indication has to be read before the next step, or it would be mixed into a later
    // answer.
    EXPECT_EQ(client->receiveUntil([](const QByteArray& b) { return b.endsWith("\r\n"); }),
              "\r\n+CMTI: \"SM\",1\r\n");
    const QDateTime westOfGreenwich(QDate(2026, 12, 16), QTime(4, 15, 0), QTimeZone(-4 * 3600));
    // The third argument asks for UCS2, and such a body is listed as hex digits, four to a
    // character.
    EXPECT_EQ(modem.injectSms("0722000222", "Pay €5", true, westOfGreenwich), 2);
    EXPECT_EQ(
        modem.injectStatusReport(57, 0, "+40722000111", kServiceCentre, kServiceCentre.addSecs(5)),
        3);
    // Each indication has a CR LF before and after it, so two of them are complete at the fourth.
    EXPECT_EQ(client->receiveUntil([](const QByteArray& b) { return b.count("\r\n") == 4; }),
              "\r\n+CMTI: \"SM\",2\r\n\r\n+CDSI: \"SM\",3\r\n");

    // The GSM alphabet shows in the first body: @ is the byte 0x00, appended separately because it
    // would end a literal, and the square brackets are ESC followed by < or >. The third entry is
    // a status report: type 6, reference 57, the number with its address type, the two times and
    // the status 0. 145 goes with a number that starts with +.
    const QByteArray entries =
        "+CMGL: 1,\"REC UNREAD\",\"+40722000111\",,\"26/12/16,10:15:00+08\"\r\n"
        "Hello " +
        QByteArray(1, '\0') +
        " \x1b<home\x1b>\r\n"
        "+CMGL: 2,\"REC UNREAD\",\"0722000222\",,\"26/12/16,04:15:00-16\"\r\n"
        "005000610079002020AC0035\r\n"
        "+CMGL: 3,\"REC UNREAD\",6,57,\"+40722000111\",145,\"26/12/16,10:15:00+08\","
        "\"26/12/16,10:15:05+08\",0\r\n";
    EXPECT_EQ(at("AT+CMGL=\"ALL\""), "\r\n" + entries + kOk);
    // Listed messages are read now.
    QByteArray read = entries;
    read.replace("REC UNREAD", "REC READ");
    EXPECT_EQ(at("AT+CMGL=\"ALL\""), "\r\n" + read + kOk);
    // Without an argument only unread messages are listed. When there are none the answer is a
    // bare OK, with no empty block before it.
    EXPECT_EQ(at("AT+CMGL"), kOk);  // no unread ones left
}

TEST_F(ModemSim, DeletingFreesTheIndexAndAnEmptyIndexIsRefused) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    ASSERT_EQ(at("AT+CNMI=0,0,0,0,0"), kOk);  // no indications between the answers
    modem.injectSms("+40722000111", "first", false);
    modem.injectStatusReport(9, 70, "0722000111");
    EXPECT_EQ(at("AT+CMGD=1"), kOk);
    // An index that has just been freed and one that was never used are refused alike, with 321.
    EXPECT_EQ(at("AT+CMGD=1"), "\r\n+CMS ERROR: 321\r\n");
    EXPECT_EQ(at("AT+CMGD=7"), "\r\n+CMS ERROR: 321\r\n");
    EXPECT_EQ(modem.storedIndexes(), QList<int>({2}));
    EXPECT_EQ(modem.injectSms("+40722000111", "again", false), 1);  // the lowest free index
    EXPECT_EQ(at("AT+CMGD=2"), kOk);
    // This message was injected without a time, so the expected stamp has to be built from what
    // the store recorded.
    EXPECT_EQ(at("AT+CMGL=\"ALL\""), "\r\n+CMGL: 1,\"REC UNREAD\",\"+40722000111\",,\"" +
                                         simTimestamp(modem.stored().first().serviceCentreTime) +
                                         "\"\r\nagain\r\n" + kOk);

    // A full SIM takes nothing more; deleting all (flag 4) empties it.
    for (int i = 2; i <= SimStorage::kSlots; ++i) ASSERT_EQ(modem.injectSms("1", "x", false), i);
    // A full store is reported to the caller as -1 in place of an index.
    EXPECT_EQ(modem.injectSms("1", "one too many", false), -1);
    // With flag 4 the index does not matter: the 1 is given, yet every slot is emptied.
    EXPECT_EQ(at("AT+CMGD=1,4"), kOk);
    EXPECT_EQ(at("AT+CMGL=\"ALL\""), kOk);
}

TEST_F(ModemSim, IndicationsFollowTheLastCnmi) {
    const auto line = [](const QByteArray& b) { return b.endsWith("\r\n"); };
    // The second CNMI value governs +CMTI for messages and the fourth +CDSI for status reports.
    // Here it is 1 and 0, further down 0 and 2.
    ASSERT_EQ(at("AT+CNMI=0,1,0,0,1"), kOk);  // delivery confirmation off
    modem.injectStatusReport(1, 0, "0722000111");
    EXPECT_EQ(client->receiveFor(200), QByteArray());
    modem.injectSms("0722000111", "hi", false);
    // Index 2, because the report that was not announced still took index 1. The settings govern
    // the announcement only, not the storing.
    EXPECT_EQ(client->receiveUntil(line), "\r\n+CMTI: \"SM\",2\r\n");

    ASSERT_EQ(at("AT+CNMI=2,0,0,2,1"), kOk);
    modem.injectSms("0722000111", "hi", false);
    EXPECT_EQ(client->receiveFor(200), QByteArray());
    modem.injectStatusReport(1, 0, "0722000111");
    EXPECT_EQ(client->receiveUntil(line), "\r\n+CDSI: \"SM\",4\r\n");
    EXPECT_EQ(modem.storedIndexes(), QList<int>({1, 2, 3, 4}));
}

TEST_F(ModemSim, StatusReportTakesTheTimeItsSubmissionWasAccepted) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    ASSERT_EQ(submit("0722000111", "hi"), submitted(1));
    const QDateTime accepted = modem.sent().first().sentAt;
    // No times are passed, so the simulator looks up the submission with reference 1 and uses the
    // moment it was accepted.
    modem.injectStatusReport(1, 0, "0722000111");
    EXPECT_EQ(modem.stored().first().serviceCentreTime, accepted);
    EXPECT_GE(modem.stored().first().dischargeTime, accepted);
}

// ---- Faults ----

TEST_F(ModemSim, AnswerDelayHoldsAnswersOnTimersInOrder) {
    modem.setAnswerDelayMs(400);
    QStringList order;
    QElapsedTimer clock;
    qint64 answeredAfter = -1;
    QObject::connect(&modem, &ModemSimulator::replied, [&] {
        order.append(QStringLiteral("answer"));
        // Later replies, such as the indication, may raise the signal again; only the first one is
        // timed.
        if (answeredAfter < 0) answeredAfter = clock.elapsed();
    });
    QTimer::singleShot(50, [&] { order.append(QStringLiteral("timer")); });
    clock.start();
    // send() turns the event loop after writing, so the simulator can take up the command before
    // the message is injected below.
    client->send("AT\r");
    // An indication raised while the answer is held comes after it.
    modem.injectSms("0722000111", "hi", false);
    EXPECT_EQ(client->receiveUntil([](const QByteArray& b) { return b.count("\r\n") == 4; }),
              kOk + "\r\n+CMTI: \"SM\",1\r\n");
    // The clock was started before the command was written, so the measured time cannot be shorter
    // than the delay itself.
    EXPECT_GE(answeredAfter, 400);
    // The event loop ran while the answer was held: the simulator did not sleep.
    EXPECT_EQ(order.value(0), QStringLiteral("timer"));
}

// The network's answer to a text waits the submit delay on top of the answer delay, be it
// an acceptance or a refusal; the modem's own answers do not wait for it, and whatever the
// modem says after the held answer stays behind it.
TEST_F(ModemSim, SubmitDelayHoldsTheNetworksAnswerAndWhatFollowsItOnly) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    modem.setAnswerDelayMs(100);
    modem.setSubmitAnswerDelayMs(400);
    // 0 lets the network accept the text, 38 makes it refuse. Both answers must wait equally long.
    for (const int cms : {0, 38}) {
        modem.setSubmitError(cms);
        ASSERT_EQ(at("AT+CMGS=\"0722000111\""), kPrompt);
        QElapsedTimer clock;
        // Started after the prompt, so only the wait for the final answer counts: 100 ms answer
        // delay plus 400 ms submit delay gives the 500 checked below.
        clock.start();
        client->send("Hello\x1a");
        EXPECT_EQ(client->answer(), cms == 0 ? submitted(1) : "\r\n+CMS ERROR: 38\r\n");
        EXPECT_GE(clock.elapsed(), 500) << "refusal " << cms;
    }

    // Were the prompt or a plain command held for an hour, they would time out here.
    modem.setSubmitError(0);
    modem.setAnswerDelayMs(0);
    // An hour is far beyond the client's 5 s time-out, so an answer wrongly held back would show
    // as a missing one.
    modem.setSubmitAnswerDelayMs(3600 * 1000);
    EXPECT_EQ(at("AT"), kOk);
    ASSERT_EQ(at("AT+CMGS=\"0722000111\""), kPrompt);
    client->send("Again\x1a");
    // This AT would be answered at once on its own, but its OK must queue behind the held answer,
    // so nothing may arrive.
    client->send("AT\r");
    EXPECT_EQ(client->receiveFor(300), QByteArray());
    // The two are the accepted Hello and Again; the refused Hello is not kept.
    EXPECT_EQ(modem.sent().size(), 2);  // accepted; only the word of it is late
}

TEST_F(ModemSim, DroppedPromptLeavesTheSubmissionUnanswered) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    modem.setDropPrompt(true);
    client->send("AT+CMGS=\"0722000111\"\r");
    EXPECT_EQ(client->receiveFor(300), QByteArray());
    client->send("Hello\x1a");
    EXPECT_EQ(client->receiveFor(300), QByteArray());
    EXPECT_TRUE(modem.sent().isEmpty());
    // A plain OK shows that neither the body nor its Ctrl-Z was left in front of this command.
    EXPECT_EQ(at("AT"), kOk);

    modem.setDropPrompt(false);
    // Reference 1 again: the submission without a prompt took none.
    EXPECT_EQ(submit("0722000111", "Hello"), submitted(1));
}

TEST_F(ModemSim, SubmitErrorIsAnsweredAsCmsErrorAndNothingIsSent) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    modem.setSubmitError(38);
    EXPECT_EQ(submit("0722000111", "Hello"), "\r\n+CMS ERROR: 38\r\n");
    EXPECT_TRUE(modem.sent().isEmpty());
    modem.setSubmitError(0);
    // The refused attempt did not use up a reference either.
    EXPECT_EQ(submit("0722000111", "Hello"), submitted(1));
}

TEST_F(ModemSim, SilentModemAnswersNothingButHearsEverything) {
    modem.setSilent(true);
    client->send("AT+CMGF=1\r");
    modem.injectSms("0722000111", "hi", false);
    EXPECT_EQ(client->receiveFor(300), QByteArray());
    EXPECT_EQ(modem.commands().last(), QStringLiteral("AT+CMGF=1"));

    modem.setSilent(false);
    // The exact match also shows that silence discards output: no late +CMTI for the injected
    // message turns up in front of this answer.
    EXPECT_EQ(at("AT+CMGF?"), information("+CMGF: 0"));  // the silent command did nothing
    EXPECT_EQ(modem.storedIndexes(), QList<int>({1}));
}

// Some modems answer the read form of the text-mode command without the mode.
TEST_F(ModemSim, TheReadFormOfTextModeCanBeAnsweredWithoutTheMode) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    const struct {
        AtInterpreter::ModeQuery answer;
        QByteArray reply;
    } cases[] = {
        {AtInterpreter::ModeQuery::Ok, kOk},
        {AtInterpreter::ModeQuery::Error, kError},
        {AtInterpreter::ModeQuery::Answer, information("+CMGF: 1")},
    };
    // The rows change only the reply to the query. Text mode stays on throughout, which is why the
    // last row reports 1.
    for (const auto& c : cases) {
        modem.setModeQuery(c.answer);
        EXPECT_EQ(at("AT+CMGF?"), c.reply);
        // Only the read form: setting the mode and submitting work as before.
        EXPECT_EQ(at("AT+CMGF=1"), kOk);
        EXPECT_EQ(at("AT+CMGF=?"), information("+CMGF: (0,1)"));
    }
    modem.setModeQuery(AtInterpreter::ModeQuery::Error);
    EXPECT_EQ(submit("0722000111", "Hello"), submitted(1));
}

TEST_F(ModemSim, VanishingHangsUpTheClientAndARestartIsAFreshModem) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("modem"));
    ASSERT_TRUE(modem.setLink(link));
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), modem.devicePath());
    QSignalSpy vanished(&modem, &ModemSimulator::vanished);
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    // Vanishing while a body is awaited checks that the restarted modem begins in command mode and
    // does not take the next line as text.
    ASSERT_EQ(at("AT+CMGS=\"0722000111\""), kPrompt);  // mid-dialogue

    const QString oldPath = modem.devicePath();
    modem.vanish();
    // The client still holds its descriptor, so it must learn of the loss from the line itself, as
    // with an unplugged serial port.
    EXPECT_TRUE(client->waitForHangUp());
    EXPECT_EQ(vanished.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(oldPath));
    EXPECT_FALSE(QFileInfo(link).isSymLink());

    // Messages can be stored while no device exists, and they outlive the restart: the SIM keeps
    // its content although the modem's settings go back to their defaults.
    modem.injectSms("0722000111", "kept on the SIM", false);
    ASSERT_TRUE(modem.start());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), modem.devicePath());
    // Opened through the link, which start() has pointed at the new device.
    PtyClient again(link);
    ASSERT_TRUE(again.isOpen());
    EXPECT_EQ(again.command("AT"), "AT\r" + kOk);  // echo on again
    EXPECT_EQ(again.command("AT+CMGF?"), "AT+CMGF?\r" + information("+CMGF: 0"));
    EXPECT_EQ(modem.storedIndexes(), QList<int>({1}));
}

// Plugged back in, a USB modem often gets another ttyUSB number: the simulated one comes
// back under another path each time, even where the kernel would hand out the same one
// again, and the link moves with it while the old line hangs up.
TEST_F(ModemSim, PluggedBackItComesUnderAnotherPathAndTheLinkFollows) {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("usb-Sim_Modem-if00"));
    ASSERT_TRUE(modem.setLink(link));
    QSignalSpy vanished(&modem, &ModemSimulator::vanished);
    QStringList paths{modem.devicePath()};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The first round pulls it out itself; the others come after a separate vanish.
        if (round > 0) modem.vanish();
        ASSERT_TRUE(modem.plugBack()) << modem.errorString().toStdString();
        EXPECT_TRUE(client->waitForHangUp());
        // One signal per round in either case: in round 0 plugBack() pulls the modem out itself,
        // and later the separate vanish() has done so and plugBack() adds none.
        EXPECT_EQ(vanished.size(), round + 1);
        EXPECT_NE(modem.devicePath(), paths.last());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), modem.devicePath());
        paths << modem.devicePath();
        // The old client has hung up for good; each round needs a new one, opened through the link
        // that has moved.
        client = std::make_unique<PtyClient>(link);
        ASSERT_TRUE(client->isOpen());
        EXPECT_EQ(client->command("AT"), "AT\r" + kOk);  // a modem just switched on: echo on
    }
    EXPECT_FALSE(QFileInfo::exists(paths.first()));
}

// A modem switched off and on again behind a line that stays open: what the
// client set is gone. A busy modem refuses as many commands as it is told.
TEST_F(ModemSim, ARestartOnAnOpenLineForgetsTheSettingsAndRefusalsComeAsAsked) {
    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    ASSERT_EQ(at("AT+CSCS=\"UCS2\""), kOk);
    ASSERT_EQ(at("AT+CSMP=49,167,0,8"), kOk);

    const QString path = modem.devicePath();
    // Unlike vanish(), this keeps the device and the path, so the same client goes on without
    // noticing a hang-up.
    ASSERT_TRUE(modem.restart());
    EXPECT_EQ(modem.devicePath(), path);
    EXPECT_EQ(at("AT+CMGF?"), "AT+CMGF?\r" + information("+CMGF: 0"));  // echo on again
    EXPECT_EQ(at("AT+CSCS?"), "AT+CSCS?\r" + information("+CSCS: \"IRA\""));
    EXPECT_EQ(at("AT+CSMP?"), "AT+CSMP?\r" + information("+CSMP: 17,167,0,0"));
    // The CR that ends the echoed command is followed by the CR LF that opens the answer, hence
    // "\r\r\n".
    EXPECT_EQ(at("AT+CMGS=\"0722000111\""), "AT+CMGS=\"0722000111\"\r\r\n+CMS ERROR: 302\r\n");

    // The count goes down with each refused command. Refused lines are still echoed, and the echo
    // on the third ATE0 shows that the first two did not switch it off.
    modem.refuseCommands(2);
    EXPECT_EQ(at("ATE0"), "ATE0\r" + kError);
    EXPECT_EQ(at("ATE0"), "ATE0\r" + kError);
    EXPECT_EQ(at("ATE0"), "ATE0\r" + kOk);
    EXPECT_EQ(at("AT+CMGF?"), information("+CMGF: 0"));  // the refused ones did nothing
}

TEST_F(ModemSim, FloodSendsJunkWithoutLineEndsOrResultCodes) {
    constexpr qsizetype kJunk = 300 * 1000;
    modem.flood(kJunk);
    const QByteArray junk =
        client->receiveUntil([](const QByteArray& b) { return b.size() >= kJunk; }, 20000);
    EXPECT_EQ(junk.size(), kJunk);
    // None of the bytes that close an answer may occur, so a program waiting for a result code or
    // a prompt has to cope with output that never completes one.
    EXPECT_FALSE(junk.contains('\r') || junk.contains('\n') || junk.contains('>'));
    EXPECT_FALSE(junk.contains("OK") || junk.contains("ERROR"));
    // An exact OK shows that the junk has ended and nothing of it trails into the next answer.
    EXPECT_EQ(at("AT"), kOk);
}

TEST_F(ModemSim, HugeInputIsCappedAndTheModemKeepsWorking) {
    const QByteArray huge(5 * 1024 * 1024, 'x');
    ASSERT_TRUE(client->send("AT" + huge));
    // The over-long line has not been answered so far. Excess input is dropped as it comes, and
    // the error is due only when the CR arrives.
    EXPECT_EQ(at(""), kError);  // the CR that finally ends the over-long line
    EXPECT_EQ(at("AT"), kOk);

    ASSERT_EQ(at("AT+CMGF=1"), kOk);
    ASSERT_EQ(at("AT+CMGS=\"0722000111\""), kPrompt);
    ASSERT_TRUE(client->send(huge + '\x1a'));
    // An over-long body is likewise answered once, at its Ctrl-Z, and nothing of it is sent cut
    // short.
    EXPECT_EQ(client->answer(), "\r\n+CMS ERROR: 305\r\n");
    EXPECT_TRUE(modem.sent().isEmpty());
    EXPECT_EQ(submit("0722000111", "short"), submitted(1));

    // The peak shows that the simulator kept its buffer within the cap while more than 10 MiB
    // passed through it.
    EXPECT_LE(modem.inputPeak(), AtInterpreter::kInputCap);
    // Index 1 is the over-long line, right after the ATE0 of SetUp. The log keeps only a short
    // piece of such a line.
    EXPECT_LE(modem.commands().at(1).size(), 100);
}

// ---- The program ----

QString readLine(QProcess& process, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine() && clock.elapsed() < timeoutMs) process.waitForReadyRead(50);
    return QString::fromUtf8(process.readLine()).chopped(1);
}

// Runs the simulator as a child process with its own event loop. The client's pumping then serves
// only to collect output, and faults are set through the console in place of method calls.
class ModemSimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        link = dir.filePath(QStringLiteral("modem"));
    }
    // A test that stopped at a failed assertion leaves the program running; it must not outlive
    // the test.
    void TearDown() override {
        if (sim.state() != QProcess::NotRunning) {
            sim.kill();
            sim.waitForFinished();
        }
    }
    // Starts the program and returns the device path it prints first.
    QString start(const QStringList& extra = {}) {
        sim.start(QStringLiteral(VELMORA_MODEM_SIM_BINARY),
                  QStringList{QStringLiteral("--quiet"), QStringLiteral("--link"), link} + extra);
        // An empty path tells the caller that the program did not start.
        if (!sim.waitForStarted()) return {};
        return readLine(sim);
    }
    // Sends one console command and gathers its reply. Detail lines come first and a line starting
    // with "ok" or "error" closes it, so "sent" with one message gives two entries, the message
    // and "ok 1".
    QStringList control(const QByteArray& command) {
        sim.write(command + '\n');
        QStringList lines;
        do {
            lines.append(readLine(sim));
        } while (!lines.last().startsWith(u"ok") && !lines.last().startsWith(u"error") &&
                 !lines.last().isEmpty());
        return lines;
    }

    QTemporaryDir dir;
    QString link;
    QProcess sim;
};

TEST_F(ModemSimProgram, PrintsThePathAndIsDrivenFromStandardInput) {
    const QString path = start();
    ASSERT_TRUE(path.startsWith(u"/dev/pts/")) << path.toStdString();
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), path);
    PtyClient client(link);
    ASSERT_TRUE(client.isOpen());
    ASSERT_EQ(client.command("ATE0"), "ATE0\r" + kOk);
    ASSERT_EQ(client.command("AT+CMGF=1"), kOk);
    ASSERT_EQ(client.command("AT+CMGS=\"0722000111\""), kPrompt);
    // A CR inside a body is text, not its end. 0x05 is the GSM é and 0xe9 the Latin-1 one, so both
    // appear as é below. The console prints the CR as a backslash and r, which keeps the message
    // on one line, its fields separated by tabs.
    client.send("Hello\r\x05t\xe9\x1a");
    EXPECT_EQ(client.answer(), submitted(1));
    EXPECT_EQ(control("sent"), QStringList({"1\t0722000111\tHello\\r\xc3\xa9t\xc3\xa9", "ok 1"}));

    const auto line = [](const QByteArray& b) { return b.endsWith("\r\n"); };
    // The three spaces must reach the listing unchanged, so the console may split off only the
    // command and the number.
    EXPECT_EQ(control("sms +40722000111 Hi   there"), QStringList({"ok 1"}));
    EXPECT_EQ(client.receiveUntil(line), "\r\n+CMTI: \"SM\",1\r\n");
    EXPECT_EQ(control("sms-ucs2 0722000222 00410103"), QStringList({"ok 2"}));
    EXPECT_EQ(client.receiveUntil(line), "\r\n+CMTI: \"SM\",2\r\n");
    EXPECT_EQ(control("report 1 0 0722000111"), QStringList({"ok 3"}));
    EXPECT_EQ(client.receiveUntil(line), "\r\n+CDSI: \"SM\",3\r\n");
    const QByteArray listing = client.command("AT+CMGL=\"ALL\"");
    EXPECT_TRUE(listing.contains("\"+40722000111\",,\"")) << listing.constData();
    EXPECT_TRUE(listing.contains("\r\nHi   there\r\n")) << listing.constData();
    EXPECT_TRUE(listing.contains("\r\n00410103\r\n")) << listing.constData();
    // The same report entry as in the listing test above, but the number has no + and so gets the
    // address type 129.
    EXPECT_TRUE(listing.contains(",6,1,\"0722000111\",129,\"")) << listing.constData();

    // The reply looks like "ok 8"; dropping its first three characters leaves the count.
    const int heard = control("commands").value(0).mid(3).toInt();
    EXPECT_GT(heard, 0);
    EXPECT_EQ(control("refuse 1"), QStringList({"ok"}));
    EXPECT_EQ(client.command("AT"), kError);
    // One more than before: a refused command is still counted as heard.
    EXPECT_EQ(control("commands"), QStringList({QStringLiteral("ok %1").arg(heard + 1)}));
    EXPECT_TRUE(control("refuse x").value(0).startsWith(u"error"));

    EXPECT_EQ(control("cms 38"), QStringList({"ok"}));
    ASSERT_EQ(client.command("AT+CMGS=\"0722000111\""), kPrompt);
    client.send("x\x1a");
    EXPECT_EQ(client.answer(), "\r\n+CMS ERROR: 38\r\n");
    // Malformed numbers, bad hex digits and unknown commands each get an error line, and the
    // program keeps running.
    EXPECT_TRUE(control("report x 0 1").value(0).startsWith(u"error"));
    EXPECT_TRUE(control("sms-ucs2 1 00G1").value(0).startsWith(u"error"));
    EXPECT_TRUE(control("bogus").value(0).startsWith(u"error"));

    EXPECT_EQ(control("vanish"), QStringList({"ok"}));
    EXPECT_TRUE(client.waitForHangUp());
    const QStringList replugged = control("replug");
    ASSERT_EQ(replugged.size(), 1);
    ASSERT_TRUE(replugged[0].startsWith(u"ok /dev/")) << replugged[0].toStdString();
    // The path after "ok " must be a new one, while the link goes on leading to it.
    EXPECT_NE(replugged[0].mid(3), path);
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), replugged[0].mid(3));
    PtyClient back(link);
    EXPECT_EQ(back.command("AT"), "AT\r" + kOk);
    EXPECT_EQ(control("quit"), QStringList({"ok"}));
    ASSERT_TRUE(sim.waitForFinished(5000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 0);
}

TEST_F(ModemSimProgram, TheReadFormOfTextModeIsRefusedFromTheCommandLineOrTheConsole) {
    const QString path = start({QStringLiteral("--cmgf-read"), QStringLiteral("error")});
    ASSERT_FALSE(path.isEmpty());
    PtyClient client(path);
    ASSERT_TRUE(client.isOpen());
    ASSERT_EQ(client.command("ATE0"), "ATE0\r" + kOk);
    EXPECT_EQ(client.command("AT+CMGF?"), kError);
    EXPECT_EQ(control("cmgf-read ok"), QStringList({"ok"}));
    EXPECT_EQ(client.command("AT+CMGF?"), kOk);
    EXPECT_EQ(control("cmgf-read answer"), QStringList({"ok"}));
    EXPECT_EQ(client.command("AT+CMGF?"), information("+CMGF: 0"));
    EXPECT_TRUE(control("cmgf-read maybe").value(0).startsWith(u"error"));

    // A bad value on the command line ends the program with a failure code, whereas the same word
    // on the console above is only answered with an error.
    QProcess wrong;
    wrong.start(
        QStringLiteral(VELMORA_MODEM_SIM_BINARY),
        {QStringLiteral("--quiet"), QStringLiteral("--cmgf-read"), QStringLiteral("maybe")});
    ASSERT_TRUE(wrong.waitForFinished(5000));
    EXPECT_NE(wrong.exitCode(), 0);
}

TEST_F(ModemSimProgram, KeepsRunningAfterEndOfInputUntilTerminated) {
    const QString path = start({QStringLiteral("--delay"), QStringLiteral("300")});
    ASSERT_FALSE(path.isEmpty());
    // End of input is not a request to quit; the modem on the line must go on answering without a
    // console.
    sim.closeWriteChannel();
    PtyClient client(path);
    ASSERT_TRUE(client.isOpen());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(client.command("AT"), "AT\r" + kOk);
    EXPECT_GE(clock.elapsed(), 300);  // the answer was held back, not lost

    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(5000));
    // terminate() sends SIGTERM. A normal exit means that the program caught the signal and left
    // in order, which is what gives it the chance to remove the link.
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(QFileInfo(link).isSymLink());  // removed on the way out
}

}  // namespace
