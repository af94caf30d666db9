#include "modem/SendLoop.h"

#include <QSqlDatabase>
#include <QTimer>
#include <algorithm>

#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "intake/SubmissionText.h"
#include "mail/SmtpConnection.h"
#include "modem/AtCommands.h"
#include "modem/AtResponse.h"
#include "modem/CmsErrors.h"
#include "modem/ModemPort.h"
#include "settings/CurrentSettings.h"
#include "sms/SmsText.h"
#include "store/MessageStore.h"
#include "store/MessageView.h"
#include "store/SendClaims.h"

namespace {

constexpr char kEsc[] = "\x1b";
constexpr int kSettleMs = 200;
constexpr int kPromptWaitMs = 500;
constexpr int kEchoOffTries = 4;

// Least-tried first; among rows tried as often, the oldest. Only rows this loop
// may take: queued, and claimed by nobody or by this loop.
const QString kSelection = QStringLiteral(
    "WHERE (C7n = ? OR C7n = ?) AND (C12 = 0 OR C12 = ?) ORDER BY C9 ASC, CNP ASC LIMIT 1");

// The text after the first occurrence of marker up to the end of its line;
// nothing when the marker is missing or its line has no end yet.
std::optional<QString> lineAfter(const QString& buffer, QLatin1String marker) {
    const qsizetype at = buffer.indexOf(marker);
    if (at < 0) return std::nullopt;
    const QStringView rest = QStringView(buffer).mid(at + marker.size());
    const auto end = std::find_if(rest.begin(), rest.end(), [](QChar c) {
        return c == QLatin1Char('\r') || c == QLatin1Char('\n');
    });
    if (end == rest.end()) return std::nullopt;
    return rest.first(end - rest.begin()).trimmed().toString();
}

}  // namespace

SendLoop::Twin SendLoop::Twin::modem(int number) {
    const bool second = number == 2;
    return {number,
            QStringLiteral("Modem GSM%1").arg(number),
            second ? QStringLiteral("ID0193") : QStringLiteral("ID0192"),
            second,
            second ? 100 : 0,
            !second};
}

SendLoop::SendLoop(const Twin& twin, const Links& links)
    : twin_(twin), l_(links), events_(links.translator, links.texts, links.events) {}

QString SendLoop::text(const char* id) const {
    return l_.texts.text(QLatin1String(id));
}

bool SendLoop::post(MessageRow& row) {
    const bool ok = l_.store.post(row);
    rowWritten();
    return ok;
}

void SendLoop::tick() {
    if (l_.closing.isSet() || !mayRun()) return;
    if (!l_.settings.boolean(twin_.enableKey)) {
        // A modem switched off keeps no row from the other one.
        if (enabled_) enabled_ = !l_.claims.release(twin_.number);
        return;
    }
    enabled_ = true;
    // No second tick of this loop may start inside the waits of this one.
    l_.timer.stop();
    Tick result = Tick::Failed;
    try {
        // An outcome that is not on disk yet comes first: sending another row,
        // or this one again, could not be told from the queue afterwards.
        result = pending_ && !writePending() ? Tick::StorageTrouble : serveOne();
    } catch (...) {
        events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0197"));
        l_.modem.inUse = false;
        result = Tick::Failed;
    }
    l_.timer.setInterval(intervalAfter(result));
    l_.view.close();
    // The program may have begun closing during the waits: its timers stay stopped.
    if (!l_.closing.isSet()) l_.timer.start();
}

int SendLoop::intervalAfter(Tick result) {
    switch (result) {
        case Tick::Idle:
            return kIdleMs;
        case Tick::Served:
            return kBusyMs;
        case Tick::Unreachable: {
            const int ms = unreachableMs_;
            unreachableMs_ = std::min(2 * unreachableMs_, kUnreachableMaxMs);
            return ms;
        }
        case Tick::Failed:
        case Tick::StorageTrouble:
            break;
    }
    return kBackOffMs;
}

void SendLoop::wake(bool evenWhenBusy) {
    // A loop waiting for its modem to come back or for the disk keeps its pace.
    if (unreachable_ || pending_) return;
    if (evenWhenBusy || l_.timer.interval() >= kBackOffMs) l_.timer.setInterval(kBusyMs);
}

