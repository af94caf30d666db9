#pragma once

#include <QObject>
#include <functional>

#include "contacts/ContactSender.h"
#include "contacts/ContactStore.h"
#include "core/AppPaths.h"
#include "core/EventLog.h"
#include "core/RemoteBroadcaster.h"
#include "core/ShutdownFlag.h"
#include "engine/EngineTimers.h"
#include "exchange/MessageExchange.h"
#include "files/FileGateway.h"
#include "i18n/MessageTexts.h"
#include "i18n/Translator.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeHealth.h"
#include "intake/IntakeScanner.h"
#include "intake/MailIntake.h"
#include "intake/NetworkIntake.h"
#include "intake/SerialIntake.h"
#include "intake/SubmissionConverter.h"
#include "mail/HandledMail.h"
#include "mail/MailPoll.h"
#include "mail/SmtpConnection.h"
#include "modem/DeliveryReports.h"
#include "modem/ModemPort.h"
#include "modem/ModemReconnect.h"
#include "modem/ReceiveLoop.h"
#include "modem/ReceivedCopies.h"
#include "modem/SendLoop.h"
#include "remote/ClientiSMS.h"
#include "schedule/RestartCheck.h"
#include "schedule/Scheduler.h"
#include "schedule/WorkstationLock.h"
#include "settings/CurrentSettings.h"
#include "settings/SecretBox.h"
#include "store/Archive.h"
#include "store/ArchiveMover.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/MessageView.h"
#include "store/ParamStore.h"
#include "store/QueueCommands.h"
#include "store/RowKey.h"
#include "store/SendClaims.h"
#include "users/UserStore.h"

// The gateway itself: the database and the settings, both modems with their
// send and receive loops and delivery-report matchers, the intake channels and
// their scanner, the archive mover, the scheduler, outgoing mail and the event
// log, with the timers that drive them. It shows nothing: the main window
// shows what it tells and commands it; the headless program runs it alone.
class Gateway : public QObject {
    Q_OBJECT
public:
    // The database must be open; the gateway uses it for its whole life.
    Gateway(const AppPaths& paths, MainDatabase& db, QObject* parent = nullptr);
    ~Gateway() override;

    // Start-up, in this order: the rows and buffers, the settings, then the
    // timers. start() does all three.
    void StartApp();
    void applySettings();
    void startEngines();
    void start();
    // The language setting, as stored; the kept texts follow the interface texts.
    void readLanguage();
    void applyLanguage();
    // The stored settings changed behind the gateway's back: the language and
    // every setting are read again and applied.
    void reloadSettings();

    // Closing order: the flag that ends every wait first; while a modem port
    // is open a dialogue in progress is given its time (whileDialoguesEnd);
    // then ports, sockets, timers and views.
    void FormClose(const std::function<void()>& whileDialoguesEnd);
    bool isClosing() const { return closing_.isSet(); }
    bool portsOpen() const { return GSM1.isOpen() || GSM2.isOpen(); }
    // How long a dialogue in progress is given when the gateway closes.
    static constexpr int kClosingGraceMs = 5000;

    // The run switches of the groups "Procesare" (sending, receiving) and
    // "Colectare" (intake), and the pause while a bulk operation runs.
    bool processingRuns() const { return processing_; }
    bool collectingRuns() const { return collecting_; }
    void setProcessing(bool run) { processing_ = run; }
    void setCollecting(bool run) { collecting_ = run; }
    bool BulkOperationActive = false;

    // Who is logged in at the window, for the e-mails of scheduled jobs.
    std::function<QString()> operatorName;
    // A due job is offered to the operator; without one (the headless program)
    // it runs when an unanswered notice would have run it.
    std::function<void(const ScheduledNotice&)> announce;
    static constexpr int kUnattendedRunMs = 5000;

    // New rows are picked up within a second (the queue commands: whatever
    // the loops' pace; intake: only loops that are idle or backing off).
    void wakeSendLoops(bool evenWhenBusy);
    // Queues one text in the submission format now, bypassing the buffers.
    SubmissionConverter::Submitted submitNow(const QString& text);
    IntakeSettings intakeSettings();
    // Saves one finished row, as it is now, to the archive with every column.
    enum class ArchiveOutcome { Saved, Gone, NotFinished };
    ArchiveOutcome archiveRow(const QString& cnp);

