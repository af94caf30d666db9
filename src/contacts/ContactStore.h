#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QStringList>

#include "contacts/Contact.h"

// Why a contact cannot be stored as it stands.
enum class ContactProblem {
    None,
    NoPhone,         // nothing in the phone box: an empty contact, or one without a number
    InvalidPhone,    // not only the digits 0-9, "*" and "#"
    DuplicatePhone,  // another contact has this number
};

struct ContactCheck {
    ContactProblem problem = ContactProblem::None;
    QString owner;  // a duplicate: the name of the contact that has the number
    bool ok() const { return problem == ContactProblem::None; }
};

// The table "Customers": the address book that group sends, scheduled jobs and
// the submission protocol read. Every outside value reaches it as a parameter.
class ContactStore {
public:
    explicit ContactStore(QSqlDatabase db) : db_(std::move(db)) {}

    // Creates the table when it is missing, and its indexes: phone numbers are
    // unique ("CxC0"), keys are unique. A table whose existing rows break the
    // uniqueness keeps working; only the duplicate check of imports guards it then.
    bool StartApp();

    // True when a contact has exactly this phone number.
    bool VerificClient(const QString& phone) const;

    // The one rule for a contact about to be written, whether it comes from
    // an import or is typed in the window: it needs a phone number that a
    // modem can dial, and no other contact may have that number. The contact
    // whose key this one carries is itself, not another (an edit keeps its
    // own number). The phone is taken as it stands: callers trim it first.
    ContactCheck check(const Contact& contact) const;

    // The name of the contact with this phone number, or this e-mail address;
    // empty when there is none.
    QString nameByPhone(const QString& phone) const;
    QString nameByAddress(const QString& address) const;

    // The distinct categories in use, sorted.
    QStringList categories() const;

    QList<Contact> select(const ContactQuery& query) const;
    // The keys of the contacts a query selects, in its order: a long list is
    // taken as it stands now and then read a slice at a time.
    QStringList keys(const ContactQuery& query) const;
    // The contacts with these keys, in the order of the keys; keys of
    // contacts deleted meanwhile are left out.
    QList<Contact> byKeys(const QStringList& keys) const;
    int count(const ContactQuery& query = {}) const;

    // Inserts a new contact (its key is set when empty). False when the
    // database refuses it, for example for a phone number already present.
    bool insert(Contact& contact, class RowKey& keys, QString* error = nullptr);

    // Writes a stored contact again, found by its key. False when the
    // database refuses it (a phone number another contact has).
    bool update(const Contact& contact, QString* error = nullptr);
    // Deletes one contact by its key, or every contact.
    bool remove(const QString& cnp, QString* error = nullptr);
    bool removeAll(QString* error = nullptr);

    QSqlDatabase& db() { return db_; }

private:
    QString nameWhere(const char* column, const QString& value) const;
    bool write(const QString& statement, const QStringList& values, QString* error);

    QSqlDatabase db_;
};
