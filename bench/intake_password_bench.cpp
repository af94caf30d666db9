// Password checks of submitters against the window's event loop: the whole
// program, driven from outside. Twenty senders, each a user of its own, send
// one submission with their password and one with a wrong one, all at once
// over TCP; every one needs a full Argon2id check. The program's loop report
// gives the longest time its event loop was kept from running meanwhile.
// Usage: intake_password_bench [program]   (the built program unless given)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

#include "ProgramRig.h"

using namespace program_rig;

namespace {

// Sets the number of users, sockets and connections allowed per address, as well as the expected
// result: 20 queued and 20 refused, 40 rows in all.
constexpr int kSenders = 20;

// Runs the program once to its end with the given arguments, feeding it the input on standard
// input. Only a normal exit with status 0 within 60 seconds counts as success; otherwise its
// standard error is printed and the caller gives up.
bool terminalCommand(const QString& program, const QString& home, const QStringList& args,
                     const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(programEnvironment(home));
    p.start(program, args);
    p.write(input);
    // Signals end of input, so a program reading to the end does not wait for more.
    p.closeWriteChannel();
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(args.join(u' ')),
                 p.readAllStandardError().trimmed().constData());
    return false;
}

// Counts the rows of Messages that match the given SQL clause, over a read-only connection opened
// afresh for each call. Returns -1 when the database cannot be opened or queried.
int rows(const QString& home, const char* where) {
    const QString name = QStringLiteral("bench");
    int n = -1;
    {
        // The inner scope destroys the query and the database handle before removeDatabase, which
        // Qt requires to be called with no open use of the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(home + QStringLiteral("/Data/MainDatabase.dbe"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(db);
        if (db.open() &&
            q.exec(QStringLiteral("SELECT count(*) FROM Messages ") + QLatin1String(where)) &&
            q.next())
            n = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(name);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString program =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VELMORA_BINARY);
    QTemporaryDir home;
    const quint16 port = freePort();
    // For i = 3 the input lines are sender3, Sender 3, and pw3 twice.
    for (int i = 0; i < kSenders; ++i)
        if (!terminalCommand(program, home.path(), {QStringLiteral("--add-user")},
                             QStringLiteral("sender%1\nSender %1\npw%1\npw%1\n").arg(i).toUtf8()))
            return 1;
    if (!terminalCommand(program, home.path(),
                         {QStringLiteral("--set"), QStringLiteral("MessageSocket=on"),
                          QStringLiteral("--set"), QStringLiteral("MessageSocket1=%1").arg(port),
                          QStringLiteral("--set"), QStringLiteral("Listen address=127.0.0.1"),
                          // Every sender connects from this machine's address.
                          QStringLiteral("--set"),
                          QStringLiteral("Max connections per address=%1").arg(kSenders)}))
        return 1;

    QProcess p;
    QProcessEnvironment env = programEnvironment(home.path());
    env.insert(QStringLiteral("VELMORA_REPORT_STARTUP"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMORA_REPORT_LOOP"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, QStringList{});
    QByteArray said;
    QElapsedTimer t;
    t.start();
    // Output is gathered across reads, since the awaited words may arrive split between two of
    // them.
    while (!said.contains("started after") && p.state() != QProcess::NotRunning &&
           t.elapsed() < 60000) {
        p.waitForReadyRead(100);
        said += p.readAllStandardError();
    }
    if (!said.contains("started after")) {
        std::fprintf(stderr, "the program did not start: %s\n", said.constData());
        return 1;
    }
    pause(2000);  // start-up's own work is done

    std::vector<std::unique_ptr<QTcpSocket>> senders;
    for (int i = 0; i < kSenders; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QHostAddress::LocalHost, port);
        senders.push_back(std::move(s));
    }
    // All connections are made before the clock restarts, so connecting is not part of the
    // measured time.
    for (auto& s : senders) s->waitForConnected(5000);
    t.restart();
    // Sender 3 writes a block for 0722000103 with the password pw3, then a one-line submission for
    // the same number with guess3. Each sender thus accounts for two rows.
    for (int i = 0; i < kSenders; ++i)
        senders[size_t(i)]->write(QStringLiteral("<SMSBEGIN:07220001%1\r\nUSER:sender%2\r\n"
                                                 "PASSWORD:pw%2\r\nMESSAGE:dispatch %2SMSEND>\r\n"
                                                 "07220001%1,sender%2,guess%2,not me\r\n")
                                      .arg(i, 2, 10, QLatin1Char('0'))
                                      .arg(i)
                                      .toUtf8());
    // write() only fills the socket's own buffer; flushing hands over the data without waiting for
    // the event loop.
    for (auto& s : senders) s->flush();
    int queued = 0, refused = 0;
    // Polls until both counts together reach 40, the program ends or three minutes pass. A failed
    // count gives -1, which cannot complete the sum, so the next poll tries again. The total time
    // is only as fine as the 200 ms pause.
    while (t.elapsed() < 180000 && p.state() == QProcess::Running) {
        pause(200);
        queued = rows(home.path(), "WHERE C7n = 1");
        refused = rows(home.path(), "WHERE C7n = 3");
        if (queued + refused >= 2 * kSenders) break;
    }
    const double allMs = double(t.elapsed());
    for (auto& s : senders) s->disconnectFromHost();
    p.terminate();
    p.waitForFinished(30000);
    // Read after the program has ended, so that anything it wrote up to its exit is searched for
    // the stall figure too.
    said += p.readAllStandardError();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("longest event-loop stall ([0-9.]+) ms"))
            .match(QString::fromLocal8Bit(said));
    std::printf("%d senders, a right and a wrong password each: %d queued, %d refused in %.1f s\n",
                kSenders, queued, refused, allMs / 1000);
    std::printf("longest event-loop stall: %s ms\n",
                m.hasMatch() ? qPrintable(m.captured(1)) : "(no report)");
    // Success needs the stall report and exactly 20 rows of each kind; the length of the stall
    // does not affect the status.
    return m.hasMatch() && queued == kSenders && refused == kSenders ? 0 : 1;
}
