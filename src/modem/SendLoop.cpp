#include "modem/SendLoop.h"

#include <QSqlDatabase>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "core/Clock.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "mail/SmtpConnection.h"
#include "modem/AtCommands.h"
#include "modem/CmsErrors.h"
#include "modem/DestinationCheck.h"
#include "modem/ModemPort.h"
#include "settings/CurrentSettings.h"
#include "sms/SmsAddress.h"
#include "sms/SmsText.h"
#include "store/EndTransaction.h"
#include "store/MessageStore.h"
#include "store/MessageView.h"
#include "store/SendClaims.h"

namespace {

const QString kMinimumGap = QStringLiteral("Minimum gap between messages (ms)");
constexpr int kLongestGapMs = 60000;

}  // namespace

SendLoop::Twin SendLoop::Twin::modem(int number) {
    const bool second = number == 2;
    return {number, QStringLiteral("Modem GSM%1").arg(number),
            second ? QStringLiteral("ID0193") : QStringLiteral("ID0192"), second, !second};
}

SendLoop::SendLoop(const Twin& twin, const Links& links)
    : twin_(twin),
      l_(links),
      events_(links.translator, links.texts, links.events),
      dialogue_(links.modem, events_, links.limits) {
    lateAnswers_ = QObject::connect(&l_.modem, &ModemPort::lateSubmissionAnswer, &l_.modem,
                                    [this](const AtReply& reply) { lateAnswer(reply); });
    modemBack_ =
        QObject::connect(&l_.modem, &ModemPort::cameBack, &l_.modem, [this] { modemCameBack(); });
}

SendLoop::~SendLoop() {
    QObject::disconnect(lateAnswers_);
    QObject::disconnect(modemBack_);
    // The program is going: whatever the tick waits for is told to forget it.
    l_.modem.leave(this, task_.running() && holdsTurn_);
    if (!task_.running()) return;
    l_.mail.abandon();
    task_.reset();
}

QString SendLoop::text(const char* id) const {
    return l_.texts.text(QLatin1String(id));
}

void SendLoop::tick() {
    if (l_.closing.isSet() || task_.running()) return;
    // A loop that may not run looks again now and then, not at the pace of a
    // busy one: a timer left at zero would keep the event loop spinning.
    const auto notNow = [this] {
        if (l_.timer.interval() < kBusyMs) l_.timer.setInterval(kBusyMs);
    };
    if (!mayRun()) return notNow();
    if (!l_.settings.boolean(twin_.enableKey)) {
        // A modem switched off keeps no row from the other one.
        if (enabled_) enabled_ = !l_.claims.release(twin_.number);
        return notNow();
    }
    enabled_ = true;
    // No second tick of this loop may start while this one waits.
    l_.timer.stop();
    task_ = runTick();
    task_.start([this] { tickEnded(); });
}

Task<SendLoop::Tick> SendLoop::runTick() {
    // An outcome that is not on disk yet comes first: sending another row,
    // or this one again, could not be told from the queue afterwards.
    if (!pending_.empty() && !writePending()) co_return Tick::StorageTrouble;
    if (awaiting_) co_return co_await settleAwaiting();
    co_return co_await serveOne();
}

void SendLoop::tickEnded() {
    Tick result = Tick::Failed;
    if (task_.failed()) {
        events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0197"));
        if (holdsTurn_) release();
    } else {
        result = task_.result();
    }
    const int interval = intervalAfter(result);
    backingOff_ = interval >= kBackOffMs && result != Tick::Idle;
    l_.timer.setInterval(interval);
    l_.view.close();
    // The program may have begun closing meanwhile: its timers stay stopped.
    if (!l_.closing.isSet()) l_.timer.start();
}

