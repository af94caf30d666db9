// The contacts window's send commands: what the window shows feeds the
// commands, and their progress comes back to its status line.
#include <QAction>
#include <QPushButton>

#include "contacts/ContactSendCommands.h"
#include "contacts/ui/TClienti.h"
#include "i18n/Translator.h"

// The callbacks keep pointers or references to this window and to texts, so both must outlive
// their use by commands. Call it once: a second call would connect the actions and buttons again,
// and one click would run its command twice.
void TClienti::connectSending(ContactSendCommands& commands, const Translator& texts) {
    using Command = ContactSendCommands::Command;
    commands.templateText = [this] { return templateText(); };
    commands.currentContact = [this] { return currentContact(); };
    commands.listQuery = [this] { return listQuery(); };
    commands.confirm = [this, &texts](const QString& id) {
        return confirm(texts.GetTranslation(id));
    };
    commands.showError = [this, &texts](const QString& id) { showError(texts.GetTranslation(id)); };
    const QHash<int, Command> byAction = {{6, Command::Sms},   {7, Command::SmsToAll},
                                          {8, Command::Mail},  {9, Command::MailToAll},
                                          {10, Command::Both}, {11, Command::BothToAll}};
    // byAction is captured by copy because the callback outlives this function.
    commands.progress = [this, byAction](Command command, int done, int total) {
        // SmsButton has no entry in the map, so the reverse lookup falls back to action 6; done 3
        // of total 10 then shows that action's text followed by 3/10.
        const QAction* a = action(byAction.key(command, 6));
        setStatusLine(total == 0 ? QString()
                                 : a->text() + QStringLiteral(" %1/%2").arg(done).arg(total));
    };
    // With commands as the context object, these connections end when it is destroyed.
    for (auto it = byAction.begin(); it != byAction.end(); ++it)
        connect(action(it.key()), &QAction::triggered, &commands,
                [&commands, command = it.value()] { commands.run(command); });
    connect(sendSms_, &QPushButton::clicked, &commands,
            [&commands] { commands.run(Command::SmsButton); });
    connect(sendMail_, &QPushButton::clicked, &commands,
            [&commands] { commands.run(Command::Mail); });
}
