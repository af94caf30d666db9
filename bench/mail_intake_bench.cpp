// E-mail intake throughput: mails handled per minute (fetched, decided,
// recorded with the text in the e-mail buffer, deleted) from a mailbox of 200
// submissions on a local Dovecot over TLS, for IMAP and for POP3.
#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "BenchStore.h"
#include "DovecotServer.h"
#include "TestCa.h"
#include "contacts/ContactStore.h"
#include "intake/IntakeBuffer.h"
#include "intake/MailIntake.h"
#include "mail/HandledMail.h"
#include "mail/MailPoll.h"

namespace {

constexpr int kMails = 200;

QByteArray submission(int i) {
    return QStringLiteral(
               "From: <desk%1@localhost>\r\nTo: gateway@localhost\r\nSubject: s\r\n"
               "Content-Type: text/plain; charset=utf-8\r\n\r\n"
               "07220%2,Incident %1: crew needed at the north gate, please confirm\r\n")
        .arg(i)
        .arg(i, 5, 10, QLatin1Char('0'))
        .toUtf8();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!DovecotServer::canRun()) {
        std::printf("mail_intake_bench: needs root and Dovecot; skipped\n");
        return 0;
    }
    TestCa ca;
    DovecotServer server;
    if (!ca.make() || !server.start(ca, QStringLiteral("gateway"), QStringLiteral("bench-pw"))) {
        std::printf("mail_intake_bench: Dovecot did not start\n");
        return 1;
    }
    for (const bool imap : {true, false}) {
        BenchStore rig;
        ContactStore contacts(rig.db.db());
        HandledMail handled(rig.db.db());
        IntakeBuffer buffer(QStringLiteral("BufferMail"), rig.db.db());
        QTimer scanner;
        MailIntake feeder(buffer, scanner, rig.store, contacts, handled, rig.texts);
        mail_decision::Mode mode;
        mode.authentication = false;
        feeder.setMode(mode);
        MailPoll poll(handled);
        int taken = 0;
        poll.take = [&](const QString& account, const QString& id, const MailText& m) {
            const bool ok = feeder.take(account, id, m);
            taken += ok ? 1 : 0;
            // The scanner would empty the buffer as mails come; keep it short
            // so the figure is the mail road's, not the buffer's growth.
            if (buffer.lines().size() > 100) buffer.clear();
            return ok;
        };
        int events = 0;
        poll.event = [&](const QString&) { ++events; };
        for (int i = 0; i < kMails; ++i) server.deliver(submission(i));

        QElapsedTimer clock;
        clock.start();
        QEventLoop loop;
        poll.start(server.account(imap), [&] { loop.quit(); });
        loop.exec();
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        std::printf(
            "%s: %d of %d mails handled in %.2f s: %.0f mails per minute (%d events, %d left)\n",
            imap ? "IMAP" : "POP3", taken, kMails, seconds, taken / seconds * 60.0, events,
            server.mailCount());
        server.emptyMailbox();
    }
    return 0;
}
