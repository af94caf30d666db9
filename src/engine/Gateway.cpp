#include "engine/Gateway.h"

#include <QMetaMethod>
#include <algorithm>

#include "core/Clock.h"
#include "remote/RemoteLogin.h"
#include "schedule/RestartTimetable.h"
#include "schedule/ScheduleKeys.h"
#include "store/Schema.h"

namespace {

int pollSeconds(const CurrentSettings& settings, const char* key) {
    return std::clamp(settings.integer(QLatin1String(key)), 10, 999);
}

}  // namespace

Gateway::Gateway(const AppPaths& paths, MainDatabase& db, QObject* parent)
    : QObject(parent),
      paths_(paths),
      db_(db),
      params_(db.connectionName()),
      texts_(db.connectionName()),
      events_(remotes_),
      store_(db.db(), keys_, remotes_),
      TB2(QStringLiteral("TB2"), store_),
      TB3(QStringLiteral("TB3"), store_),
      TB51(QStringLiteral("TB51"), store_),
      TB52(QStringLiteral("TB52"), store_),
      TB53(QStringLiteral("TB53"), store_),
      secrets_(paths.secretKeyFile()),
      users_(db.connectionName(), keys_) {
    // On a database shared with other workstations, claims carry this one's name.
    if (db.onServer()) claims_.setWorkstation(paths.workstation);
    // The text table and the language come first: every engine speaks through them.
    texts_.installShipped();
    texts_.open();
    users_.useTexts(&texts_);
    readLanguage();
    messageTexts_.clear();

    wireIntake();
    wireModems();
    wireSchedule();
    wireMail();
    wireFiles();
    wireRemoteClients();
    sender_.wakeSendLoops = [this] { wakeSendLoops(false); };
    connect(&sender_, &ContactSender::sendFinished, this, &Gateway::rowsChanged);
    connect(&archiving_, &ArchiveMover::finished, this, &Gateway::rowsChanged);
    connect(&timers_.Timer2, &QTimer::timeout, this, &Gateway::Timer2Timer);
    connect(&timers_.Timer8, &QTimer::timeout, this, &Gateway::Timer8Timer);
    connect(&timers_.TMCheck, &QTimer::timeout, this, &Gateway::TMCheckTimer);
    connect(&timers_.TMRestartTimer, &QTimer::timeout, this, &Gateway::TMRestartTimerTimer);
    wireExchange();
    wireReconnect();
}

// A modem switched off in the options is not opened again behind the operator's back.
void Gateway::wireReconnect() {
    for (const int n : {1, 2}) {
        reconnect(n).wanted = [this, n] {
            return settings_.boolean(QStringLiteral("Modem GSM%1").arg(n));
        };
        reconnect(n).closeAfterUse = [this] {
            return settings_.boolean(QStringLiteral("Close GSM line"));
        };
    }
}

// Imported rows are sent once the import is over (the loops pause while it
// runs); the grid shows them then.
void Gateway::wireExchange() {
    connect(&exchange_, &MessageExchange::rowsQueued, this, [this] { wakeSendLoops(true); });
    connect(&exchange_, &MessageExchange::finished, this, [this](const MessageExchange::Result& r) {
        if (!r.import || isClosing()) return;
        wakeSendLoops(true);
        Q_EMIT rowsChanged();
    });
}

Gateway::~Gateway() = default;

void Gateway::wireIntake() {
    connect(&timers_.Timer4, &QTimer::timeout, this, &Gateway::Timer4Timer);
    // Intake events: unfinished submissions given up by their senders.
    for (IntakeChannel* c : {&network_.channel(), &serial_.channel()})
        c->notice = [this](const QString& id) { intakeEvents_.unlabelled(id); };
    scanner_.notice = network_.channel().notice;
    network_.cannotListen = [this](const QString& where, const QString& reasonId,
                                   const QString& error) {
        intakeEvents_.withCause(QStringLiteral("ID0551"), where, reasonId, error);
    };
    for (IntakeBuffer* b :
         {&bufferRetea_, &bufferSerial_, &bufferMail_, &bufferFisier_, &bufferSMS_})
        b->setHealth(&intakeHealth_);
    scanner_.setHealth(&intakeHealth_);
    // While submissions could only be kept in memory, new submitters are turned away.
    intakeHealth_.changed = [this](bool ok) { network_.setAccepting(ok); };
    // A sender at the door is the moment to try the writes again: the first
    // one after space returns is served, not turned away until the next scan.
    network_.server().acceptAgain = [this] { return scanner_.retryWrites(); };
    // A new row is picked up at the next second by a send loop that was idle.
    converter_.wakeSendLoops = [this] { wakeSendLoops(false); };
    // A submission whose sender's password was being checked (on a worker
    // thread) is converted as soon as the answer is in.
    users_.setCheckAnswered([this] { Timer4Timer(); });
}