int SendLoop::intervalAfter(Tick result) {
    switch (result) {
        case Tick::Idle:
            return kIdleMs;
        case Tick::Served:
            // The next row goes at once: the modem's own answers set the pace.
            return gapLeft();
        case Tick::ModemBusy:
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
    if (unreachable_ || l_.modem.away() || !pending_.empty() || awaiting_) return;
    // The running tick took its row after looking at the queue; it sets the
    // next wait when it ends.
    if (task_.running()) return;
    // After a failed try a flood of new rows must not turn the back-off into
    // a try for every row; the operator asking for a row is heard at once.
    const int soon = backingOff_ && !evenWhenBusy ? kBusyMs : gapLeft();
    if (l_.timer.interval() > soon) l_.timer.setInterval(soon);
}

int SendLoop::gapLeft() const {
    const int gap = std::clamp(l_.settings.integer(kMinimumGap), 0, kLongestGapMs);
    if (gap == 0 || !lastStart_.isValid()) return 0;
    return int(std::max<qint64>(0, gap - lastStart_.elapsed()));
}

SendClaims::Take SendLoop::claim(MessageRow& row, bool markInFlight) {
    QSqlDatabase& db = l_.store.db();
    const bool transaction = db.transaction();
    row.c12 = twin_.number;
    const SendClaims::Take taken = l_.claims.take(row.cnp, twin_.number);
    bool ok = taken == SendClaims::Take::Taken && l_.store.post(row);
    // Marked as soon as it is claimed rather than just before its text goes
    // out: a crash in between then counts it as perhaps sent, which costs a
    // note and its one resend, never an unnoticed second copy.
    if (markInFlight) ok = ok && l_.claims.markInFlight(row.cnp, twin_.number);
    if (transaction) ok = endTransaction(db, ok);
    rowWritten();
    // Another loop took it since it was selected: nothing of it was written.
    if (taken == SendClaims::Take::TakenElsewhere) return taken;
    if (!ok) {
        // A claim that is not on disk keeps nothing from the other loop.
        storageFailed();
        return SendClaims::Take::Failed;
    }
    storageWorks();
    if (markInFlight) lastStart_.start();
    return taken;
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

// The modem's device is back after it went away: the queue is served at once,
// not after the back-off the outage built up. The port has told the operator;
// the outage needs no word of the loop's own when the modem answers.
void SendLoop::modemCameBack() {
    unreachableMs_ = kBackOffMs;
    unreachable_ = false;
    if (task_.running() || l_.closing.isSet()) return;
    if (l_.timer.isActive()) l_.timer.setInterval(gapLeft());
}

void SendLoop::modemAnswered() {
    unreachableMs_ = kBackOffMs;
    if (!unreachable_) return;
    unreachable_ = false;
    events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0500"));
}

SendLoop::Tick SendLoop::finish(Outcome outcome, Tick result) {
    pending_.push_back(std::move(outcome));
    return writePending() ? result : Tick::StorageTrouble;
}

bool SendLoop::writePending() {
    while (!pending_.empty()) {
        Outcome& outcome = pending_.front();
        QSqlDatabase& db = l_.store.db();
        const bool transaction = db.transaction();
        // A row deleted or replaced meanwhile is not brought back.
        std::optional<MessageRow> row = l_.store.find(outcome.key);
        bool ok = true;
        if (row) {
            outcome.apply(*row);
            ok = l_.store.post(*row);
        }
        const bool queued = row && (row->c7n == state::SmsQueued || row->c7n == state::MailQueued);
        if (!queued)
            ok = ok && l_.claims.unmark(outcome.key);
        else if (outcome.mayHaveGoneOut)
            ok = ok && l_.claims.awaitResend(outcome.key);
        else
            ok = ok && l_.claims.standDown(outcome.key);
        if (transaction) ok = endTransaction(db, ok);
        if (!ok) {
            storageFailed();
            return false;
        }
        storageWorks();
        rowWritten();
        const Outcome written = std::move(outcome);
        pending_.pop_front();
        if (row && written.announce) written.announce(*row);
    }
    return true;
}

Task<SendLoop::Tick> SendLoop::serveOne() {
    // However the tick was started, the minimum gap holds.
    if (gapLeft() > 0) co_return Tick::Served;
    l_.view.setQuery(l_.claims.selection(), l_.claims.selectionParams(twin_.number));
    l_.view.open();
    std::optional<MessageRow> row;
    if (l_.view.first()) row = l_.store.find(l_.view.currentKey());
    if (!row) co_return Tick::Idle;

    // Claimed before any wait, so that the other loop no longer selects it;
    // a row that fails without a try needs no claim of its own.
    if (sms_address::MailValid(row->c3)) {
        if (!l_.settings.boolean(QStringLiteral("MessageMail")) || !l_.mail.account().isComplete())
            co_return mailNotSetUp(*row);
        if (const auto end = unclaimed(claim(*row, true))) co_return *end;
        co_return co_await sendMail(*row);
    }
    switch (at_command::checkDestination(row->c3)) {
        case at_command::Destination::NotAPhoneNumber:
            co_return failAtOnce(*row, destination_check::fault(row->c3));
        case at_command::Destination::TooLong:
            co_return failAtOnce(*row, QStringLiteral("ID0503"));
        case at_command::Destination::Valid:
            break;
    }
    // The modem's device went away and is being brought back. A tick looks
    // too, at its own pace; while it is not back the row waits, without a try
    // and claimed by nobody, so the other modem may send it.
    if (l_.modem.away() && (l_.modem.inUse || !l_.modem.open())) {
        if (!l_.claims.release(twin_.number)) storageFailed();
        co_return Tick::Unreachable;
    }
    // The receive poller is using the modem: the row waits, claimed, for a later tick.
    const bool modemFree = !l_.modem.inUse;
    if (const auto end = unclaimed(claim(*row, modemFree))) co_return *end;
    if (!modemFree) co_return Tick::ModemBusy;
    co_return co_await sendSms(*row);
}

std::optional<SendLoop::Tick> SendLoop::unclaimed(SendClaims::Take take) {
    switch (take) {
        case SendClaims::Take::Taken:
            return std::nullopt;
        case SendClaims::Take::TakenElsewhere:
            // Another workstation was quicker: the next row is looked for at once.
            return Tick::Served;
        case SendClaims::Take::Failed:
            break;
    }
    return Tick::StorageTrouble;
}

// The modem is asked something, so that the answer to the text that went out
// comes before it or is known not to come.
Task<SendLoop::Tick> SendLoop::settleAwaiting() {
    ModemPort& m = l_.modem;
    if (m.inUse) co_return Tick::Failed;
    co_await m.turn(this);
    holdsTurn_ = true;
    m.restartIdleTimer();
    if (m.open()) {
        const AtReply r = co_await m.command("AT\r", dialogue_.patience.commandMs);
        // Answered without the late answer coming first: it will not come.
        if (r.answered() && awaiting_) lateAnswer({AtReply::End::TimedOut, {}, {}});
    }
    release();
    co_return Tick::Failed;
}

// A destination no modem can take fails without a try, saying why.
SendLoop::Tick SendLoop::failAtOnce(const MessageRow& row, const QString& noteId) {
    const QString failed = text("ID0056");
    const QString note = l_.texts.text(noteId);
    const int own = twin_.number;
    return finish({row.cnp,
                   [failed, note, own](MessageRow& r) {
                       r.c12 = own;
                       r.c7 = failed;
                       r.c7n = state::SmsFailed;
                       r.c5 = note;
                   },
                   {}},
                  Tick::Served);
}

// Nothing to try with: the row says what the operator has to set up.
SendLoop::Tick SendLoop::mailNotSetUp(const MessageRow& row) {
    const QString failed = text("ID0392"), note = text("ID0604");
    const int own = twin_.number;
    return finish({row.cnp,
                   [failed, note, own](MessageRow& r) {
                       r.c12 = own;
                       r.c7 = failed;
                       r.c7n = state::MailFailed;
                       r.c5 = note;
                   },
                   {}},
                  Tick::Served);
}

// The row is claimed and marked in flight.
Task<SendLoop::Tick> SendLoop::sendMail(MessageRow row) {
    const SmtpConnection::Result sent =
        co_await l_.mail.sending(row.c3, QStringLiteral("Mesaj"), row.c8);
    if (!sent.ok)
        events_.unlabelled(sent.connected ? QStringLiteral("ID0208") : QStringLiteral("ID0199"));

    const QDateTime now = Clock::current();
    const QString mailLabel = QStringLiteral("ID0410");
    if (sent.ok) {
        const QString sentText = text("ID0393");
        co_return finish({row.cnp,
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
    co_return finish({row.cnp,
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

Task<SendLoop::Tick> SendLoop::sendSms(MessageRow row) {
    ModemPort& m = l_.modem;
    co_await m.turn(this);
    holdsTurn_ = true;
    m.restartIdleTimer();
    const SmsDialogue::Options options{l_.settings.integer(QStringLiteral("Message CDS")),
                                       l_.settings.boolean(QStringLiteral("Delivery confirmation")),
                                       twin_.openFailureId, twin_.emptyTextFirst};
    const QString key = row.cnp;
    // Marked with the claim, in the same commit.
    const std::function<bool()> markedInFlight = [] { return true; };
    const SmsAttempt a = co_await dialogue_.run(row, options, markedInFlight);
    // Known before the port may close: closing it settles the answer as lost.
    if (a.answerMayCome) awaiting_ = key;
    release();
    if (a.closing) {
        // Nothing is written: the row keeps its claim and, if its text may
        // have gone out, its in-flight mark, for the next start to sort out.
        if (!a.bodyWritten) l_.claims.standDown(key);
        co_return Tick::Failed;
    }
    if (a.notMarked) {
        storageFailed();
        co_return Tick::StorageTrouble;
    }
    // The device went away before the text was written: the outage is not
    // the message's fault, and the port has told the operator. Once the text
    // may have gone out, the rules for a text whose fate is unknown hold.
    const bool wentAway = m.away() && !a.bodyWritten;
    if (!a.modemTookPart() || wentAway) {
        // Not the message's fault: it stays queued without a try, and either
        // modem may take it while this one is away.
        // A modem found gone after the mark was written got no text.
        if (a.marked && !a.bodyWritten && !l_.claims.standDown(key)) storageFailed();
        if (!unreachable_ && !m.away()) {
            unreachable_ = true;
            events_.shortForm(m.eventLabelId(), a.unreachableId);
        }
        if (!l_.claims.standDown(key) || !l_.claims.release(twin_.number)) storageFailed();
        co_return Tick::Unreachable;
    }
    modemAnswered();
    // Settled when the answer comes, or the modem answers something else.
    if (a.answerMayCome) co_return Tick::Failed;
    co_return finish(smsOutcome(key, a), a.failed ? Tick::Failed : Tick::Served);
}

// The network's answer to a text whose wait had ended, or word that it will
// not come. Either way the row's try is settled now.
void SendLoop::lateAnswer(const AtReply& reply) {
    if (!awaiting_) return;
    const QString key = std::exchange(awaiting_, std::nullopt).value();
    SmsAttempt a;
    a.unreachableId.clear();
    a.readAnswer(reply);
    if (a.failed) events_.shortForm(l_.modem.eventLabelId(), QStringLiteral("ID0197"));
    finish(smsOutcome(key, a), Tick::Served);
}

void SendLoop::release() {
    ModemPort& m = l_.modem;
    const bool closeLine = l_.settings.boolean(QStringLiteral("Close GSM line"));
    m.finishUse(closeLine);
    if (closeLine && m.isOpen()) events_.shortForm(m.eventLabelId(), QStringLiteral("ID0198"));
    holdsTurn_ = false;
    m.endTurn();
}

SendLoop::Outcome SendLoop::smsOutcome(const QString& key, const SmsAttempt& a) {
    if (a.fateUnknown) return unknownOutcome(key);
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
    // "; " and the text of the "+CMS ERROR" code, when there was one.
    const QString errorText =
        a.cmsError ? QStringLiteral("; ") + GetSMSError(*a.cmsError, l_.texts) : QString();
    return {key,
            [now, tries, failed, own, errorText](MessageRow& r) {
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

// The modem took the text and never said whether it was sent. As for a text
// caught on its way out by a crash, it goes once more at most, noted; the
// second time it is held back rather than risk a third copy.
SendLoop::Outcome SendLoop::unknownOutcome(const QString& key) {
    const QDateTime now = Clock::current();
    const QString label = l_.modem.eventLabelId();
    const QString again = text("ID0560"), withheld = text("ID0561"), failed = text("ID0056");
    const int own = twin_.number;
    Outcome outcome{key,
                    [this, key, now, own, again, withheld, failed](MessageRow& r) {
                        r.stamp(now);
                        ++r.c9;
                        if (r.c12 == own) r.c12 = 0;
                        if (!l_.claims.wasResent(key) && r.c9 < kSmsTriesUntilFailed) {
                            r.c5 = again;
                            return;
                        }
                        r.c5 = withheld;
                        r.c7 = failed;
                        r.c7n = state::SmsFailed;
                    },
                    [this, label](const MessageRow& r) {
                        if (r.c7n == state::SmsFailed)
                            events_.longForm(label, QStringLiteral("ID0197"), r.c3, r.c6);
                    }};
    outcome.mayHaveGoneOut = true;
    return outcome;
}
