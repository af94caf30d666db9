/*
 * Checks logins against the Users table, adds users to it and derives rights from a user's type.
 * Both public credential calls end in check(), which walks the rows of one name and hands hashed
 * passwords to gate_; the gate answers from memory or has verifyHash() run. A password still
 * stored in clear is compared directly and replaced by a hash at its first successful login. New
 * users and replaced passwords both get their hash from hashPassword().
 */
#include "users/UserStore.h"

#include <sodium.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include "i18n/TranslationText.h"
#include "i18n/Translator.h"
#include "store/RowKey.h"

namespace {

// The stored string carries its own salt and cost settings, so nothing else is needed to verify
// it. The function uses only its arguments, which lets the gate run it on a worker thread.
bool verifyHash(const QString& stored, const QString& password) {
    const QByteArray hash = stored.toLatin1();
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), pw.constData(),
                                    static_cast<unsigned long long>(pw.size())) == 0;
}

}  // namespace

Rights Rights::forType(const QString& type) {
    // The case numbers are positions in types(), so reordering that list would hand out different
    // rights. Each step down the list loses one right; an unknown type gives -1 and falls to the
    // default.
    switch (UserStore::types().indexOf(type)) {
        case 0:
            return {true, true, true, true};
        case 1:
            return {true, true, true, false};
        case 2:
            return {true, true, false, false};
        case 3:
            return {true, false, false, false};
        default:
            return {};
    }
}

const QStringList& UserStore::types() {
    static const QStringList t{QStringLiteral("Administrator"), QStringLiteral("Supervisor"),
                               QStringLiteral("User"), QStringLiteral("Restricted")};
    return t;
}

UserStore::UserStore(QString connectionName, RowKey& keys, CredentialGate::Limits limits,
                     CredentialGate::MonotonicMs clock)
    : connection_(std::move(connectionName)), keys_(keys), gate_(limits, std::move(clock)) {}

// Returns an empty string on failure, which callers must test for before storing it. Each call
// draws a new salt, so the same password never gives a string that can be compared with an earlier
// one.
QString UserStore::hashPassword(const QString& password) {
    if (sodium_init() < 0) return {};
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), static_cast<unsigned long long>(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool UserStore::isHash(const QString& stored) {
    return stored.startsWith(QLatin1String("$argon2"));
}

std::optional<UserRow> UserStore::CheckCredentials(const QString& name, const QString& password,
                                                   Asker asker) {
    // Only a network asker can be turned away for want of budget; any other asker's check runs at
    // once.
    return check(name, password, asker == Asker::Network ? How::AtOnceWithinBudget : How::AtOnce);
}

std::optional<UserRow> UserStore::CheckCredentialsInBackground(const QString& name,
                                                               const QString& password) {
    return check(name, password, How::InBackground);
}

std::optional<UserRow> UserStore::check(const QString& name, const QString& password, How how) {
    // Cleared first, so that after an empty result it tells a postponed answer (true) from a
    // refusal or a failed lookup (false).
    deferred_ = false;
    if (sodium_init() < 0) return std::nullopt;
    // The false keeps Qt from opening a closed connection here; without an open one nobody is
    // logged in.
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) return std::nullopt;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral(
        "SELECT rowid, C0, C1, C2, C3, C4, C5, CNP FROM Users WHERE C0 = ? ORDER BY rowid"));
    q.addBindValue(name);
    if (!q.exec()) return std::nullopt;
    // Several rows may share the name: they are tried in rowid order, and the first whose password
    // fits wins.
    while (q.next()) {
        const QString stored = q.value(2).toString();
        // A row without a password is not an open door.
        if (stored.isEmpty()) continue;
        const bool clear = !isHash(stored);
        if (clear) {
            if (stored != password) continue;
        } else {
            // The background lambda copies the hash and the password because it can outlive this
            // call. The other may hold references, since gate_.check() runs it before returning.
            const auto verdict =
                how == How::InBackground
                    ? gate_.checkInBackground(
                          stored, password,
                          [stored, password] { return verifyHash(stored, password); })
                    : gate_.check(stored, password, how == How::AtOnceWithinBudget,
                                  [&] { return verifyHash(stored, password); });
            // Over the budget the later rows of the same name would be too; a
            // running check is asked for again, with the later rows after it.
            if (verdict == CredentialGate::Verdict::OverBudget ||
                verdict == CredentialGate::Verdict::Running) {
                deferred_ = true;
                return std::nullopt;
            }
            if (verdict == CredentialGate::Verdict::NoMatch) continue;
        }
        UserRow u{q.value(1).toString(), stored,
                  q.value(3).toString(), q.value(4).toString(),
                  q.value(5).toString(), q.value(6).toBool(),
                  q.value(7).toString()};
        if (clear) {
            // A password from an older database: keep it no longer in clear.
            const QString hash = hashPassword(password);
            // The rowid limits the update to the row that matched, even if others share its name.
            // If hashing or the update fails, the login still succeeds and the next one tries
            // again.
            QSqlQuery up(db);
            up.prepare(QStringLiteral("UPDATE Users SET C1 = ? WHERE rowid = ?"));
            up.addBindValue(hash);
            up.addBindValue(q.value(0));
            if (!hash.isEmpty() && up.exec()) u.passwordHash = hash;
        }
        return u;
    }
    return std::nullopt;
}

