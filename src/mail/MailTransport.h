#pragma once

#include <curl/curl.h>

#include <QByteArray>

// What every mail connection of the program keeps, outgoing and incoming
// alike: the server's certificate and name checked (the extra authority file,
// when given, trusted beside the system's), and a server that stops answering
// given up after the read time-out instead of holding its worker for ever.
namespace mail_transport {

void checkServerAndTimeOut(CURL* curl, const QByteArray& extraCaFile, int readTimeoutMs);

}  // namespace mail_transport