void SendLoop::storageFailed() {
    if (storageTrouble_) return;
    storageTrouble_ = true;
    events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0501"));
}

void SendLoop::storageWorks() {
    if (!storageTrouble_) return;
    storageTrouble_ = false;
    events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0502"));
}

void SendLoop::modemAnswered() {
    unreachableMs_ = kBackOffMs;
    if (!unreachable_) return;
    unreachable_ = false;
    events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0500"));
}

SendLoop::Tick SendLoop::finish(Outcome outcome, Tick result) {
    pending_ = std::move(outcome);
    return writePending() ? result : Tick::StorageTrouble;
}

bool SendLoop::writePending() {
    QSqlDatabase& db = l_.store.db();
    const bool transaction = db.transaction();
    // A row deleted or replaced meanwhile is not brought back.
    std::optional<MessageRow> row = l_.store.find(pending_->key);
    bool ok = true;
    if (row) {
        pending_->apply(*row);
        ok = l_.store.post(*row);
    }
    ok = ok && l_.claims.unmark(pending_->key);
    if (transaction) ok = ok ? db.commit() : (db.rollback(), false);
    if (!ok) {
        storageFailed();
        return false;
    }
    storageWorks();
    rowWritten();
    const Outcome written = std::move(*pending_);
    pending_.reset();
    if (row && written.announce) written.announce(*row);
    return true;
}

SendLoop::Tick SendLoop::serveOne() {
    l_.view.setQuery(kSelection, {state::SmsQueued, state::MailQueued, twin_.number});
    l_.view.open();
    std::optional<MessageRow> row;
    if (l_.view.first()) row = l_.store.find(l_.view.currentKey());
    if (!row) return Tick::Idle;
    // Claimed before any wait: the other loop no longer selects it. A claim
    // that is not on disk keeps nothing from the other loop: nothing is sent.
    row->c12 = twin_.number;
    if (!post(*row)) {
        storageFailed();
        return Tick::StorageTrouble;
    }
    storageWorks();

    if (submission::MailValid(row->c3)) return sendMail(*row);
    switch (at_command::checkDestination(row->c3)) {
        case at_command::Destination::NotAPhoneNumber:
            return failAtOnce(*row, {});
        case at_command::Destination::TooLong:
            return failAtOnce(*row, QStringLiteral("ID0503"));
        case at_command::Destination::Valid:
            break;
    }
    // The receive poller is using the modem: the row waits, claimed, for a later tick.
    if (l_.modem.inUse) return Tick::Served;
    return sendSms(*row);
}

// A destination no modem can take fails without a try.
SendLoop::Tick SendLoop::failAtOnce(const MessageRow& row, const QString& noteId) {
    const QString failed = text("ID0056");
    const QString note = noteId.isEmpty() ? QString() : l_.texts.text(noteId);
    return finish({row.cnp,
                   [failed, note](MessageRow& r) {
                       r.c7 = failed;
                       r.c7n = state::SmsFailed;
                       if (!note.isEmpty()) r.c5 = note;
                   },
                   {}},
                  Tick::Served);
}

SendLoop::Tick SendLoop::sendMail(const MessageRow& row) {
    if (!l_.settings.boolean(QStringLiteral("MessageMail")) || !l_.mail.account().isComplete()) {
        const QString failed = text("ID0392");
        return finish({row.cnp,
                       [failed](MessageRow& r) {
                           r.c7 = failed;
                           r.c7n = state::MailFailed;
                       },
                       {}},
                      Tick::Served);
    }
    if (!l_.claims.markInFlight(row.cnp, twin_.number)) {
        storageFailed();
        return Tick::StorageTrouble;
    }
    const SmtpConnection::Result sent = l_.mail.send(row.c3, QStringLiteral("Mesaj"), row.c8);
    if (!sent.ok)
        events_.unlabelled(sent.connected ? QStringLiteral("ID0208") : QStringLiteral("ID0199"));

    const QDateTime now = Clock::current();
    const QString mailLabel = QStringLiteral("ID0410");
    if (sent.ok) {
        const QString sentText = text("ID0393");
        return finish({row.cnp,
                       [now, sentText](MessageRow& r) {
                           r.stamp(now);
                           r.c7 = sentText;
                           r.c7n = state::MailSent;
                       },
                       [this, mailLabel](const MessageRow& r) {
                           events_.longForm(mailLabel, QStringLiteral("ID0393"), r.c3, r.c6,
                                            QStringLiteral("ID0411"));
                       }},
                      Tick::Served);
    }
    const QString tries = text("ID0209"), failed = text("ID0392");
    const int own = twin_.number;
    return finish({row.cnp,
                   [now, tries, failed, own](MessageRow& r) {
                       r.stamp(now);
                       ++r.c9;
                       r.c5 = tries + QLatin1Char(' ') + QString::number(r.c9);
                       if (r.c9 >= kMailTriesUntilFailed) {
                           r.c7 = failed;
                           r.c7n = state::MailFailed;
                       }
                       // Any loop may try it again.
                       if (r.c12 == own) r.c12 = 0;
                   },
                   [this, mailLabel](const MessageRow& r) {
                       const QString failure = QStringLiteral("ID0208");
                       events_.longForm(twin_.mailLabelFirst ? mailLabel : failure,
                                        twin_.mailLabelFirst ? failure : mailLabel, r.c3, r.c6,
                                        QStringLiteral("ID0411"));
                   }},
                  Tick::Failed);
}

