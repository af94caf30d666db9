/*
 * Chooses the incoming port by both switches and the SMTP port by TLS alone: TLS with IMAP gives
 * 993 and 465.
 */
#include "mail/MailPorts.h"

namespace mail_ports {

Ports usual(bool tls, bool imap) {
    const QString incoming = imap ? (tls ? QStringLiteral("993") : QStringLiteral("143"))
                                  : (tls ? QStringLiteral("995") : QStringLiteral("110"));
    return {incoming, tls ? QStringLiteral("465") : QStringLiteral("25")};
}

}  // namespace mail_ports
