#pragma once

#include <QString>
#include <optional>

#include "users/CredentialGate.h"

class RowKey;
class Translator;

// One row of "Users".
struct UserRow {
    QString login;         // C0
    QString passwordHash;  // C1: a salted Argon2id hash (or, from an older database, clear text)
    QString type;          // C2: "Administrator", "Supervisor", "User" or "Restricted"
    QString fullName;      // C3
    QString email;         // C4
    bool remote = false;   // C5: may log in from a remote client
    QString cnp;
};

// The four rights switches a user type gives.
struct Rights {
    bool SignedIn = false;
    bool ManageRights = false;
    bool SettingsRights = false;
    bool AdminRights = false;

    // Nothing for a type that is none of the four (compared case-sensitively).
    static Rights forType(const QString& type);
    bool operator==(const Rights&) const = default;
};

// The users of the program and the credential check that the login, the
// protected close, submissions and remote clients share.
class UserStore {
public:
    static constexpr int kMaxLoginLength = 50;

    // Who asks for a credential check. Anyone on the network may ask as often
    // as they like, so their full checks are limited; a person at the login
    // dialog is not.
    enum class Asker { Network, Keyboard };

    UserStore(QString connectionName, RowKey& keys, CredentialGate::Limits limits = {},
              CredentialGate::MonotonicMs clock = {});

    // The user types, from most to least rights.
    static const QStringList& types();

    // The first user in table order whose login equals the name exactly and
    // whose password verifies. A clear password from an older database is
    // accepted by comparison and replaced by its hash at once. A network
    // check over the budget of full checks is answered as a wrong password.
    std::optional<UserRow> CheckCredentials(const QString& name, const QString& password,
                                            Asker asker = Asker::Network);
    // The same for a submitter on the network, asked from the window thread,
    // which must not wait: a full check runs on a worker thread, and until it
    // has ended no row is returned and lastCheckWasDeferred() is true. Asked
    // again after checkAnswered, the answer comes from memory.
    std::optional<UserRow> CheckCredentialsInBackground(const QString& name,
                                                        const QString& password);
    // Told (on this thread) when a check started by CheckCredentialsInBackground has ended.
    void setCheckAnswered(std::function<void()> told) { gate_.answered = std::move(told); }
    const CredentialGate& gate() const { return gate_; }
    // The last check was not made, for want of budget, or has not ended yet:
    // its answer says nothing about the password, and the caller may ask again later.
    bool lastCheckWasDeferred() const { return deferred_; }

    int count() const;
    // Login names are unique without regard to case or surrounding blanks;
    // older databases may still hold the same name twice.
    static bool sameLogin(const QString& a, const QString& b);
    bool loginTaken(const QString& name) const;
    // Adds a user with a new key and the hash of the password. False with a
    // reason when the row is refused.
    bool addUser(UserRow user, const QString& password, QString* reason = nullptr);

    // The interface texts of refusals; without them the shipped English ones.
    void useTexts(const Translator* texts) { texts_ = texts; }
    QString nameTakenText() const;
    // A text in the language of `texts`, or the shipped English one when the
    // table lacks it (a table filled before the text was shipped).
    static QString interfaceText(const Translator* texts, const QString& id);

    static QString hashPassword(const QString& password);
    static bool isHash(const QString& stored);

private:
    enum class How { AtOnce, AtOnceWithinBudget, InBackground };
    std::optional<UserRow> check(const QString& name, const QString& password, How how);

    QString connection_;
    RowKey& keys_;
    CredentialGate gate_;
    bool deferred_ = false;
    const Translator* texts_ = nullptr;
};
