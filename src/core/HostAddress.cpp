/*
 * Turns a host and port into an IPv4 address record and tests whether a server could bind to a
 * host. Failures come back as Winsock-style numbers, 0 meaning success. The bind test reuses
 * resolve(), so both accept the same hosts.
 */
#include "core/HostAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/SocketErrors.h"

namespace host_address {

int resolve(const QString& host, const QString& port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    const QByteArray service = port.toLatin1();
    if (const servent* s = ::getservbyname(service.constData(), "tcp")) {
        out.sin_port = htons(quint16(ntohs(quint16(s->s_port))));
    } else {
        bool ok = false;
        const uint n = port.toUInt(&ok);
        // "abc", an empty port and 65536 all end here; 0 passes.
        if (!ok || n > 65535) return 10022;
        out.sin_port = htons(quint16(n));
    }
    if (host.isEmpty()) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return 0;
    }
    const QByteArray name = host.toLatin1();
    if (::inet_pton(AF_INET, name.constData(), &out.sin_addr) == 1) return 0;
    // The unit speaks IPv4 only: an IPv6 address is no host name to look up.
    in6_addr v6{};
    if (::inet_pton(AF_INET6, name.constData(), &v6) == 1) return 10047;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Name resolution is the one blocking call of the unit.
    if (const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &found); rc != 0 || !found)
        return socket_errors::fromResolver(rc);
    // The hints ask for AF_INET only, which makes the cast valid; the first address found wins.
    out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return 0;
}

int listenProblem(const QString& host) {
    sockaddr_in where{};
    // Port 0 lets the system pick a free one, so a busy port cannot be mistaken for a bad address.
    if (const int code = resolve(host.trimmed(), QStringLiteral("0"), where); code != 0)
        return code;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;  // nothing to tell about the address
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    // Saved before close() can overwrite it.
    const int err = errno;
    ::close(fd);
    // Other bind failures say nothing about the address and count as 0.
    return bound || err != EADDRNOTAVAIL ? 0 : socket_errors::fromErrno(err);
}

}  // namespace host_address