SendLoop::Tick SendLoop::sendSms(const MessageRow& row) {
    ModemPort& m = l_.modem;
    m.restartIdleTimer();
    m.inUse = true;
    Attempt a;
    dialogue(row, a);
    release();
    if (a.notMarked) {
        storageFailed();
        return Tick::StorageTrouble;
    }
    if (!a.modemTookPart()) {
        // Not the message's fault: it stays queued without a try, and either
        // modem may take it while this one is away.
        if (!unreachable_) {
            unreachable_ = true;
            events_.shortForm(m.eventLabelId(), a.unreachableId);
        }
        if (!l_.claims.release(twin_.number)) storageFailed();
        return Tick::Unreachable;
    }
    return finish(smsOutcome(row.cnp, a), a.failed ? Tick::Failed : Tick::Served);
}

void SendLoop::dialogue(const MessageRow& row, Attempt& a) {
    ModemPort& m = l_.modem;
    const QString label = m.eventLabelId();
    const auto event = [&](const QString& id) { events_.shortForm(label, id); };
    const int encodingType = l_.settings.integer(QStringLiteral("Message CDS"));
    const bool confirmDelivery = l_.settings.boolean(QStringLiteral("Delivery confirmation"));

    a.failed = true;
    if (!m.open()) {
        a.unreachableId = twin_.openFailureId;
        return;
    }
    // Abandons a submission a previous run may have left waiting for its text.
    m.write(kEsc);
    m.intarziere(kSettleMs);
    m.clearBuffer();

    for (int i = 0; i < kEchoOffTries && a.failed; ++i)
        if (m.exchange("AT E0\r", kSettleMs)) a.failed = false;
    if (a.failed) return;  // "AT E0" never answered: unreachableId says so already
    a.unreachableId.clear();
    modemAnswered();

    // Set-up whose refusal is only reported: the submission may work all the same.
    if (!m.exchange("AT+CMEE=1\r", kSettleMs)) event(QStringLiteral("ID0345"));
    const SmsSubmission sms = prepareSubmission(row.c8, encodingType, confirmDelivery, l_.limits);
    m.clearBuffer();
    if (encodingType > 0 && !sms.charsetCommand.isEmpty()) m.write(sms.charsetCommand);
    m.intarziere(kSettleMs);
    if (!m.exchange(sms.parametersCommand, kSettleMs)) event(QStringLiteral("ID0342"));
    if (!m.exchange(confirmDelivery ? "AT+CNMI=0,1,0,2,1\r" : "AT+CNMI=0,1,0,0,1\r", kSettleMs))
        event(confirmDelivery ? QStringLiteral("ID0343") : QStringLiteral("ID0344"));

    const bool emptyText = row.c8.trimmed().isEmpty();
    if (twin_.emptyTextFirst && emptyText) {
        a.failed = true;
        return;
    }
    if (!m.exchange("AT+CMGF=1\r", kSettleMs)) {
        a.failed = true;
        event(QStringLiteral("ID0195"));
        return;
    }
    if (emptyText) {
        a.failed = true;
        return;
    }
    // From here on the text may go out: a crash must not let it go out again unnoticed.
    if (!l_.claims.markInFlight(row.cnp, twin_.number)) {
        a.failed = true;
        a.notMarked = true;
        return;
    }
    const QByteArray command = at_command::submit(row.c3);
    for (int n = 0; n < kSubmissions && (n == 0 || a.failed); ++n) {
        if (n > 0) {
            m.clearBuffer();
            m.intarziere(kSettleMs);
        }
        submit(command, sms.body, sms.wide, row.c8, a);
    }
    readAnswer(a);
}

