/*
 * Drives one POP3 or IMAP session over a single curl handle, which is made at the first request
 * and thrown away after a failed one. open lists the mails, and the entries it returns are what
 * fetch and remove work on. All requests pass through perform, which sets the options, collects
 * the answer and notes the reason when it fails. A success does not reset that reason, so failure
 * and error mean something only right after a call returned false.
 */
#include "mail/MailboxClient.h"

#include <curl/curl.h>

#include <QRegularExpression>
#include <mutex>

#include "mail/MailTransport.h"

namespace {

void initCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The target of one request's answer; a null out means the answer is not wanted, and limit counts
// bytes.
struct Sink {
    QByteArray* out = nullptr;
    qint64 limit = 0;
    bool tooLarge = false;
};

// curl takes a returned count other than the one it offered as a write error and aborts, so
// dropped data is reported as taken too.
size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t n = size * count;
    if (sink->out == nullptr) return n;
    // Past the limit the rest is read to keep the session in step, and dropped.
    if (sink->tooLarge || sink->out->size() + qint64(n) > sink->limit) {
        // Stays set for the rest of the request. With a limit of 100 and 90 bytes held, a block of
        // 20 sets it; a following block of 5 would fit but would leave a gap, so it is dropped as
        // well.
        sink->tooLarge = true;
        return n;
    }
    sink->out->append(data, qsizetype(n));
    return n;
}

// A result other than 0 makes curl abort the transfer.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(user);
    return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

// Failures that happen before the mailbox could be read: the server was not
// reached, its certificate was not trusted or the login was refused.
bool connectFailure(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_LOGIN_DENIED:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_USE_SSL_FAILED:
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_AUTH_ERROR:
            return true;
        // Time-outs and cancelled transfers land here and count as Transfer, unless they hit the
        // first request of open, where loginFailed makes them Connect.
        default:
            return false;
    }
}

}  // namespace

MailboxClient::MailboxClient(IncomingAccount account) : account_(std::move(account)) {}

MailboxClient::~MailboxClient() {
    close();
}

void MailboxClient::close() {
    if (curl_ != nullptr) curl_easy_cleanup(curl_);
    // Nulled so that a second close does nothing and the next perform makes a new handle.
    curl_ = nullptr;
}

QByteArray MailboxClient::url(const QString& path) const {
    const QString scheme = account_.imap
                               ? (account_.tls ? QStringLiteral("imaps") : QStringLiteral("imap"))
                               : (account_.tls ? QStringLiteral("pop3s") : QStringLiteral("pop3"));
    return QStringLiteral("%1://%2:%3/%4").arg(scheme, account_.host, account_.port, path).toUtf8();
}

bool MailboxClient::perform(const QByteArray& url, const char* custom, bool noBody,
                            QByteArray* out) {
    if (curl_ == nullptr) {
        initCurl();
        curl_ = curl_easy_init();
        if (curl_ == nullptr) {
            failure_ = Failure::Connect;
            error_ = QStringLiteral("cannot start a mail transfer");
            return false;
        }
    }
    const QByteArray user = account_.user.toUtf8(), password = account_.password.toUtf8();
    const QByteArray caFile = account_.extraCaFile.toUtf8();
    Sink sink{out, account_.maxMailBytes, false};
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl_, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl_, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl_, CURLOPT_PASSWORD, password.constData());
    // Options stay on the handle from one request to the next, so these are set every time: the
    // null that fetch passes takes away the command left by the listing.
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, custom);
    curl_easy_setopt(curl_, CURLOPT_NOBODY, noBody ? 1L : 0L);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &sink);
    mail_transport::checkServerAndTimeOut(curl_, caFile, account_.readTimeoutMs);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, cancelled_.get());
    // Without a cancel flag the progress callback is switched off altogether.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, cancelled_ ? 0L : 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errbuf);
    const CURLcode rc = curl_easy_perform(curl_);
    // The buffer ends with this call while the handle lives on, so curl must not keep its address.
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
    // The transfer itself succeeded, so the handle is kept and the next mail can use the same
    // session; only the part collected so far is discarded.
    if (rc == CURLE_OK && sink.tooLarge) {
        out->clear();
        failure_ = Failure::TooLarge;
        error_ = QStringLiteral("mail larger than %1 bytes").arg(account_.maxMailBytes);
        return false;
    }
    if (rc == CURLE_OK) return true;
    failure_ = connectFailure(rc) ? Failure::Connect : Failure::Transfer;
    error_ = QStringLiteral("%1 (%2)").arg(QString::fromUtf8(curl_easy_strerror(rc)),
                                           QString::fromUtf8(errbuf));
    // A broken session is not reused: the next call starts a new one.
    close();
    return false;
}