    const AppPaths& paths() const { return paths_; }
    MainDatabase& database() { return db_; }
    RowKey& keys() { return keys_; }
    ParamStore& params() { return params_; }
    Translator& texts() { return texts_; }
    const MessageTexts& messageTexts() const { return messageTexts_; }
    EventLog& events() { return events_; }
    MessageStore& store() { return store_; }
    MessageView& messagesView() { return TB2; }
    CurrentSettings& settings() { return settings_; }
    const SmsLimits& smsLimits() const { return smsLimits_; }
    const QString& countryPrefix() const { return countryPrefix_; }
    EngineTimers& timers() { return timers_; }
    UserStore& users() { return users_; }
    QueueCommands& queue() { return queue_; }
    ArchiveMover& archiving() { return archiving_; }
    Scheduler& schedule() { return scheduler_; }
    ContactStore& contacts() { return contacts_; }
    ContactSender& contactSender() { return sender_; }
    ModemPort& modem(int number) { return number == 1 ? GSM1 : GSM2; }
    SerialLine& serialLine() { return serial_.line(); }
    IntakeBuffer& networkBuffer() { return bufferRetea_; }
    TNetServer& submissionServer() { return network_.server(); }
    TNetClient& submissionClient() { return network_.client(); }
    IntakeBuffer& mailBuffer() { return bufferMail_; }
    MailPoll& mailPoll() { return mailPoll_; }
    // Import and export of messages through the clipboard (a bulk operation).
    MessageExchange& exchange() { return exchange_; }
    // Brings a modem back whose device went away.
    ModemReconnect& reconnect(int number) { return number == 1 ? Reconnect1 : Reconnect2; }

    // The file gateway's pass over the watched folder, on the mail and file
    // poll while processing runs and no bulk operation does.
    void filePass();
    FileGateway& fileGateway() { return files_; }
    ClientiSMS& remoteClients() { return remotes_; }

    // The options as the operator saves them. Each value is checked before it
    // is stored; a refused one keeps its stored value. Then the new mail
    // password, unless it is empty (empty keeps the stored one), the automatic
    // start, and every setting applied. What could not be stored or applied
    // is returned, by setting, and logged as an event; the rest still is.
    struct SettingProblem {
        QString key;
        QString reason;
    };
    QList<SettingProblem> saveSettings(const QList<std::pair<QString, QVariant>>& values,
                                       const QString& newMailPassword);
    // What the last applySettings could not apply: a port that cannot be
    // listened on, a device that is missing or may not be opened, a folder
    // that cannot be made.
    const QList<SettingProblem>& settingProblems() const { return settingProblems_; }
    // The program the automatic start runs: the launcher beside this one, which
    // counts down before it starts the main program.
    QString autostartProgram;

    // The restart plan: the minute check remembers the restart it asked for
    // and the start of this run. Locking the session is for a program started
    // at a workstation, once its start-up has finished, when the plan asks.
    const RestartCheck& restartCheck() const { return restartCheck_; }
    void lockWorkstationAfterStart();
    WorkstationLock& workstationLock() { return workstationLock_; }

Q_SIGNALS:
    // Rows of "Messages" were written: the grid refreshes.
    void rowsChanged();
    // An SMS was received and stored.
    void smsReceived(const MessageRow& row);
    // The settings were loaded and applied to the engines.
    void settingsApplied();
    // Jobs were missed while the program was not running (once per run).
    void missedJobs();
    // A scheduled job's row was written.
    void jobRun();
    // The restart plan's hour has come: the program should hand over to the
    // launcher, which starts it again after these seconds. "Last restart" is
    // stored already. Nothing listens in the headless program, and then the
    // plan is not followed at all (its service manager restarts it).
    void restartDue(int seconds);

private:
    void wireIntake();
    void wireModems();
    void wireSchedule();
    void wireFiles();
    void wireRemoteClients();
    void runUnattended(const ScheduledNotice& notice);
    void Timer2Timer();
    void Timer4Timer();
    void Timer51Timer() { Send1.tick(); }
    void Timer52Timer() { Send2.tick(); }
    void Timer7Timer();
    void Timer8Timer();
    void TMCheckTimer();
    // The mail and file intake: the mail poll, then the file pass.
    void wireMail();
    void Timer6Timer();
    void rearmTimer6();
    // The options: what applying them left undone.
    void checkAppliedSettings();
    void noteSettingProblem(const QString& key, const QString& reason);
    QString deviceProblem(const QString& path);
    QList<SettingProblem> settingProblems_;

    AppPaths paths_;
    MainDatabase& db_;
    // The remote clients: the row hooks and the event log broadcast through them.
    ClientiSMS remotes_;
    RowKey keys_;
    ParamStore params_;
    Translator texts_;
    MessageTexts messageTexts_;
    EventLog events_;
    MessageStore store_;
    MessageView TB2, TB3, TB51, TB52, TB53;
    SecretBox secrets_;
    CurrentSettings settings_;
    // Outgoing mail: forwarded SMS, and one connection per send loop.
    SmtpConnection Mailw{QStringLiteral("Mailw")};
    SmtpConnection Mailw1{QStringLiteral("Mailw1")};
    SmtpConnection Mailw2{QStringLiteral("Mailw2")};
    EngineTimers timers_;
    ShutdownFlag closing_;
    bool processing_ = true;
    bool collecting_ = true;
    // The two modems.
    ModemPort GSM1{1, {timers_.Timer51, timers_.Timer7, timers_.TMRestCom1, closing_}};
    ModemPort GSM2{2, {timers_.Timer52, timers_.Timer7, timers_.TMRestCom2, closing_}};

