#include "contacts/ContactSender.h"

#include "contacts/ContactStore.h"
#include "contacts/MessageTemplate.h"
#include "core/EventLog.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "sms/SmsAddress.h"
#include "store/MessageStore.h"

ContactSender::ContactSender(ContactStore& contacts, MessageStore& store, const MessageTexts& texts,
                             const Translator& translator, EventLog& events, QObject* parent)
    : QObject(parent),
      contacts_(contacts),
      store_(store),
      texts_(texts),
      translator_(translator),
      events_(events),
      queue_(store, texts, translator, events) {}

GroupSend* ContactSender::prepare(SendPlan plan, std::function<bool()> keepGoing) {
    auto* send = new GroupSend(queue_, store_.db(), std::move(plan), std::move(keepGoing), this);
    ++running_;
    connect(send, &GroupSend::finished, this,
            [this, send](const GroupSend::Result& r) { ended(*send, r); });
    return send;
}

void ContactSender::ended(const GroupSend& send, const GroupSend::Result& r) {
    --running_;
    if (r.rows > 0) wakeSendLoops();
    // A send cut short says where, so the operator can finish it by hand; a
    // send whose rows could not be written says so even for one recipient
    // (a scheduled job's, say), since nothing else would.
    if (r.failed || (r.stopped && send.total() > 1))
        events_.Evenimente(translator_.GetWriting(
            {texts_.text(r.failed ? QStringLiteral("ID0525") : QStringLiteral("ID0524")),
             QStringLiteral(" "), QString::number(r.membersDone), QStringLiteral("/"),
             QString::number(send.total())}));
    Q_EMIT sendFinished(r);
    const_cast<GroupSend&>(send).deleteLater();
}

int ContactSender::Trimitemesaje(const QString& destination, const QString& text, bool mail,
                                 bool sms, const QString& smsUser, const QString& mailUser) {
    SendPlan plan;
    plan.memberKeys = contacts_.keys(ContactQuery::group(destination));
    plan.store = &contacts_;
    const bool direct = plan.memberKeys.isEmpty();
    if (direct) {
        // A job may name one recipient rather than a group.
        Contact recipient;
        if (sms_address::MailValid(destination))
            recipient.address = destination;
        else if (sms_address::TelefonValid(destination))
            recipient.phone = destination.trimmed();
        else
            return 0;
        plan.store = nullptr;
        plan.members << recipient;
    }
    const QString cleaned = message_template::withoutTabsAndFeeds(text);
    // Without a contact behind the recipient there is nothing to fill in.
    plan.compose = [cleaned, direct](const Contact& c) {
        return direct ? cleaned : message_template::FormatMesaj(cleaned, c);
    };
    plan.mail = mail;
    plan.sms = sms;
    plan.tenPartStop = false;
    plan.smsUser = smsUser;
    plan.mailUser = mailUser;
    plan.limits = limits;
    GroupSend* send = prepare(std::move(plan), [] { return true; });
    const int count = send->total();
    send->start();
    return count;
}
