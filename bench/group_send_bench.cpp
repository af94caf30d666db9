// A group send to many contacts (10 000 unless asked): how many rows are
// queued per second, and the longest time the event loop was kept from
// running meanwhile (the window's goal: under 50 ms). Each contact gets a
// filled-in template as one SMS and one e-mail, as the send dialog does.
// Usage: group_send_bench [contacts]
#include <algorithm>
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include "BenchStore.h"
#include "GapMeter.h"
#include "contacts/ContactSender.h"
#include "contacts/ContactStore.h"
#include "contacts/MessageTemplate.h"
#include "core/EventLog.h"
#include "core/RemoteBroadcaster.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/RowKey.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;

    BenchStore rig;
    MessageStore& store = rig.store;
    QSqlDatabase db = rig.db.db();
    ContactStore contacts{db};
    contacts.StartApp();
    db.transaction();
    for (int i = 0; i < count; ++i) {
        Contact c;
        c.phone = QStringLiteral("07%1").arg(i, 8, 10, QLatin1Char('0'));
        c.name = QStringLiteral("Contact %1").arg(i);
        c.address = QStringLiteral("c%1@example.org").arg(i);
        c.category = i % 2 ? QStringLiteral("Drivers") : QStringLiteral("DRIVERS");
        contacts.insert(c, rig.keys);
    }
    db.commit();

    ContactSender sender{contacts, store, rig.texts, rig.translator, rig.events};
    QElapsedTimer took;
    took.start();
    // Reading the group is part of the send, and of what the window waits for.
    GapMeter gaps;
    app.processEvents();
    SendPlan plan;
    plan.memberKeys = contacts.keys(ContactQuery::group(QStringLiteral("drivers")));
    plan.store = &contacts;
    const qint64 selectMs = took.elapsed();
    plan.compose = [](const Contact& c) {
        return message_template::forContact(QStringLiteral("Dear [N], your shift starts at 6."), c,
                                            QStringLiteral("\r\rDispatch."));
    };
    plan.mail = plan.sms = true;
    plan.smsUser = plan.mailUser = QStringLiteral("Dispatch");
    GroupSend* send = sender.prepare(std::move(plan), [] { return true; });
    int batches = 0;
    QObject::connect(send, &GroupSend::progress, [&] { ++batches; });
    QObject::connect(send, &GroupSend::finished, &app, &QCoreApplication::quit);
    send->start();
    app.exec();
    const double seconds = double(took.nsecsElapsed()) / 1e9;
    const int rows = store.count();
    std::printf("group send: %d contacts, %d rows in %.2f s (reading the group %lld ms)\n", count,
                rows, seconds, static_cast<long long>(selectMs));
    std::printf("rows queued per second: %.0f; batches: %d\n", rows / seconds, batches);
    std::printf("longest event-loop stall: %.1f ms (goal: under 50 ms)\n", gaps.longestMs());
    return rows == 2 * count ? 0 : 1;
}
