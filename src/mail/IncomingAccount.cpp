/*
 * Gathers the incoming mailbox's settings into one value, from which the poll decides whether to
 * run and under which name it remembers ids.
 */
#include "mail/IncomingAccount.h"

#include "settings/CurrentSettings.h"
#include "settings/SettingKeys.h"

IncomingAccount IncomingAccount::fromSettings(const CurrentSettings& s) {
    IncomingAccount a;
    // Blanks round host and port are cut, so a field of blanks counts as empty; user and password
    // stay as typed.
    a.host = s.string(QStringLiteral("MessageMail3")).trimmed();
    a.port = s.string(QStringLiteral("MessageMail5")).trimmed();
    a.user = s.string(QStringLiteral("MessageMail1"));
    a.password = s.string(settings::kMailPassword);
    a.tls = s.boolean(QStringLiteral("MessageMail10"));
    a.imap = s.boolean(QStringLiteral("MessageMail11"));
    a.extraCaFile = s.string(settings::kMailCaFile);
    return a;
}

bool IncomingAccount::isComplete() const {
    return !host.isEmpty() && !port.isEmpty() && !user.isEmpty() && !password.isEmpty();
}

// Password and TLS are left out, so changing either alone keeps the remembered ids.
QString IncomingAccount::key() const {
    return QStringLiteral("%1://%2@%3:%4")
        .arg(imap ? QStringLiteral("imap") : QStringLiteral("pop3"), user, host, port);
}

bool mailPollWanted(const CurrentSettings& s) {
    return s.boolean(QStringLiteral("MessageMail")) &&
           (s.boolean(QStringLiteral("MessageMail12")) ||
            s.boolean(QStringLiteral("MessageMail13"))) &&
           IncomingAccount::fromSettings(s).isComplete();
}
