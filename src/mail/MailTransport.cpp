/*
 * Sets the certificate checks and time limits on a curl handle before its transfer.
 */
#include "mail/MailTransport.h"

#include <curl/curl.h>

#include <algorithm>

namespace mail_transport {

void checkServerAndTimeOut(CURL* curl, const QByteArray& extraCaFile, int readTimeoutMs) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!extraCaFile.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, extraCaFile.constData());
    // Worker threads: a time-out must not be a signal.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(readTimeoutMs));
    // Less than one byte a second for this long ends the transfer. 5000 ms gives 5 seconds; 400 ms
    // would divide to 0, which switches the check off, so 1 is the least.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, long(readTimeoutMs / 1000)));
}

}  // namespace mail_transport
