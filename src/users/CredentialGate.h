#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>

// How many full password checks may run, and how long answers are remembered.
struct CredentialLimits {
    double checksPerSecond = 2;  // refill rate of the bucket
    int burst = 2;               // bucket size
    qint64 matchLifetimeMs = 60 * 60 * 1000;
    qint64 failureLifetimeMs = 60 * 1000;
    int maxRemembered = 4096;  // per kind (matches, failures), and waiters in line
    // A waiter that has not asked again for this long has gone away and loses its turn.
    qint64 waiterPatienceMs = 2000;
};

// Keeps password checks cheap and their cost bounded. A full Argon2id check
// takes a large fraction of a second of the window thread, and any submitter
// on the network can ask for one, so:
//  - a name+password pair that verified against a stored hash is remembered,
//    and so is one that failed (for a short while); both are kept only as a
//    hash keyed with a random key made at start-up, never the password;
//  - the stored hash is part of what is hashed, so a changed password, a user
//    deleted or made again, from this process or another, is never answered
//    from memory;
//  - full checks are paid from a token bucket; a check over the budget is
//    refused, which the callers treat as a wrong password;
//  - a caller that must not wait (the window thread, for a submitter) has
//    the full check run on a worker thread and asks again once it has ended;
//    such callers take turns: the pair that has waited longest is checked
//    next, so a flood of guesses delays an honest sender by one check per
//    waiter ahead of it instead of keeping it out for good.
class CredentialGate {
public:
    using Limits = CredentialLimits;
    // Milliseconds of a clock that never goes back.
    using MonotonicMs = std::function<qint64()>;

    enum class Verdict { Match, NoMatch, OverBudget, Running };

    explicit CredentialGate(Limits limits = {}, MonotonicMs now = {});
    // Waits for the checks still running on the workers; their answers are dropped.
    ~CredentialGate();
    CredentialGate(const CredentialGate&) = delete;
    CredentialGate& operator=(const CredentialGate&) = delete;

    // Whether the password verifies against the stored hash, from memory when
    // the same pair was seen recently. `verify` is the full check; with
    // `budgeted` off (a person typing at the keyboard) it is not limited.
    Verdict check(const QString& storedHash, const QString& password, bool budgeted,
                  const std::function<bool()>& verify);
    // The same for a caller that must not wait, always within the budget: a
    // full check runs `verify` on a worker thread (so it must not touch
    // anything of this thread) and answers Running until it has ended; its
    // answer is then remembered like any other, and `answered` is called on
    // the thread that owns the gate.
    Verdict checkInBackground(const QString& storedHash, const QString& password,
                              std::function<bool()> verify);
    std::function<void()> answered = [] {};
    // Full checks running on the workers now.
    int running() const { return int(running_.size()); }

    // Full checks run so far, and checks refused for want of budget.
    int slowChecks() const { return slowChecks_; }
    int refused() const { return refused_; }

private:
    struct Memory {
        QHash<QByteArray, qint64> expiry;
        std::deque<std::pair<QByteArray, qint64>> order;  // oldest first
        bool holds(const QByteArray& key, qint64 now);
        void add(const QByteArray& key, qint64 until, int cap);
    };

    QByteArray keyOf(const QString& storedHash, const QString& password) const;
    bool takeToken(qint64 now);
    bool takeTurn(const QByteArray& key, qint64 now);
    void remember(const QByteArray& key, bool ok);

    Limits limits_;
    MonotonicMs now_;
    QByteArray secret_;
    Memory matches_;
    Memory failures_;
    double tokens_;
    qint64 refilledAt_;
    int slowChecks_ = 0;
    int refused_ = 0;
    QSet<QByteArray> running_;
    // Pairs waiting for a background check, in the order they first asked,
    // with when each asked last.
    std::deque<QByteArray> line_;
    QHash<QByteArray, qint64> lastAsked_;
    // Answers from the workers are delivered through this object's thread.
    QObject home_;
    QThreadPool workers_;
};
