#pragma once

#include <QString>

// The socket unit's error numbers (the 100xx / 110xx family its users know)
// and their texts, mapped from the system's errno values.
namespace socket_errors {

int fromErrno(int err);
// Resolver failures (getaddrinfo) map to the 110xx numbers.
int fromResolver(int gaiError);
QString text(int code);

}  // namespace socket_errors
