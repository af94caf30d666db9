#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "ModemSimulator.h"
#include "ProgramEnvironment.h"

// The gateway without its window, as a service runs it: no display, events on
// standard error, signals to stop it and to make it read its settings again,
// and one engine per application folder.

namespace {

// Every text goes out signed with the sender's full name.
QString sign(const QString& text) {
    return text + QStringLiteral("\r\rChief Dispatcher.");
}

// A submission as submitText sends it, but one that may find nobody listening.
bool offer(quint16 port, const QString& destination, const QString& text) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    if (!s.waitForConnected(2000)) return false;
    s.write(QStringLiteral("<SMSBEGIN:%1\r\nUSER:chief\r\nPASSWORD:secret\r\nMESSAGE:%2\r\n"
                           "SMSEND>\r\n")
                .arg(destination, text)
                .toUtf8());
    const bool written = s.waitForBytesWritten(5000);
    s.disconnectFromHost();
    return written;
}

bool listening(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    return s.waitForConnected(2000);
}

struct Ended {
    bool finished = false;
    int exitCode = -1;
    QString said;
};

// Runs the program to its end, as a second copy that is expected not to stay.
Ended runToTheEnd(const QString& binary, const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(binary, QStringList{});
    Ended e;
    e.finished = p.waitForFinished(60000);
    if (!e.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    e.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    e.said = QString::fromLocal8Bit(p.readAllStandardError());
    return e;
}

// Stops a program and tells whether it closed on its own, with status 0.
bool terminateCleanly(QProcess& program) {
    program.terminate();
    const bool finished = program.waitForFinished(30000);
    if (!finished) {
        program.kill();
        program.waitForFinished(5000);
    }
    return finished && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
}

// An application folder with user "chief" and the submission server on.
struct Headless : ::testing::Test {
    QTemporaryDir home;
    quint16 port = 0;
    QProcess program;
    QByteArray said;  // the program's standard error so far

    void SetUp() override {
        port = freePort();
        ASSERT_EQ(terminalCommand(home.path(), {QStringLiteral("--add-user")},
                                  "chief\nChief Dispatcher\nsecret\nsecret\n"),
                  0);
        ASSERT_NO_FATAL_FAILURE(set({QStringLiteral("MessageSocket=on"),
                                     QStringLiteral("MessageSocket1=") + QString::number(port)}));
    }
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) terminateCleanly(program);
    }

    void set(const QStringList& settings) {
        QStringList args;
        for (const QString& kv : settings) args << QStringLiteral("--set") << kv;
        ASSERT_EQ(terminalCommand(home.path(), args), 0);
    }
    // Modem 1 on the simulator, through a link that stays when the simulated
    // modem is plugged in again.
    void useModem(ModemSimulator& modem) {
        ASSERT_TRUE(modem.setLink(home.filePath(QStringLiteral("modem1"))));
        ASSERT_TRUE(modem.start());
        set({QStringLiteral("Modem GSM1=on"),
             QStringLiteral("Device GSM1=") + home.filePath(QStringLiteral("modem1"))});
    }
    void start() {
        const QString failure = startHeadless(program, home.path(), &said);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    QString heard() {
        said += program.readAllStandardError();
        return QString::fromLocal8Bit(said);
    }
};

struct Row {
    QString cnp, note;
    int state = -1;
};
std::optional<Row> rowOf(ProgramDatabase& db, const QString& text) {
    QSqlQuery q(db.db);
    q.prepare(QStringLiteral("SELECT CNP, C5, C7n FROM Messages WHERE C8 = ?"));
    q.addBindValue(sign(text));
    if (!q.exec() || !q.next()) return std::nullopt;
    return Row{q.value(0).toString(), q.value(1).toString(), q.value(2).toInt()};
}
int stateOf(ProgramDatabase& db, const QString& text) {
    const auto r = rowOf(db, text);
    return r ? r->state : -1;
}
// The row's mark that says its text may be on its way out: -1 without a mark.
int inFlightMark(ProgramDatabase& db, const QString& cnp) {
    QSqlQuery q(db.db);
    q.prepare(QStringLiteral("SELECT Active FROM SendsInFlight WHERE CNP = ?"));
    q.addBindValue(cnp);
    return q.exec() && q.next() ? q.value(0).toInt() : -1;
}

TEST_F(Headless, ASubmissionGoesOutThroughTheModemAndItsEventReachesStandardError) {
    ModemSimulator modem;
    ASSERT_NO_FATAL_FAILURE(useModem(modem));
    ASSERT_NO_FATAL_FAILURE(start());
    ProgramDatabase db(home.path(), QStringLiteral("headless"));

    const QString text = QStringLiteral("Ambulance to sector 3, gate 4");
    submitText(port, QStringLiteral("0722123456"), text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(db, text) == 2; }, 60000));
    ASSERT_EQ(modem.sent().size(), 1);
    EXPECT_EQ(modem.sent()[0].text, sign(text));
    EXPECT_EQ(modem.sent()[0].destination, QStringLiteral("0722123456"));

    // The event of the text sent, one line, stamped with the date and time.
    const QRegularExpression event(QStringLiteral(
        "(^|\\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^\\n]*0722123456[^\\n]*\\n"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard().contains(event); }, 30000))
        << heard().toStdString();
    EXPECT_TRUE(terminateCleanly(program)) << heard().toStdString();
}

