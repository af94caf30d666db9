#include "mail/SmtpConnection.h"

#include <curl/curl.h>

#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cstring>
#include <memory>
#include <mutex>

#include "mail/MailTransport.h"

namespace {

struct Upload {
    QByteArray data;
    qsizetype sent = 0;
};

size_t readBody(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const size_t n = std::min(size * count, size_t(up->data.size() - up->sent));
    std::memcpy(buffer, up->data.constData() + up->sent, n);
    up->sent += qsizetype(n);
    return n;
}

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Watches the server's replies for the one that accepts the login ("235"), so
// that a failure can be told apart: before it, connecting failed; after it,
// the mail did. Nothing the client sends is looked at (it holds the password).
int watchReplies(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type == CURLINFO_HEADER_IN && size >= 4 && std::memcmp(data, "235 ", 4) == 0)
        *static_cast<bool*>(user) = true;
    return 0;
}

// The blocking part: one easy handle for one mail.
SmtpConnection::Result transfer(const MailAccount& a, const QStringList& to, QByteArray mail) {
    CURL* curl = curl_easy_init();
    if (!curl) return {false, QStringLiteral("cannot start a mail transfer")};
    const QByteArray url =
        QStringLiteral("%1://%2:%3")
            .arg(a.tls ? QStringLiteral("smtps") : QStringLiteral("smtp"), a.host, a.port)
            .toUtf8();
    const QByteArray user = a.user.toUtf8(), password = a.password.toUtf8();
    const QByteArray from = QByteArray("<") + a.senderAddress().toUtf8() + '>';
    const QByteArray caFile = a.extraCaFile.toUtf8();
    curl_slist* rcpt = nullptr;
    for (const QString& r : to)
        rcpt = curl_slist_append(rcpt, (QByteArray("<") + r.toUtf8() + '>').constData());
    Upload up{std::move(mail), 0};
    char errbuf[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &up);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(up.data.size()));
    mail_transport::checkServerAndTimeOut(curl, caFile, a.readTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    bool loggedIn = false;
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, watchReplies);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &loggedIn);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);

    const CURLcode rc = curl_easy_perform(curl);
    SmtpConnection::Result result{rc == CURLE_OK, {}, rc == CURLE_OK || loggedIn};
    if (rc != CURLE_OK)
        result.error = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(curl_easy_strerror(rc)),
                                                     QString::fromUtf8(errbuf));
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace

SmtpConnection::~SmtpConnection() {
    abandon();
}

void SmtpConnection::sendInBackground(const QString& recipients, const QString& subject,
                                      const QString& body, std::function<void(Result)> done) {
    const auto now = [&](Result r) {
        // Answered from the event loop like a transfer, never from inside this call.
        QTimer::singleShot(0, [done = std::move(done), r] { done(r); });
    };
    if (worker_ != nullptr) return now({false, QStringLiteral("a transfer is under way")});
    if (!account_.isComplete())
        return now({false, QStringLiteral("the mail account is not set up")});
    const QStringList to = outgoing_mail::recipientAddresses(recipients);
    // Refused before any connection: a fault of this mail, not of the server.
    if (to.isEmpty()) return now({false, QStringLiteral("refused recipient list"), true});
    initCurl();
    QByteArray mail = outgoing_mail::build(account_, recipients, subject, body);

    auto result = std::make_shared<Result>();
    // The worker keeps its own copy: new options may be applied while it runs.
    worker_ = QThread::create([result, to, account = account_, mail = std::move(mail)]() mutable {
        *result = transfer(account, to, std::move(mail));
    });
    // Runs on this thread (the worker object lives here) once the transfer ends.
    QObject::connect(worker_, &QThread::finished, worker_, [this, result, done = std::move(done)] {
        worker_->deleteLater();
        worker_ = nullptr;
        done(*result);
    });
    worker_->start();
}

void SmtpConnection::abandon() {
    if (worker_ == nullptr) return;
    QObject::disconnect(worker_, &QThread::finished, nullptr, nullptr);
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
}

SmtpConnection::Result SmtpConnection::send(const QString& recipients, const QString& subject,
                                            const QString& body) {
    Result result;
    QEventLoop wait;
    sendInBackground(recipients, subject, body, [&](Result r) {
        result = std::move(r);
        wait.quit();
    });
    wait.exec();
    return result;
}
