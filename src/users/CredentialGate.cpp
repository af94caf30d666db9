#include "users/CredentialGate.h"

#include <sodium.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

// How much a background check gives way to the rest of the program.
constexpr int kWorkerNice = 10;

qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

CredentialGate::CredentialGate(Limits limits, MonotonicMs now)
    : limits_(limits), now_(now ? std::move(now) : MonotonicMs(steadyMs)) {
    // Without a working libsodium nothing verifies anyway; the key stays empty.
    if (sodium_init() >= 0) {
        secret_.resize(crypto_generichash_KEYBYTES);
        randombytes_buf(secret_.data(), static_cast<size_t>(secret_.size()));
    }
    tokens_ = limits_.burst;
    refilledAt_ = now_();
    // No more checks at once than the budget lets start together: each takes
    // a large block of memory.
    workers_.setMaxThreadCount(std::max(1, limits_.burst));
}

CredentialGate::~CredentialGate() {
    workers_.waitForDone();
}

QByteArray CredentialGate::keyOf(const QString& storedHash, const QString& password) const {
    // The stored hash's length comes first so that no two pairs run together.
    QByteArray input = QByteArray::number(storedHash.size()) + ':' + storedHash.toUtf8();
    input += password.toUtf8();
    QByteArray out(crypto_generichash_BYTES, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                       reinterpret_cast<const unsigned char*>(input.constData()),
                       static_cast<unsigned long long>(input.size()),
                       reinterpret_cast<const unsigned char*>(secret_.constData()),
                       static_cast<size_t>(secret_.size()));
    sodium_memzero(input.data(), static_cast<size_t>(input.size()));
    return out;
}

bool CredentialGate::takeToken(qint64 now) {
    const double earned = static_cast<double>(now - refilledAt_) * limits_.checksPerSecond / 1000;
    tokens_ = std::min<double>(limits_.burst, tokens_ + std::max(0.0, earned));
    refilledAt_ = now;
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

CredentialGate::Verdict CredentialGate::check(const QString& storedHash, const QString& password,
                                              bool budgeted, const std::function<bool()>& verify) {
    if (secret_.isEmpty()) return Verdict::NoMatch;
    const qint64 now = now_();
    const QByteArray key = keyOf(storedHash, password);
    if (matches_.holds(key, now)) return Verdict::Match;
    if (failures_.holds(key, now)) return Verdict::NoMatch;
    // A person at the keyboard is never turned away, but uses up budget
    // like anyone else.
    if (!takeToken(now) && budgeted) {
        ++refused_;
        return Verdict::OverBudget;
    }
    ++slowChecks_;
    const bool ok = verify();
    remember(key, ok);
    return ok ? Verdict::Match : Verdict::NoMatch;
}

CredentialGate::Verdict CredentialGate::checkInBackground(const QString& storedHash,
                                                          const QString& password,
                                                          std::function<bool()> verify) {
    if (secret_.isEmpty()) return Verdict::NoMatch;
    const qint64 now = now_();
    const QByteArray key = keyOf(storedHash, password);
    if (matches_.holds(key, now)) return Verdict::Match;
    if (failures_.holds(key, now)) return Verdict::NoMatch;
    // The same pair asked again while its check runs costs nothing more.
    if (running_.contains(key)) return Verdict::Running;
    if (!takeTurn(key, now)) {
        ++refused_;
        return Verdict::OverBudget;
    }
    ++slowChecks_;
    running_.insert(key);
    QObject* home = &home_;
    workers_.start([this, home, key, verify = std::move(verify)] {
        // The check is worth less than the window: on a busy machine it gives way.
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kWorkerNice);
        const bool ok = verify();
        // Queued to the gate's thread; dropped with home_ if the gate is gone by then.
        QMetaObject::invokeMethod(
            home,
            [this, key, ok] {
                running_.remove(key);
                remember(key, ok);
                answered();
            },
            Qt::QueuedConnection);
    });
    return Verdict::Running;
}

// True when the pair may start its check now: it is first in line (or the
// line was empty), a worker is free and the budget allows. Otherwise it keeps
// its place, or joins the end of the line.
bool CredentialGate::takeTurn(const QByteArray& key, qint64 now) {
    auto asked = lastAsked_.find(key);
    if (asked != lastAsked_.end()) {
        asked.value() = now;
    } else if (std::ssize(line_) < std::max(1, limits_.maxRemembered)) {
        line_.push_back(key);
        lastAsked_.insert(key, now);
    } else {
        return false;
    }
    // Those ahead that stopped asking (a closed connection) give up their place.
    while (!line_.empty() && line_.front() != key &&
           now - lastAsked_.value(line_.front()) > limits_.waiterPatienceMs) {
        lastAsked_.remove(line_.front());
        line_.pop_front();
    }
    // A full check is not queued behind others on the workers: the line
    // here is the only queue, so that its order holds.
    if (line_.front() != key || running() >= workers_.maxThreadCount() || !takeToken(now))
        return false;
    line_.pop_front();
    lastAsked_.remove(key);
    return true;
}

// The check itself takes a while; its answer is remembered from when it ended.
void CredentialGate::remember(const QByteArray& key, bool ok) {
    const qint64 done = now_();
    // Answered from memory from now on; its place in line, if any, is given up.
    lastAsked_.remove(key);
    if (ok)
        matches_.add(key, done + limits_.matchLifetimeMs, limits_.maxRemembered);
    else
        failures_.add(key, done + limits_.failureLifetimeMs, limits_.maxRemembered);
}

bool CredentialGate::Memory::holds(const QByteArray& key, qint64 now) {
    const auto it = expiry.constFind(key);
    if (it == expiry.constEnd()) return false;
    if (it.value() > now) return true;
    expiry.erase(it);
    return false;
}

void CredentialGate::Memory::add(const QByteArray& key, qint64 until, int cap) {
    // Lifetimes are fixed per kind, so the oldest entry is the first to expire;
    // an entry renewed since it was queued leaves a stale one behind, skipped here.
    while (!order.empty() && static_cast<int>(order.size()) >= std::max(1, cap)) {
        const auto& [oldKey, oldUntil] = order.front();
        const auto it = expiry.constFind(oldKey);
        if (it != expiry.constEnd() && it.value() == oldUntil) expiry.erase(it);
        order.pop_front();
    }
    expiry.insert(key, until);
    order.emplace_back(key, until);
}