void Gateway::wireMail() {
    connect(&timers_.Timer6, &QTimer::timeout, this, &Gateway::Timer6Timer);
    mailPoll_.take = [this](const QString& account, const QString& id, const MailText& mail) {
        const bool taken = mailIntake_.take(account, id, mail);
        if (taken) Q_EMIT rowsChanged();
        return taken;
    };
    mailPoll_.event = [this](const QString& id) { intakeEvents_.unlabelled(id); };
}

void Gateway::wireModems() {
    connect(&timers_.Timer51, &QTimer::timeout, this, &Gateway::Timer51Timer);
    connect(&timers_.Timer52, &QTimer::timeout, this, &Gateway::Timer52Timer);
    for (SendLoop* loop : {&Send1, &Send2}) {
        loop->mayRun = [this] { return processing_ && !BulkOperationActive; };
        loop->rowWritten = [this] { Q_EMIT rowsChanged(); };
    }
    connect(&timers_.Timer7, &QTimer::timeout, this, &Gateway::Timer7Timer);
    for (DeliveryMatcher* m : {&Conf1, &Conf2}) {
        m->rowWritten = [this] { Q_EMIT rowsChanged(); };
        // A row may have left for the archive before its report came.
        m->inArchive = [this](const ReportWindow& w, const QString& reference, int sentBy,
                              const std::function<void(MessageRow&)>& update) {
            return archive_.updateFirstSent(w.day, w.lower, w.upper, reference, sentBy, update);
        };
    }
    // Each modem's status reports go to its own matcher.
    for (auto [loop, matcher] : {std::pair{&Receive1, &Conf1}, std::pair{&Receive2, &Conf2}}) {
        loop->reported = [matcher](const StatusReport& r) { return matcher->ConfirmareMesaj(r); };
        loop->countryPrefix = [this] { return countryPrefix_; };
        loop->stored = [this](const MessageRow& row, int index) {
            Q_EMIT rowsChanged();
            receivedCopies_.copy(Clock::current(), index, row.c3, row.c8);
            Q_EMIT smsReceived(row);
        };
    }
    connect(&timers_.TMRestCom1, &QTimer::timeout, &GSM1, &ModemPort::TMRestComTimer);
    connect(&timers_.TMRestCom2, &QTimer::timeout, &GSM2, &ModemPort::TMRestComTimer);
}

// The file pass shares the mail and file poll: the poll waits while a pass
// runs and starts its countdown again when the pass is over.
void Gateway::wireFiles() {
    files_.failed = [this] { intakeEvents_.unlabelled(QStringLiteral("ID0202")); };
    files_.skipped = [this](const QString& name, const QString& whyId) {
        intakeEvents_.withCause(QStringLiteral("ID0670"), incoming_files::printable(name), whyId,
                                {});
    };
    files_.finished = [this] { rearmTimer6(); };
}

void Gateway::filePass() {
    // A pass under way arms the poll again itself when it ends.
    if (files_.busy()) return;
    timers_.Timer6.stop();
    if (isClosing() || !processing_ || BulkOperationActive ||
        !files_.startPass(FileGateway::Options::fromSettings(settings_)))
        rearmTimer6();
}