// Stopped while the network has yet to answer a text: the dialogue ends at
// once, as when the window closes, and the row keeps the mark that says its
// text may have gone out. The next start sends that one text once more,
// noted, and nothing else again.
TEST_F(Headless, SigtermWhileATextAwaitsItsAnswerKeepsItsMarkAndTheNextStartSendsItOnce) {
    ModemSimulator modem;
    ASSERT_NO_FATAL_FAILURE(useModem(modem));
    ASSERT_NO_FATAL_FAILURE(start());
    ProgramDatabase db(home.path(), QStringLiteral("headless"));

    const QString before = QStringLiteral("Sent before the stop");
    submitText(port, QStringLiteral("0722000111"), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(db, before) == 2; }, 60000));

    // Far longer than the program waits before it lets the port go.
    modem.setSubmitAnswerDelayMs(120000);
    const QString caught = QStringLiteral("Caught by the stop");
    const QMetaObject::Connection stopper =
        QObject::connect(&modem, &ModemSimulator::messageSent, &program, [&](const SentMessage& m) {
            if (m.text == sign(caught)) program.terminate();
        });
    submitText(port, QStringLiteral("0722000222"), caught);
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << heard().toStdString();
    EXPECT_EQ(program.exitCode(), 0) << heard().toStdString();
    // Closing did not let the dialogue run on: nothing more was asked of the modem.
    EXPECT_EQ(modem.commands().filter(QStringLiteral("AT+CMGS")).size(), 2);
    const auto row = rowOf(db, caught);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->state, 1);
    EXPECT_EQ(inFlightMark(db, row->cnp), 1);

    // The modem again, without the answer it still held for the old line.
    QObject::disconnect(stopper);
    modem.vanish();
    modem.setSubmitAnswerDelayMs(0);
    ASSERT_TRUE(modem.start());
    QStringList sentAfterRestart;
    QObject::connect(&modem, &ModemSimulator::messageSent, &modem,
                     [&](const SentMessage& m) { sentAfterRestart << m.text; });
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return stateOf(db, caught) == 2; }, 60000));
    EXPECT_TRUE(rowOf(db, caught)->note.startsWith(QLatin1String("May have gone out twice")))
        << rowOf(db, caught)->note.toStdString();
    EXPECT_EQ(inFlightMark(db, row->cnp), -1);
    // A while for anything else the start might send.
    QTest::qWait(3000);
    EXPECT_EQ(sentAfterRestart, QStringList{sign(caught)});
    EXPECT_EQ(stateOf(db, before), 2);
    EXPECT_TRUE(terminateCleanly(program)) << heard().toStdString();
}

// Settings changed from the terminal while the gateway runs take effect on
// SIGHUP: the submission server moves to its new port. Started as the windowed
// program's "--headless", which must be the same program.
TEST_F(Headless, SighupAppliesASubmissionPortChangedWhileItRuns) {
    const QString failure =
        startHeadless(program, home.path(), &said, QStringLiteral(VELMORA_BINARY), {"--headless"});
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    ProgramDatabase db(home.path(), QStringLiteral("headless"));
    const QString first = QStringLiteral("On the first port");
    submitText(port, QStringLiteral("0722000111"), first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowOf(db, first).has_value(); }, 30000));

    quint16 moved = freePort();
    while (moved == port) moved = freePort();
    ASSERT_NO_FATAL_FAILURE(set({QStringLiteral("MessageSocket1=") + QString::number(moved)}));
    ASSERT_EQ(::kill(pid_t(program.processId()), SIGHUP), 0);

    const QString second = QStringLiteral("On the new port");
    // What the program said tells a port taken meanwhile by another process
    // from a reload that did not happen.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return offer(moved, QStringLiteral("0722000222"), second); }, 30000))
        << heard().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOf(db, second).has_value(); }, 30000));
    // The port given up is let go, not served beside the new one.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listening(port); }, 30000));
    EXPECT_EQ(program.state(), QProcess::Running) << heard().toStdString();
    EXPECT_TRUE(terminateCleanly(program)) << heard().toStdString();
}

// A second engine on the same folder would send the same queue twice: while
// one runs, the headless and the windowed program both refuse to start; the
// lock dies with its process, even one killed outright.
TEST_F(Headless, OneEnginePerFolderUntilItsProcessIsKilled) {
    ASSERT_NO_FATAL_FAILURE(start());
    struct Second {
        const char* what;
        QString binary;
        QProcessEnvironment env;
    };
    const QList<Second> seconds{
        {"headless", QStringLiteral(VELMORA_HEADLESS_BINARY), headlessEnvironment(home.path())},
        {"window", QStringLiteral(VELMORA_BINARY), programEnvironment(home.path())},
    };
    for (const Second& s : seconds) {
        const Ended e = runToTheEnd(s.binary, s.env);
        EXPECT_TRUE(e.finished) << s.what << " stayed";
        EXPECT_EQ(e.exitCode, 2) << s.what << ": " << e.said.toStdString();
        EXPECT_TRUE(e.said.contains(QLatin1String("already running")))
            << s.what << ": " << e.said.toStdString();
    }
    // The first one never noticed.
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_TRUE(listening(port));

    program.kill();
    ASSERT_TRUE(program.waitForFinished(10000));
    // The window takes the folder now, and keeps the headless one away in turn.
    QProcess window;
    const QString failure = startProgram(window, home.path());
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    const Ended refused =
        runToTheEnd(QStringLiteral(VELMORA_HEADLESS_BINARY), headlessEnvironment(home.path()));
    EXPECT_EQ(refused.exitCode, 2) << refused.said.toStdString();
    EXPECT_TRUE(refused.said.contains(QLatin1String("already running")))
        << refused.said.toStdString();
    window.kill();
    ASSERT_TRUE(window.waitForFinished(10000));

    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_TRUE(QTest::qWaitFor([&] { return listening(port); }, 30000));
}

}  // namespace
