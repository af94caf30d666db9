/*
 * Turns a command of the contacts window into a prepared group send. The command is mapped to a
 * set of flags by rulesOf; run then checks for a send in progress, asks for confirmation, checks
 * the template, and fills a SendPlan from the flags. The flag behind bulk_ belongs to the caller
 * of the constructor: a list send raises it, and clearing it makes the callback given to prepare
 * answer false.
 */
#include "contacts/ContactSendCommands.h"

#include "contacts/ContactSender.h"
#include "contacts/ContactStore.h"
#include "contacts/MessageTemplate.h"

namespace {

struct Rules {
    const char* confirmId;
    bool errorWhenBlank;  // a blank template is an error rather than nothing
    bool all;             // every contact of the list rather than the current one
    bool mail;
    bool sms;
    bool checkPhone;
};

Rules rulesOf(ContactSendCommands::Command c) {
    using C = ContactSendCommands::Command;
    switch (c) {
        case C::Sms:
            return {"ID0228", false, false, false, true, true};
        case C::SmsButton:
            return {"ID0228", true, false, false, true, false};
        case C::SmsToAll:
            return {"ID0229", true, true, false, true, true};
        case C::Mail:
            return {"ID0228", true, false, true, false, true};
        case C::MailToAll:
            return {"ID0228", true, true, true, false, true};
        case C::Both:
            return {"ID0228", true, false, true, true, true};
        case C::BothToAll:
            return {"ID0229", true, true, true, true, true};
    }
    return {"ID0228", true, false, false, false, true};
}

}  // namespace

ContactSendCommands::ContactSendCommands(ContactStore& contacts, ContactSender& sender,
                                         bool& bulkOperationActive, QObject* parent)
    : QObject(parent), contacts_(contacts), sender_(sender), bulk_(bulkOperationActive) {}

void ContactSendCommands::run(Command command) {
    const Rules rules = rulesOf(command);
    // A send over the list that is running is stopped by invoking a command again.
    if (sending()) {
        // Only a list send looks at this flag; a send to one contact runs on. Either way the new
        // command is dropped.
        bulk_ = false;
        return;
    }
    if (!confirm(QLatin1String(rules.confirmId))) return;
    const QString sm = templateText();
    if (message_template::isBlank(sm)) {
        if (rules.errorWhenBlank) showError(QStringLiteral("ID0126"));
        return;
    }
    if (!message_template::hasContent(sm)) return;

    SendPlan plan;
    if (rules.all) {
        plan.memberKeys = contacts_.keys(listQuery());
        plan.store = &contacts_;
    } else if (const std::optional<Contact> c = currentContact()) {
        plan.members << *c;
    }
    const QString signature = identity.signature();
    // Template and signature are captured by value, so the function outlives run and later edits
    // in the window do not change texts still to be composed.
    plan.compose = [sm, signature](const Contact& c) {
        return message_template::forContact(sm, c, signature);
    };
    plan.mail = rules.mail;
    plan.sms = rules.sms;
    plan.checkPhone = rules.checkPhone;
    plan.smsUser = plan.mailUser = identity.displayName();
    plan.limits = sender_.limits;
    // Tested before the flag is raised, because without a send no finished signal would come to
    // lower it again.
    if (plan.members.isEmpty() && plan.memberKeys.isEmpty()) return;

    if (rules.all) bulk_ = true;
    running_ = sender_.prepare(std::move(plan), [this, all = rules.all] { return !all || bulk_; });
    if (rules.all && progress)
        connect(running_, &GroupSend::progress, this,
                [this, command](int done, int total) { progress(command, done, total); });
    connect(running_, &GroupSend::finished, this, [this, command, all = rules.all] {
        if (all) {
            bulk_ = false;
            if (progress) progress(command, 0, 0);
        }
        // Cleared before the signal goes out, so that a handler already sees sending() as false.
        running_ = nullptr;
        Q_EMIT finished();
    });
    // Started last: the first batch is queued before start returns, so the connections above must
    // already be in place.
    running_->start();
}
