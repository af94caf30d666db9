// What mirroring the queue to remote clients costs the window thread.
// 20 clients log in as a remote user over loopback and read everything on a
// thread of their own; then N rows (1 000 by default) are written:
//  1. one commit per row, as the engines write them, with no client and with
//     the 20 clients: the time per row, and what the broadcast adds;
//  2. one row per turn of the event loop, with the clients: the longest time
//     the loop was kept from running (the target is under 50 ms);
//  3. N rows in one transaction, whose lines all go out at its commit: the
//     longest stall again, the worst case of a bulk write;
//  4. 4 threads guessing passwords as fast as the server lets them (five
//     tries a connection, then a new one) for 5 s: the longest stall while
//     the Argon2id checks run, and how many ran; then the same with
//     refusals that cost nothing, for comparison.
// Usage: remote_broadcast_bench [rows]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "BenchStore.h"
#include "GapMeter.h"
#include "remote/ClientiSMS.h"
#include "remote/RemoteLine.h"
#include "remote/RemoteLogin.h"
#include "users/UserStore.h"

namespace {

constexpr int kClients = 20;

// The database, the users and the server, with the server as the store's broadcaster.
struct Rig : BenchDatabase {
    RowKey keys;
    ClientiSMS clients;
    MessageStore store{db.db(), keys, clients};
    UserStore users{db.connectionName(), keys};

    Rig() {
        keys.seedFromEntropy();
        UserRow u;
        u.login = QStringLiteral("viewer");
        u.type = QStringLiteral("User");
        u.remote = true;
        if (!users.addUser(u, QStringLiteral("long enough secret"))) qFatal("no user");
        clients.checkLogin = remoteLogin(users);
        clients.configure(true, QStringLiteral("0"));
        if (!clients.listening()) qFatal("cannot listen");
    }
    void write(int rows, int& serial) {
        for (int i = 0; i < rows; ++i) writeOne(serial);
    }
    void writeOne(int& serial) {
        MessageRow r = store.append();
        r.c1 = QStringLiteral("2026-12-18");
        r.c2 = QStringLiteral("10:00:00");
        r.c3 = QStringLiteral("0722123456");
        r.c7n = 1;
        r.c8 = QStringLiteral("Dispatch %1: unit 12 to the north gate, call back when there")
                   .arg(++serial);
        store.post(r);
    }
};

// Connects and logs in, with plain blocking sockets, then reads everything
// on its own thread, counting line ends.
struct Readers {
    std::vector<int> fds;
    std::atomic<long> lines{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void connectAll(quint16 port) {
        const QByteArray login =
            remote_line::build(remote_line::kPrompt,
                               {QStringLiteral("viewer"), QStringLiteral("long enough secret")})
                .toUtf8() +
            "\r\n";
        for (int i = 0; i < kClients; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) qFatal("connect");
            ::send(fd, login.constData(), size_t(login.size()), MSG_NOSIGNAL);
            fds.push_back(fd);
        }
        thread = std::thread([this] {
            std::vector<pollfd> p;
            for (int fd : fds) p.push_back({fd, POLLIN, 0});
            char buffer[65536];
            while (!stop) {
                if (::poll(p.data(), p.size(), 50) <= 0) continue;
                for (pollfd& e : p)
                    if (e.revents & POLLIN) {
                        const ssize_t n = ::recv(e.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                        for (ssize_t i = 0; i < n; ++i)
                            if (buffer[i] == '\n') ++lines;
                    }
            }
        });
    }
    ~Readers() {
        stop = true;
        if (thread.joinable()) thread.join();
        for (int fd : fds) ::close(fd);
    }
};

// Connects, sends five wrong passwords, waits to be closed, and again.
void guess(quint16 port, std::atomic<bool>& stop, std::atomic<long>& closed) {
    QByteArray tries;
    for (int i = 0; i < 5; ++i)
        tries += remote_line::build(remote_line::kPrompt,
                                    {QStringLiteral("viewer"), QStringLiteral("guess %1").arg(i)})
                     .toUtf8() +
                 "\r\n";
    while (!stop) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            ::send(fd, tries.constData(), size_t(tries.size()), MSG_NOSIGNAL);
            char sink[4096];
            pollfd p{fd, POLLIN, 0};
            while (!stop && ::poll(&p, 1, 50) >= 0)
                if ((p.revents & POLLIN) && ::recv(fd, sink, sizeof sink, 0) <= 0) {
                    ++closed;
                    break;
                }
        }
        ::close(fd);
    }
}

void waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    Rig rig;
    int serial = 0;

    // One row per turn of the event loop: the longest the loop waited.
    const auto rowPerTurn = [&] {
        GapMeter gaps;
        int written = 0;
        QTimer writer;
        QObject::connect(&writer, &QTimer::timeout, [&] {
            if (written++ < rows) rig.writeOne(serial);
        });
        writer.start(0);
        waitFor([&] { return written >= rows; }, 120000);
        return gaps.longestMs();
    };
    const double aloneStall = rowPerTurn();

    QElapsedTimer t;
    t.start();
    rig.write(rows, serial);
    const double alone = double(t.nsecsElapsed()) / 1e6 / rows;

    Readers readers;
    readers.connectAll(rig.clients.port());
    waitFor([&] { return rig.clients.authenticatedCount() == kClients; }, 60000);
    if (rig.clients.authenticatedCount() != kClients) qFatal("the clients did not log in");
    const long before = readers.lines;

    t.restart();
    rig.write(rows, serial);
    // The lines go out at the end of the loop's turn: that is part of the cost.
    QCoreApplication::processEvents();
    const double mirrored = double(t.nsecsElapsed()) / 1e6 / rows;
    waitFor([&] { return readers.lines - before >= long(rows) * kClients; }, 30000);

    const double turnStall = rowPerTurn();
    double bulkStall = 0, commitMs = 0;
    {
        GapMeter gaps;
        const int target = serial + rows;
        QTimer::singleShot(20, [&] {
            rig.store.db().transaction();
            rig.write(rows, serial);
            QElapsedTimer c;
            c.start();
            rig.store.db().commit();
            commitMs = double(c.nsecsElapsed()) / 1e6;
        });
        waitFor([&] { return serial >= target; }, 120000);
        waitFor([] { return false; }, 100);
        bulkStall = gaps.longestMs();
    }
    const long expected = long(3) * rows * kClients;
    waitFor([&] { return readers.lines - before >= expected; }, 30000);

    // The same guessing with the real checks, and with refusals that cost
    // nothing: what is left in the second is the sockets' own share.
    struct Guessing {
        double stall;
        int checks;
        long closed;
    };
    const auto guessing = [&]() -> Guessing {
        std::atomic<long> closed{0};
        const int checksBefore = rig.users.gate().slowChecks();
        std::atomic<bool> stop{false};
        std::vector<std::thread> guessers;
        GapMeter gaps;
        for (int i = 0; i < 4; ++i)
            guessers.emplace_back(guess, rig.clients.port(), std::ref(stop), std::ref(closed));
        waitFor([] { return false; }, 5000);
        const double stall = gaps.longestMs();
        stop = true;
        for (std::thread& g : guessers) g.join();
        return {stall, rig.users.gate().slowChecks() - checksBefore, long(closed)};
    };
    const Guessing checked = guessing();
    rig.clients.checkLogin = [](const QString&, const QString&) {
        return std::optional(ClientiSMS::LoginAnswer{});
    };
    const Guessing free = guessing();

    std::printf("rows written per phase: %d, authenticated clients: %d\n", rows, kClients);
    std::printf("per row, one commit each, no client:      %.3f ms\n", alone);
    std::printf("per row, one commit each, 20 clients:     %.3f ms (broadcast adds %.3f ms)\n",
                mirrored, mirrored - alone);
    std::printf(
        "longest stall, one row per loop turn:     %.1f ms with 20 clients (target under "
        "50 ms), %.1f ms with none\n",
        turnStall, aloneStall);
    std::printf(
        "longest stall, %d rows in one commit:   %.1f ms, of which the commit and its\n"
        "  %d lines to every client: %.1f ms\n",
        rows, bulkStall, rows, commitMs);
    std::printf("lines received by the clients: %ld of %ld, dropped: %lld\n",
                readers.lines - before, expected,
                static_cast<long long>(rig.clients.droppedLines()));
    for (const auto& [name, g] :
         {std::pair{"Argon2id checks", checked}, {"instant refusals", free}})
        std::printf(
            "longest stall, 4 threads guessing for 5 s, %s: %.1f ms (%d full checks, "
            "%ld connections closed after five failures)\n",
            name, g.stall, g.checks, g.closed);
    return 0;
}
