#pragma once

#include <QString>
#include <optional>

class RowKey;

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

    UserStore(QString connectionName, RowKey& keys);

    // The user types, from most to least rights.
    static const QStringList& types();

    // The first user in table order whose login equals the name exactly and
    // whose password verifies. A clear password from an older database is
    // accepted by comparison and replaced by its hash at once.
    std::optional<UserRow> CheckCredentials(const QString& name, const QString& password);

    int count() const;
    // Adds a user with a new key and the hash of the password. False with a
    // reason when the row is refused.
    bool addUser(UserRow user, const QString& password, QString* reason = nullptr);

    static QString hashPassword(const QString& password);
    static bool isHash(const QString& stored);

private:
    QString connection_;
    RowKey& keys_;
};