// A query that fails also counts as 0.
int UserStore::count() const {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    return q.exec(QStringLiteral("SELECT count(*) FROM Users")) && q.next() ? q.value(0).toInt()
                                                                            : 0;
}

// " Ana" and "ANA" are the same login here.
bool UserStore::sameLogin(const QString& a, const QString& b) {
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// SQLite folds the case of ASCII letters only, so the names are compared here.
bool UserStore::loginTaken(const QString& name) const {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT C0 FROM Users"))) return false;
    while (q.next())
        if (sameLogin(q.value(0).toString(), name)) return true;
    return false;
}

// Looks in the loaded translations first, then takes the first text the shipped translations give
// for the id. This also works with no translator set; an id found in neither gives an empty
// string.
QString UserStore::interfaceText(const Translator* texts, const QString& id) {
    const QString text = texts ? texts->GetTranslation(id) : QString();
    if (!text.isEmpty()) return text;
    for (const auto& e : translation_text::parse(Translator::shippedText()))
        if (e.id == id && !e.texts.isEmpty()) return e.texts.first();
    return text;
}

QString UserStore::nameTakenText() const {
    return interfaceText(texts_, QStringLiteral("ID0510"));
}

bool UserStore::addUser(UserRow user, const QString& password, QString* reason) {
    // Lets each check below leave in one statement; the reason is optional for the caller.
    const auto refuse = [&](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    // Trimmed before the checks, so that the length and duplicate tests see the very name that is
    // stored.
    user.login = user.login.trimmed();
    if (user.login.isEmpty()) return refuse(QStringLiteral("the login name is empty"));
    if (user.login.size() > kMaxLoginLength || user.fullName.size() > 50 || user.email.size() > 50)
        return refuse(QStringLiteral("names and addresses have at most 50 characters"));
    if (password.isEmpty()) return refuse(QStringLiteral("the password is empty"));
    if (!types().contains(user.type)) return refuse(QStringLiteral("unknown user type"));
    if (loginTaken(user.login)) return refuse(nameTakenText());
    // Hashing is slow and memory-hungry by design, so it comes after the cheap checks have passed.
    user.passwordHash = hashPassword(password);
    if (user.passwordHash.isEmpty())
        return refuse(QStringLiteral("the password could not be hashed"));
    // The row's key is asked for only once nothing but the insert can still refuse the user.
    user.cnp = keys_.CodRec();
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(
        QStringLiteral("INSERT INTO Users (C0, C1, C2, C3, C4, C5, CNP) VALUES (?,?,?,?,?,?,?)"));
    // Values are bound by position, so this order must follow the column list: login in C0, hash
    // in C1, type in C2, and so on. The remote flag goes in as 0 or 1.
    for (const QVariant& v : QVariantList{user.login, user.passwordHash, user.type, user.fullName,
                                          user.email, int(user.remote), user.cnp})
        q.addBindValue(v);
    if (!q.exec()) return refuse(QStringLiteral("the database refused the row"));
    return true;
}
