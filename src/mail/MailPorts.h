#pragma once

#include <QString>

// The usual ports of the mail account for a choice of TLS and IMAP, which the
// options dialog writes into both port fields when either switch changes.
namespace mail_ports {

struct Ports {
    QString incoming;
    QString smtp;
};

Ports usual(bool tls, bool imap);

}  // namespace mail_ports
