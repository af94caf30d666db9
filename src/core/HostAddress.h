#pragma once

#include <QString>

struct sockaddr_in;

// Where the program's IPv4 sockets go: a host and port as an address record,
// and whether a server could listen on a host at all. Both the socket unit
// and the settings check ask, the one to open, the other before an address is
// stored.
namespace host_address {

// The address record of a host and port, or the socket error number that says
// why there is none. The port may be a service name; an empty host stands for
// every interface.
int resolve(const QString& host, const QString& port, sockaddr_in& out);

// Why a server could never listen on host: 10047 for an IPv6 address, a
// resolver error for a name with no IPv4 address, 10049 for an address of no
// interface of this machine; 0 when it could.
int listenProblem(const QString& host);

}  // namespace host_address
