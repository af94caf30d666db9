/*
 * Passes a received SMS on twice: as a text file in a folder per day, and as a mail. The two are
 * independent, so a file that fails is reported and the mail still goes ahead. Mails queue up and
 * leave one at a time, each completion starting the next.
 */
#include "modem/ReceivedCopies.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>

#include "i18n/MessageTexts.h"
#include "mail/OutgoingMail.h"
#include "mail/SmtpConnection.h"
#include "modem/ReceiveLoop.h"
#include "settings/CurrentSettings.h"
#include "store/ArchiveNames.h"

ReceivedCopies::ReceivedCopies(const CurrentSettings& settings, const MessageTexts& texts,
                               SmtpConnection& mail, ModemEvents& events)
    : settings_(settings), texts_(texts), mail_(mail), events_(events) {}

void ReceivedCopies::copy(const QDateTime& at, int index, const QString& number,
                          const QString& text) {
    // An empty or nonexistent folder skips the file silently; only a failed write is reported.
    const QString folder = settings_.string(QStringLiteral("MessageFile2"));
    if (settings_.boolean(QStringLiteral("MessageFile")) && !folder.isEmpty() &&
        QDir(folder).exists() && !writeFile(folder, at, index, number, text))
        events_.unlabelled(QStringLiteral("ID0203"));

    const QString to = mailRecipient(text);
    if (!settings_.boolean(QStringLiteral("MessageMail")) || !mail_.account().isComplete() ||
        to.isEmpty())
        return;
    mails_.push_back({to, texts_.text(QStringLiteral("ID0207")) + QLatin1Char(' ') + number, text});
    sendNext();
}

bool ReceivedCopies::writeFile(const QString& folder, const QDateTime& at, int index,
                               const QString& number, const QString& text) {
    const std::optional<QString> day = salvareSMS(at.date().toString(QStringLiteral("yyyy-MM-dd")));
    if (!day) return false;
    const QString dayFolder = QDir(folder).filePath(*day);
    if (!QDir().mkpath(dayFolder)) return false;
    static const QRegularExpression notNumber(QStringLiteral("[^0-9+]"));
    // At 09:05:07, index 3 from "+40 722" gives "090507(3)_Tel+40722.sms"; a second message with
    // the same name on that day replaces the first.
    const QString name = at.toString(QStringLiteral("hhmmss")) +
                         QStringLiteral("(%1)_Tel").arg(index) + QString(number).remove(notNumber) +
                         QStringLiteral(".sms");
    QFile file(QDir(dayFolder).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // CR LF comes first in the pattern so that a pair counts as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString content;
    for (const QString& line : text.split(lineBreak)) content += line + QStringLiteral("\r\n");
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray bytes = utf16.encode(content);
    // Writing may only fill the buffer; the flush brings out a disk error while it can still be
    // returned.
    return file.write(bytes) == bytes.size() && file.flush();
}

QString ReceivedCopies::mailRecipient(const QString& text) const {
    // An address between angle brackets in the message itself wins over the configured one.
    QString to = destinationIn(text);
    if (to.isEmpty() && !settings_.boolean(QStringLiteral("Send all messages")))
        to = settings_.string(QStringLiteral("MessageMail7"));
    if (to.isEmpty() || outgoing_mail::recipientAddresses(to).isEmpty()) return {};
    return to;
}

void ReceivedCopies::sendNext() {
    if (sending_ || mails_.empty()) return;
    sending_ = true;
    const Mail m = mails_.front();
    mails_.pop_front();
    mail_.sendInBackground(m.to, m.subject, m.body, [this](SmtpConnection::Result r) {
        // Cleared before the call below, which would otherwise return at once and stall the queue.
        // A failed mail has already left the queue and is not retried.
        sending_ = false;
        if (!r.ok)
            events_.unlabelled(r.connected ? QStringLiteral("ID0208") : QStringLiteral("ID0199"));
        sendNext();
    });
}