void SendLoop::submit(const QByteArray& command, const QByteArray& body, bool wide,
                      const QString& text, Attempt& a) {
    ModemPort& m = l_.modem;
    m.clearBuffer();
    a.failed = true;
    for (int i = 0; i < kPromptTries && a.failed; ++i) {
        m.clearBuffer();
        m.write(command);
        m.intarziereS(kPromptWaitMs);
        if (at_response::hasPrompt(m.buffer())) {
            a.failed = false;
        } else {
            m.write(kEsc);
            m.intarziere(kSettleMs);
        }
    }
    m.clearBuffer();
    if (a.failed) events_.shortForm(m.eventLabelId(), QStringLiteral("ID0196"));
    // The text goes out even without a prompt: some modems never show one.
    m.write(body);
    // The answer is awaited on the buffer as it stands: it was cleared before the
    // body went out (echo is off), and an answer that came during a pause for
    // a wide body must not be thrown away.
    if (wide && twin_.widePauseMs > 0) m.intarziere(twin_.widePauseMs);
    m.intarziere(answerWaitMs(text));

    const QString& answer = m.buffer();
    if (answer.isEmpty() || answer.contains(QLatin1String("ERROR")))
        a.failed = true;
    else if (!answer.contains(QLatin1String("OK")) && !answer.contains(QLatin1String("+CMGS:")))
        a.failed = true;  // neither a result nor a reference: nothing says it went out
}

void SendLoop::readAnswer(Attempt& a) {
    const QString& answer = l_.modem.buffer();
    if (!a.failed) a.reference = lineAfter(answer, QLatin1String("+CMGS:"));
    if (answer.contains(QLatin1String("+CMS ERROR:")))
        a.errorText =
            QStringLiteral("; ") +
            GetSMSError(lineAfter(answer, QLatin1String("+CMS ERROR:")).value_or(QString()),
                        l_.texts);
    if (a.failed) events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0197"));
}

void SendLoop::release() {
    ModemPort& m = l_.modem;
    m.clearBuffer();
    const bool closeLine = l_.settings.boolean(QStringLiteral("Close GSM line"));
    m.finishUse(closeLine);
    if (closeLine && m.isOpen()) events_.shortForm(m.eventLabelId(), QStringLiteral("ID0198"));
    m.inUse = false;
}

SendLoop::Outcome SendLoop::smsOutcome(const QString& key, const Attempt& a) {
    const QDateTime now = Clock::current();
    const QString label = l_.modem.eventLabelId();
    if (!a.failed) {
        const QString sentText = text("ID0057");
        return {key,
                [now, sentText, reference = a.reference](MessageRow& r) {
                    r.stamp(now);
                    if (reference) r.c10 = *reference;
                    r.c7 = sentText;
                    r.c7n = state::SmsSent;
                },
                [this, label](const MessageRow& r) {
                    events_.longForm(label, QStringLiteral("ID0057"), r.c3, r.c6);
                }};
    }
    const QString tries = text("ID0209"), failed = text("ID0056");
    const int own = twin_.number;
    return {key,
            [now, tries, failed, own, errorText = a.errorText](MessageRow& r) {
                r.stamp(now);
                ++r.c9;
                // The note changes on every second failed tick and counts pairs of them.
                if (r.c9 % 2 == 0)
                    r.c5 = tries + QLatin1Char(' ') + QString::number(r.c9 / 2) + errorText;
                if (r.c9 >= kSmsTriesUntilFailed) {
                    r.c7 = failed;
                    r.c7n = state::SmsFailed;
                }
                if (r.c12 == own) r.c12 = 0;
            },
            [this, label](const MessageRow& r) {
                if (r.c9 % 2 == 0) events_.longForm(label, QStringLiteral("ID0197"), r.c3, r.c6);
            }};
}
