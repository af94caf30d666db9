/*
 * Follows submitted texts through the built program to two simulated modems and an SMTP server,
 * comparing the rows in the Messages table with what the modems and the server received. SetUp
 * brings the modems and the server up first, since their device paths and port go into the
 * settings, then starts the program and opens a second connection to its database. Texts are told
 * apart by their wording, so each one used within a test must be unique. C7n carries the state: 2
 * for sent by a modem, 8 for sent by mail, 3 for failed.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "ModemSimulator.h"
#include "ProgramEnvironment.h"
#include "SmtpTestServer.h"
#include "TestCa.h"

namespace {

const QString kUser = QStringLiteral("gateway@velmora.test");
const QString kMailPassword = QStringLiteral("mail-pw");

// Every text goes out signed with the sender's full name.
QString sign(const QString& text) {
    return text + QStringLiteral("\r\rChief Dispatcher.");
}

// The whole road with the real program: a submitter on TCP, the scanner, the
// store, both send loops, two simulated modems and a real SMTP server.
struct SendRoad : ::testing::Test {
    QTemporaryDir home;
    ModemSimulator modem1, modem2;
    TestCa ca;
    SmtpTestServer smtp;
    QProcess program;
    quint16 port = 0;
    std::unique_ptr<ProgramDatabase> road;

    void SetUp() override {
        ASSERT_TRUE(modem1.start() && modem2.start());
        ASSERT_TRUE(ca.make());
        ASSERT_TRUE(smtp.start(ca, kUser, kMailPassword));
        port = freePort();
        const QString h = home.path();
        ASSERT_EQ(terminalCommand(h, {QStringLiteral("--add-user")},
                                  "chief\nChief Dispatcher\nsecret\nsecret\n"),
                  0);
        QStringList set;
        for (const QString& kv :
             {QStringLiteral("Modem GSM1=on"), QStringLiteral("Modem GSM2=on"),
              QStringLiteral("Device GSM1=") + modem1.devicePath(),
              QStringLiteral("Device GSM2=") + modem2.devicePath(),
              QStringLiteral("MessageSocket=on"),
              QStringLiteral("MessageSocket1=") + QString::number(port),
              QStringLiteral("MessageMail=on"), QStringLiteral("MessageMail1=") + kUser,
              QStringLiteral("MessageMail4=localhost"),
              QStringLiteral("MessageMail6=") + QString::number(smtp.port()),
              QStringLiteral("MessageMail10=on"), QStringLiteral("Mail CA file=") + ca.caFile})
            set << QStringLiteral("--set") << kv;
        ASSERT_EQ(terminalCommand(h, set), 0);
        // The value "-" makes the program read the setting from standard input, so the password
        // stays off the command line.
        ASSERT_EQ(terminalCommand(h, {QStringLiteral("--set"), QStringLiteral("MessageMail2=-")},
                                  kMailPassword.toUtf8() + '\n'),
                  0);

        const QString failure = startProgram(program, h);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();

        road = std::make_unique<ProgramDatabase>(home.path(), QStringLiteral("road"));
        ASSERT_TRUE(road->db.isOpen());
    }
    void TearDown() override {
        program.terminate();
        program.waitForFinished(10000);
        road.reset();
    }

    void submit(const QString& destination, const QString& text) {
        submitText(port, destination, text);
    }

    struct Row {
        QString cnp, note, state, reference;
        int c7n = -1, tries = 0, modem = 0;
    };
    // The row of a submitted text (found by its signed form).
    std::optional<Row> row(const QString& text) {
        // The result is empty both when the row is not there yet and when the query fails, so
        // pollers simply try again. The note comes from C5, the state's wording from C7 and its
        // number from C7n, the tries from C9, the modem from C12.
        QSqlQuery q(road->db);
        q.prepare(
            QStringLiteral("SELECT CNP, C5, C7, C10, C7n, C9, C12 FROM Messages "
                           "WHERE C8 = ?"));
        q.addBindValue(sign(text));
        if (!q.exec() || !q.next()) return std::nullopt;
        return Row{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                   q.value(3).toString(), q.value(4).toInt(),    q.value(5).toInt(),
                   q.value(6).toInt()};
    }
    // -1 stands for no row, a value no test waits for; polling may therefore begin before the
    // program has stored the text.
    int stateOf(const QString& text) {
        const auto r = row(text);
        return r ? r->c7n : -1;
    }
    QList<SentMessage> allSent() const { return modem1.sent() + modem2.sent(); }
};

TEST_F(SendRoad, SubmissionsTravelFromTheSocketThroughBothModemsAndTheMailServer) {
    // One message to a phone: sent, with the modem's reference in the row.
    const QString hello = QStringLiteral("Ambulance to sector 3, gate 4");
    submit(QStringLiteral("0722123456"), hello);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(hello) == 2; }, 30000));
    ASSERT_EQ(allSent().size(), 1);
    const SentMessage sent = allSent().first();
    EXPECT_EQ(sent.text, sign(hello));
    EXPECT_EQ(sent.destination, QStringLiteral("0722123456"));
    EXPECT_EQ(row(hello)->reference, QString::number(sent.reference));

    // One to an address: through the loop's mail connection.
    const QString mail = QStringLiteral("Unit 7 is on its way");
    submit(QStringLiteral("desk@example.org"), mail);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(mail) == 8; }, 30000));
    ASSERT_EQ(smtp.mails().size(), 1);
    EXPECT_EQ(smtp.mails()[0].to, QStringList{QStringLiteral("desk@example.org")});

    // Ten at once: each goes out exactly once, through the modem its row names.
    QSet<QString> batch;
    for (int i = 0; i < 10; ++i) {
        batch.insert(QStringLiteral("Batch message %1").arg(i));
        submit(QStringLiteral("07220000%1").arg(i, 2, 10, QLatin1Char('0')),
               QStringLiteral("Batch message %1").arg(i));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(batch.begin(), batch.end(),
                               [&](const QString& t) { return stateOf(t) == 2; });
        },
        60000));
    QStringList texts;
    for (const SentMessage& m : allSent()) texts << m.text;
    EXPECT_TRUE(texts.contains(sign(*batch.begin())));
    // Ten from the batch and the first text; the mail never reached a modem. With 11 distinct
    // texts as well, none went out twice.
    EXPECT_EQ(texts.size(), 11);
    EXPECT_EQ(QSet<QString>(texts.begin(), texts.end()).size(), 11);
    for (const QString& t : batch) {
        const int modem = row(t)->modem;
        ASSERT_TRUE(modem == 1 || modem == 2) << t.toStdString();
        // Matching the row's modem number against that modem's own list would catch a row that
        // names the wrong sender.
        const auto& theirs = modem == 1 ? modem1.sent() : modem2.sent();
        EXPECT_TRUE(std::any_of(theirs.begin(), theirs.end(), [&](const SentMessage& m) {
            return m.text == sign(t);
        })) << t.toStdString();
    }

    // Deleted while its modem is at work: the modem may have it, the table does not.
    const QString gone = QStringLiteral("Cancelled by the operator");
    // The 300 ms delay holds each modem in the middle of its exchange, so the row disappears after
    // AT+CMGS has arrived and before the program has the final answer. The handler sees every
    // submission from here on, and without a row for the cancelled text it does nothing.
    for (ModemSimulator* m : {&modem1, &modem2}) {
        m->setAnswerDelayMs(300);
        QObject::connect(m, &ModemSimulator::commandReceived, m, [&](const QString& line) {
            if (!line.startsWith(QLatin1String("AT+CMGS"))) return;
            const auto r = row(gone);
            if (!r) return;
            QSqlQuery q(road->db);
            q.prepare(QStringLiteral("DELETE FROM Messages WHERE CNP = ?"));
            q.addBindValue(r->cnp);
            q.exec();
        });
    }
    submit(QStringLiteral("0722999888"), gone);
    // The row cannot be polled, as it is deleted; the modems' lists show that the text went out.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<SentMessage> all = allSent();
            return std::any_of(all.begin(), all.end(),
                               [&](const SentMessage& m) { return m.text == sign(gone); });
        },
        30000));
    // Gives the program time to handle the modem's answer; writing the result must not bring the
    // row back.
    QTest::qWait(3000);
    EXPECT_FALSE(row(gone).has_value());
}

TEST_F(SendRoad, ANetworkThatRefusesEveryTryFailsTheRowAfterItsSixthTick) {
    // Error 38 from either modem appears in the note as "Network out of order".
    for (ModemSimulator* m : {&modem1, &modem2}) m->setSubmitError(38);
    const QString text = QStringLiteral("Network is down today");
    submit(QStringLiteral("0722123456"), text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(text) == 3; }, 120000));
    const Row r = *row(text);
    // The counter in C9 and the count in the note differ: the same text ends with 6 in one and 3
    // in the other, so one cannot stand in for the other.
    EXPECT_EQ(r.tries, 6);
    EXPECT_EQ(r.note, QStringLiteral("Tries: 3; Network out of order"));
    EXPECT_EQ(r.state, QStringLiteral("SMS failed"));
    EXPECT_TRUE(allSent().isEmpty());
    EXPECT_EQ(program.state(), QProcess::Running);
}

// Modems that answer "AT+CMGF?" with a bare "OK" or with "ERROR" instead of
// the mode: every text goes out, once, without a failed try.
TEST_F(SendRoad, ModemsThatDoNotAnswerTheReadFormOfTextModeSendEveryTextOnce) {
    modem1.setModeQuery(AtInterpreter::ModeQuery::Ok);
    modem2.setModeQuery(AtInterpreter::ModeQuery::Error);
    QStringList texts;
    for (int i = 0; i < 8; ++i) {
        texts << QStringLiteral("Read form refused %1").arg(i);
        submit(QStringLiteral("07223000%1").arg(i, 2, 10, QLatin1Char('0')), texts.last());
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(texts.begin(), texts.end(),
                               [&](const QString& t) { return stateOf(t) == 2; });
        },
        90000));
    QStringList sent;
    for (const SentMessage& m : allSent()) sent << m.text;
    EXPECT_EQ(sent.size(), 8);
    EXPECT_EQ(QSet<QString>(sent.begin(), sent.end()).size(), 8);
    // A refused read form must not count as a failed try: the counter stays at 0 and the note,
    // which a failure would fill, stays empty.
    for (const QString& t : texts) {
        EXPECT_EQ(row(t)->tries, 0) << t.toStdString();
        EXPECT_TRUE(row(t)->note.isEmpty()) << t.toStdString();
    }
    // Both ways of refusing were met.
    EXPECT_FALSE(modem1.sent().isEmpty());
    EXPECT_FALSE(modem2.sent().isEmpty());
}

// Modems that answer every command after 0.3 s, then a network that takes
// 2 s to answer each text: every message goes out once, without a failed
// try, and each modem submits while the other waits for the network.
TEST_F(SendRoad, SlowModemsSendEverythingAndBothWorkAtOnce) {
    for (ModemSimulator* m : {&modem1, &modem2}) m->setAnswerDelayMs(300);
    QStringList slow;
    for (int i = 0; i < 4; ++i) {
        slow << QStringLiteral("Slow line message %1").arg(i);
        submit(QStringLiteral("07221000%1").arg(i, 2, 10, QLatin1Char('0')), slow.last());
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(slow.begin(), slow.end(),
                               [&](const QString& t) { return stateOf(t) == 2; });
        },
        120000));
    for (const QString& t : slow) EXPECT_EQ(row(t)->tries, 0) << t.toStdString();
    EXPECT_EQ(allSent().size(), 4);

    // One clock times both modems, so their marks can be compared.
    QElapsedTimer clock;
    clock.start();
    // In milliseconds: written is when the modem took the text, answered when its +CMGS result
    // went out; -1 means it has not happened.
    struct Span {
        qint64 written = -1, answered = -1;
    } spans[2];
    ModemSimulator* modems[] = {&modem1, &modem2};
    for (int n = 0; n < 2; ++n) {
        ModemSimulator* m = modems[n];
        Span& span = spans[n];
        m->setAnswerDelayMs(0);
        QObject::connect(m, &ModemSimulator::replied, m, [m, &span, &clock](const QByteArray& b) {
            // The ">" prompt asks for the text, so the delay raised here falls on the answer to
            // it, the network's part. After +CMGS it drops to 0 again and the other commands stay
            // quick.
            if (b.contains('>')) m->setAnswerDelayMs(2000);
            if (b.contains("+CMGS:")) {
                span.answered = clock.elapsed();
                m->setAnswerDelayMs(0);
            }
        });
        QObject::connect(m, &ModemSimulator::messageSent, m,
                         [&span, &clock] { span.written = clock.elapsed(); });
    }
    const QStringList pair{QStringLiteral("Network slow A"), QStringLiteral("Network slow B")};
    submit(QStringLiteral("0722200001"), pair[0]);
    submit(QStringLiteral("0722200002"), pair[1]);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return stateOf(pair[0]) == 2 && stateOf(pair[1]) == 2; }, 60000));
    EXPECT_NE(row(pair[0])->modem, row(pair[1])->modem);
    // The waits overlap when each text was written before the other modem got its answer. Written
    // at 100 and 150, answered at 2100 and 2150: 100 < 2150 and 150 < 2100 hold. One after the
    // other, the second would be written past 2100 and fail.
    EXPECT_LT(spans[0].written, spans[1].answered);
    EXPECT_LT(spans[1].written, spans[0].answered);
    // Four from the first part and the two of this pair, each sent once.
    EXPECT_EQ(allSent().size(), 6);
}

}  // namespace
