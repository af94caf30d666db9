#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

#include "contacts/Contact.h"
#include "contacts/SenderIdentity.h"

class ContactSender;
class ContactStore;
class GroupSend;

// The send commands of the contacts window: the template to the current
// contact or to every contact of the list, by SMS, e-mail or both. The
// window supplies what it shows through the functions below and asks the
// operator; this class decides what is queued.
class ContactSendCommands : public QObject {
    Q_OBJECT
public:
    enum class Command {
        Sms,        // context menu "Trimite SMS": the current contact, a phone that passes
        SmsButton,  // button "Trimite SMS": the current contact, the phone unchecked
        SmsToAll,   // "Trimite SMS la toate contactele"
        Mail,       // "Trimite e-mail", also its button
        MailToAll,  // "Trimite e-mail la toate contactele"
        Both,       // "Trimite e-mail si SMS"
        BothToAll,  // "Trimite e-mail si SMS la toate contactele"
    };

    ContactSendCommands(ContactStore& contacts, ContactSender& sender, bool& bulkOperationActive,
                        QObject* parent = nullptr);

    SenderIdentity identity;
    // What the window shows: the template, the current contact, the list.
    std::function<QString()> templateText = [] { return QString(); };
    std::function<std::optional<Contact>()> currentContact = [] { return std::nullopt; };
    std::function<ContactQuery()> listQuery = [] { return ContactQuery::all(); };
    // Asks the operator to confirm (text by identifier); shows an error.
    std::function<bool(const QString& textId)> confirm = [](const QString&) { return true; };
    std::function<void(const QString& textId)> showError = [](const QString&) {};
    // The progress of a send over the list ("caption n/total"), or empty at its end.
    std::function<void(Command command, int done, int total)> progress;

    void run(Command command);
    bool sending() const { return !running_.isNull(); }

Q_SIGNALS:
    void finished();

private:
    ContactStore& contacts_;
    ContactSender& sender_;
    bool& bulk_;
    QPointer<GroupSend> running_;
};