    UserStore users_;
    QueueCommands queue_{store_, messageTexts_};
    SendClaims claims_{store_, messageTexts_};
    // The archive months under "Messages/", and the hourly and bulk moves into them.
    Archive archive_{paths_.archiveDir, store_, events_, texts_, messageTexts_};
    ArchiveMover archiving_{archive_, store_, closing_};
    // The intake's event lines; whether intake text reaches the disk (submitters
    // are turned away while it does not).
    ModemEvents intakeEvents_{texts_, messageTexts_, events_};
    IntakeHealth intakeHealth_{intakeEvents_};
    // The five intake buffers, in the order the scanner visits them.
    IntakeBuffer bufferRetea_{QStringLiteral("BufferRetea"), db_.db()};
    IntakeBuffer bufferSerial_{QStringLiteral("BufferSerial"), db_.db()};
    IntakeBuffer bufferMail_{QStringLiteral("BufferMail"), db_.db()};
    IntakeBuffer bufferFisier_{QStringLiteral("BufferFisier"), db_.db()};
    IntakeBuffer bufferSMS_{QStringLiteral("BufferSMS"), db_.db()};
    SubmissionConverter converter_{store_, users_, messageTexts_, texts_, events_};
    IntakeScanner scanner_{
        {&bufferRetea_, &bufferSerial_, &bufferMail_, &bufferFisier_, &bufferSMS_}, converter_};
    // The serial intake line, and submissions over TCP (the server, or the
    // client when a peer is configured).
    SerialIntake serial_{bufferSerial_, timers_.Timer12, timers_.Timer4, closing_};
    NetworkIntake network_{bufferRetea_, timers_.Timer11, timers_.Timer4, closing_};
    // Submissions dropped as files into the watched folder.
    FileGateway files_{bufferFisier_, timers_.Timer4, closing_};
    // Scheduled jobs: the check of every fifth minute and the runs; a job
    // offered to nobody runs after the notice's time.
    Scheduler scheduler_{db_.db()};
    QTimer unattendedRun_;

    QString countryPrefix_ = QStringLiteral("0040");
    SmsLimits smsLimits_;
    // The send loops of modem 1 and modem 2.
    SendLoop Send1{SendLoop::Twin::modem(1), sendLinks(timers_.Timer51, TB51, GSM1, Mailw1)};
    SendLoop Send2{SendLoop::Twin::modem(2), sendLinks(timers_.Timer52, TB52, GSM2, Mailw2)};
    SendLoop::Links sendLinks(QTimer& timer, MessageView& view, ModemPort& modem,
                              SmtpConnection& mail) {
        return {timer,     view,       store_,        claims_, modem,   mail,
                settings_, smsLimits_, messageTexts_, texts_,  events_, closing_};
    }
    // The receive side of modem 1 and modem 2.
    ReceiveLoop Receive1{ReceiveLoop::Twin::modem(1), receiveLinks(GSM1)};
    ReceiveLoop Receive2{ReceiveLoop::Twin::modem(2), receiveLinks(GSM2)};
    ReceiveLoop::Links receiveLinks(ModemPort& modem) {
        return {modem, store_, settings_, messageTexts_, texts_, events_, closing_};
    }
    // The delivery-report matchers of modem 1 and modem 2.
    ModemEvents modemEvents_{texts_, messageTexts_, events_};
    DeliveryMatcher Conf1{1, QStringLiteral("ID0190"), store_, messageTexts_, modemEvents_};
    DeliveryMatcher Conf2{2, QStringLiteral("ID0191"), store_, messageTexts_, modemEvents_};
    ReceivedCopies receivedCopies_{settings_, messageTexts_, Mailw, modemEvents_};
    // The address book, and the sends to its contacts.
    ContactStore contacts_{db_.db()};
    ContactSender sender_{contacts_, store_, messageTexts_, texts_, events_};
    // Incoming mail: the poll of the mailbox and the feeder of the e-mail
    // buffer, with the ids of mails taken but not yet gone from the server.
    HandledMail handledMail_{db_.db()};
    MailPoll mailPoll_{handledMail_};
    MailIntake mailIntake_{bufferMail_, timers_.Timer4, store_,
                           contacts_,   handledMail_,   messageTexts_};

    // The restart plan and the session lock.
    void TMRestartTimerTimer();
    RestartCheck restartCheck_;
    WorkstationLock workstationLock_{texts_, events_};
    // Import and export of messages: the engines pause while either runs.
    MessageExchange exchange_{
        {store_, messageTexts_, texts_, events_, smsLimits_, BulkOperationActive}};
    void wireExchange();

    // A modem unplugged and plugged back in is found again without a restart.
    ModemReconnect Reconnect1{GSM1, modemEvents_, closing_};
    ModemReconnect Reconnect2{GSM2, modemEvents_, closing_};
    void wireReconnect();
};