// A due job is offered; the scheduler runs it when the offer is taken.
void Gateway::wireSchedule() {
    unattendedRun_.setSingleShot(true);
    unattendedRun_.setInterval(kUnattendedRunMs);
    connect(&unattendedRun_, &QTimer::timeout, this,
            [this] { scheduler_.runPending(scheduler_.pendingJob()); });
    scheduler_.announce = [this](const ScheduledNotice& n) {
        if (announce)
            announce(n);
        else
            runUnattended(n);
    };
    scheduler_.missedJobs = [this] { Q_EMIT missedJobs(); };
    // A job left waiting too long behind a confirmation: which one and for when.
    scheduler_.lateJob = [this](const ScheduledNotice& n) {
        modemEvents_.withReference(
            QStringLiteral("ID0359"), QStringLiteral("ID0590"), QStringLiteral("ID0367"),
            n.destination + QStringLiteral("  ") +
                schedule_keys::keyMoment(n.key).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    };
    scheduler_.invalidJob = [this](const QString&, const QString& destination) {
        modemEvents_.withReference(QStringLiteral("ID0359"), QStringLiteral("ID0530"),
                                   QStringLiteral("ID0367"), destination);
    };
    // Scheduled SMS carry the schedule's name as their user, their e-mails
    // the name of whoever is logged in.
    scheduler_.send = [this](const ScheduledSend& s) {
        const int sent = sender_.Trimitemesaje(s.destination, s.text, s.mail, s.sms,
                                               messageTexts_.text(QStringLiteral("ID0359")),
                                               operatorName ? operatorName() : QString());
        // A mistyped category, or one whose contacts were all deleted, would
        // otherwise run without a trace.
        if (sent == 0)
            modemEvents_.withReference(QStringLiteral("ID0359"), QStringLiteral("ID0615"),
                                       QStringLiteral("ID0367"), s.destination);
        return sent;
    };
    scheduler_.jobRun = [this] { Q_EMIT jobRun(); };
}

// Remote clients log in as users with the remote flag; their passwords are
// checked on a worker thread, never on this one, and a check that has not
// ended is asked again at the server's next round.
void Gateway::wireRemoteClients() {
    remotes_.checkLogin = remoteLogin(users_);
    remotes_.notice = [this](const QString& textId, const QString& peer, const QString& causeId,
                             const QString& detail) {
        intakeEvents_.withCause(textId, peer, causeId, detail);
    };
    remotes_.cannotListen = [this](const QString& port, const QString& error) {
        intakeEvents_.withCause(QStringLiteral("ID0684"), port, {}, error);
    };
    // Clients whose user may see the modems' conversation read the same rings
    // as its window.
    remotes_.conversation = [this](int n) -> const AtTranscript* {
        return n == 1 || n == 2 ? &modem(n).transcript() : nullptr;
    };
}

// Nobody can confirm a job here: every job, also one that asks for a
// confirmation, runs when a notice left unanswered would have run it.
void Gateway::runUnattended(const ScheduledNotice&) {
    unattendedRun_.start();
}

void Gateway::StartApp() {
    keys_.seedFromEntropy();
    TB2.setQuery(QStringLiteral("ORDER BY CNP ASC"));
    for (MessageView* v : {&TB3, &TB51, &TB52, &TB53}) v->setQuery({});
    // Text left in the buffers by the previous run is scanned again.
    for (IntakeBuffer* b :
         {&bufferMail_, &bufferSMS_, &bufferSerial_, &bufferRetea_, &bufferFisier_})
        b->load();
    if (!TB2.open()) {
        schema::ensureTable(db_.db(), schema::messages());
        TB2.open();
    }
    // Before any loop runs: rows a crash left on their way out are sent again
    // at most once more, and no row stays claimed by a loop that is gone.
    claims_.recover();
    // Moving to the last row is the grid's job: it reads rows lazily, so
    // a long table costs nothing here.
    for (MessageView* v : {&TB51, &TB52, &TB53}) v->open();
}

// Loads every setting and configures what depends on them; runs at start-up
// and again whenever the settings changed (the options saved, a SIGHUP).
void Gateway::applySettings() {
    settings_.load(params_, secrets_);
    smsLimits_ = settings_.partLimits();
    sender_.limits = smsLimits_;
    countryPrefix_ = settings_.countryPrefix();
    const MailAccount account = MailAccount::fromSettings(settings_);
    for (SmtpConnection* c : {&Mailw, &Mailw1, &Mailw2}) c->configure(account);
    GSM1.line().SetSetari(settings_.string(QStringLiteral("Settings GSM1")));
    GSM2.line().SetSetari(settings_.string(QStringLiteral("Settings GSM2")));
    GSM1.line().setDeviceSetting(settings_.string(QStringLiteral("Device GSM1")));
    GSM2.line().setDeviceSetting(settings_.string(QStringLiteral("Device GSM2")));
    // The operator may have changed a modem or its line: each gets its whole set-up again.
    for (ModemPort* m : {&GSM1, &GSM2}) m->known().forget();
    serial_.configure(settings_);
    network_.configure(settings_);
    FileGateway::createFolders(settings_);
    mailIntake_.setMode(mail_decision::Mode::fromSettings(settings_, smsLimits_));
    timers_.Timer6.setInterval(pollSeconds(settings_, "Check Mail") * 1000);
    remotes_.configure(settings_.boolean(QStringLiteral("MessageUsers")),
                       settings_.string(QStringLiteral("MessageSocket2")));
    // The options: the receive poll, and what could not be applied.
    timers_.Timer7.setInterval(pollSeconds(settings_, "Check SMS") * 1000);
    // The modems' conversation: whether message texts are shown in it.
    for (ModemPort* m : {&GSM1, &GSM2})
        m->transcript().hideTexts =
            settings_.boolean(QStringLiteral("Hide texts in modem conversation"));
    checkAppliedSettings();
    Q_EMIT settingsApplied();
}

void Gateway::startEngines() {
    scheduler_.restartMinuteWatch();
    timers_.TMRestCom1.stop();
    timers_.TMRestCom2.stop();
    for (QTimer* t : {&timers_.Timer2, &timers_.Timer4, &timers_.Timer51, &timers_.Timer52})
        t->start();
    timers_.Timer6.start(pollSeconds(settings_, "Check Mail") * 1000);
    timers_.Timer7.start(pollSeconds(settings_, "Check SMS") * 1000);
    timers_.TMCheck.start();
    timers_.Timer8.start();
    // The restart plan counts this start as served: a program started inside
    // a chosen hour does not restart in it.
    const QString lastRestart = QStringLiteral("Last restart");
    restartCheck_ =
        RestartCheck(params_.Param_Exists(lastRestart) ? params_.GetParam_DateTime(lastRestart, {})
                                                       : QDateTime(),
                     Clock::current());
    timers_.TMRestartTimer.start();
}

void Gateway::start() {
    applyLanguage();
    StartApp();
    applySettings();
    startEngines();
}

void Gateway::readLanguage() {
    if (params_.Param_Exists(QStringLiteral("Language")))
        texts_.setLanguage(params_.GetParam_Integer(QStringLiteral("Language"), 0));
    if (params_.Param_Exists(QStringLiteral("Force right to left")))
        texts_.setRightToLeft(
            params_.GetParam_Boolean(QStringLiteral("Force right to left"), false));
}

void Gateway::reloadSettings() {
    readLanguage();
    applyLanguage();
    applySettings();
}

void Gateway::applyLanguage() {
    messageTexts_.refresh(texts_);
}

void Gateway::FormClose(const std::function<void()>& whileDialoguesEnd) {
    closing_.raise();
    unattendedRun_.stop();
    // An import or export ends with the program; its committed steps stay.
    exchange_.stop();
    if (portsOpen() && whileDialoguesEnd) whileDialoguesEnd();
    timers_.TMCheck.stop();
    serial_.close();
    GSM1.close();
    GSM2.close();
    network_.close();
    mailPoll_.abandon();
    remotes_.close();
    for (QTimer* t : timers_.engineTimers()) t->stop();
    for (MessageView* v : {&TB2, &TB3, &TB51, &TB52, &TB53}) v->close();
}

void Gateway::wakeSendLoops(bool evenWhenBusy) {
    for (SendLoop* loop : {&Send1, &Send2}) loop->wake(evenWhenBusy);
}

IntakeSettings Gateway::intakeSettings() {
    return {settings_.boolean(QStringLiteral("Authentification")),
            settings_.boolean(QStringLiteral("Send user name")),
            settings_.boolean(QStringLiteral("Send all messages")), countryPrefix_, smsLimits_};
}

SubmissionConverter::Submitted Gateway::submitNow(const QString& text) {
    const SubmissionConverter::Submitted s = converter_.submitNow(text, intakeSettings());
    if (s.queued) Q_EMIT rowsChanged();
    return s;
}

Gateway::ArchiveOutcome Gateway::archiveRow(const QString& cnp) {
    archive_.recover();
    // The engines ran while the question was open: a delivery report may have
    // changed the row, the hourly move taken it, an operator elsewhere changed
    // it. What is archived is the row as it is now, if it is still there to save.
    const std::optional<MessageRow> row = store_.find(cnp);
    if (!row) return ArchiveOutcome::Gone;
    if (!Archive::finishedStates().contains(row->c7n)) return ArchiveOutcome::NotFinished;
    archive_.move({*row}, Archive::Columns::All);
    archive_.close();
    return ArchiveOutcome::Saved;
}

void Gateway::Timer4Timer() {
    if (isClosing() || !collecting_ || scanner_.busy()) return;
    const bool activity = scanner_.Timer4Timer(intakeSettings());
    // Text kept in memory while the disk is full is tried again every second.
    timers_.Timer4.setInterval(activity ? 100 : intakeHealth_.ok() ? 10000 : 1000);
    if (activity) Q_EMIT rowsChanged();
}

void Gateway::Timer2Timer() {
    if (isClosing()) return;
    scheduler_.tick(Clock::current());
}

// Both modems are polled at once; each reads what it lists in the same turn.
void Gateway::Timer7Timer() {
    if (isClosing() || !processing_ || BulkOperationActive ||
        !settings_.boolean(QStringLiteral("Read SMS")))
        return;
    timers_.Timer7.setInterval(pollSeconds(settings_, "Check SMS") * 1000);
    Receive1.poll();
    Receive2.poll();
}

// The first run comes a minute after start-up, then one every hour.
void Gateway::Timer8Timer() {
    if (isClosing()) return;
    timers_.Timer8.setInterval(3600000);
    archiving_.start(ArchiveMover::Selection::Finished,
                     settings_.integer(QStringLiteral("Buffer")));
}

void Gateway::TMCheckTimer() {
    if (isClosing()) return;
    timers_.TMCheck.setInterval(60000);
    serial_.keepAlive();
    network_.keepAlive(settings_);
}

// The timer stays off while the mail poll and then the file pass run, so a
// slow server or a long pass never brings a second one; the pass arms it again
// when it has ended.
void Gateway::Timer6Timer() {
    timers_.Timer6.stop();
    if (!isClosing() && processing_ && !BulkOperationActive && mailPollWanted(settings_)) {
        mailPoll_.start(IncomingAccount::fromSettings(settings_), [this] { filePass(); });
        return;
    }
    filePass();
}

void Gateway::rearmTimer6() {
    if (!isClosing()) timers_.Timer6.start(pollSeconds(settings_, "Check Mail") * 1000);
}

void Gateway::TMRestartTimerTimer() {
    if (isClosing() || !isSignalConnected(QMetaMethod::fromSignal(&Gateway::restartDue))) return;
    const QDateTime now = Clock::current();
    const RestartTimetable plan = RestartTimetable::fromSettings(settings_);
    if (!restartCheck_.due(plan, now)) return;
    // Stored before the hand-over, so that the next run knows the hour was
    // served; kept here too, so that a restart that does not happen (or a
    // store that refused the write) does not bring a second one each minute.
    params_.SetParam_DateTime(QStringLiteral("Last restart"), now);
    restartCheck_.restarted(now);
    Q_EMIT restartDue(plan.delay);
}

void Gateway::lockWorkstationAfterStart() {
    if (settings_.boolean(QStringLiteral("Workstation lock"))) workstationLock_.lock();
}