// The first request carries the connection, the TLS handshake and the login:
// a server that stops answering in the middle of them, too, was not reached.
bool MailboxClient::loginFailed() {
    failure_ = Failure::Connect;
    return false;
}

bool MailboxClient::open(QList<Entry>& mails) {
    mails.clear();
    // Host and port go into the request's address: nothing in them may turn
    // it into another address, mailbox or login.
    static const QRegularExpression host(
        QStringLiteral("^[A-Za-z0-9.\\-]+$|^\\[[0-9A-Fa-f:.]+\\]$"));
    static const QRegularExpression port(QStringLiteral("^[0-9]{1,5}$"));
    if (!host.match(account_.host).hasMatch() || !port.match(account_.port).hasMatch()) {
        error_ = QStringLiteral("the mail server's host or port is not valid");
        return loginFailed();
    }
    QByteArray answer;
    if (account_.imap) {
        if (!perform(url({}), "STATUS INBOX (UIDVALIDITY)", false, &answer)) return loginFailed();
        static const QRegularExpression validity(QStringLiteral("UIDVALIDITY (\\d+)"));
        // IMAP UIDs hold only as long as this number does, so it becomes part of the id: validity
        // 17 and UID 42 give "17/42". When the server numbers the mailbox anew, old ids no longer
        // match.
        const QString uidValidity = validity.match(QString::fromLatin1(answer)).captured(1);
        answer.clear();
        if (!perform(url(QStringLiteral("INBOX")), "UID SEARCH ALL", false, &answer)) {
            // Logged in already: what failed was reading the mailbox.
            if (failure_ == Failure::Connect) failure_ = Failure::Transfer;
            return false;
        }
        // "* SEARCH 4 9" gives the UIDs 4 and 9; a bare "* SEARCH" is an empty mailbox and gives
        // none.
        for (const QByteArray& line : answer.split('\n')) {
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.size() < 2 || words[0] != "*" || words[1] != "SEARCH") continue;
            for (qsizetype i = 2; i < words.size(); ++i) {
                bool ok = false;
                const qint64 uid = words[i].toLongLong(&ok);
                if (ok) mails << Entry{uidValidity + QLatin1Char('/') + QString::number(uid), uid};
            }
        }
        // The search answer has no promised order; UIDs rise as mails arrive, so sorting by them
        // puts the oldest first.
        std::sort(mails.begin(), mails.end(),
                  [](const Entry& a, const Entry& b) { return a.ref < b.ref; });
        return true;
    }
    if (!perform(url({}), "UIDL", false, &answer)) return loginFailed();
    for (const QByteArray& line : answer.split('\n')) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        // "3 abc" becomes number 3 with id "abc"; lines without exactly two words, such as the
        // blank one after the last line break, are passed over.
        if (words.size() != 2) continue;
        bool ok = false;
        const qint64 number = words[0].toLongLong(&ok);
        if (ok && number > 0) mails << Entry{QString::fromLatin1(words[1]), number};
    }
    return true;
}

// POP3 numbers belong to the session that listed them, so the entry must come from this client's
// latest open.
bool MailboxClient::fetch(const Entry& mail, QByteArray& raw) {
    raw.clear();
    const QString path =
        account_.imap ? QStringLiteral("INBOX;UID=%1").arg(mail.ref) : QString::number(mail.ref);
    return perform(url(path), nullptr, false, &raw);
}

bool MailboxClient::remove(const Entry& mail) {
    if (account_.imap) {
        // SILENT asks the server not to send the changed flags back, as the answer is not read
        // anyway.
        const QByteArray store =
            "UID STORE " + QByteArray::number(mail.ref) + " +FLAGS.SILENT (\\Deleted)";
        return perform(url(QStringLiteral("INBOX")), store.constData(), false, nullptr);
    }
    // The reply to DELE is a status line with no body, so curl is told not to wait for one.
    return perform(url(QString::number(mail.ref)), "DELE", true, nullptr);
}

bool MailboxClient::finish() {
    if (!account_.imap) return true;
    // EXPUNGE removes every mail in the inbox that carries the deleted flag, including those
    // another mail program marked.
    return perform(url(QStringLiteral("INBOX")), "EXPUNGE", false, nullptr);
}
