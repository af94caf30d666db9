#pragma once

#include <QHash>
#include <QLabel>
#include <QMainWindow>

#include "app/MainTimers.h"
#include "contacts/ContactSendCommands.h"
#include "contacts/ContactSender.h"
#include "contacts/ContactStore.h"
#include "core/AppPaths.h"
#include "core/EventLog.h"
#include "core/ShutdownFlag.h"
#include "i18n/MessageTexts.h"
#include "i18n/QtTranslations.h"
#include "i18n/Translator.h"
#include "intake/IntakeBuffer.h"
#include "intake/IntakeHealth.h"
#include "intake/IntakeScanner.h"
#include "intake/NetworkIntake.h"
#include "intake/SerialIntake.h"
#include "mail/SmtpConnection.h"
#include "modem/DeliveryReports.h"
#include "modem/ModemPort.h"
#include "modem/ReceiveLoop.h"
#include "modem/ReceivedCopies.h"
#include "modem/SendLoop.h"
#include "schedule/Scheduler.h"
#include "settings/CurrentSettings.h"
#include "settings/SecretBox.h"
#include "store/Archive.h"
#include "store/ArchiveMover.h"
#include "store/MainDatabase.h"
#include "store/MessageStore.h"
#include "store/MessageView.h"
#include "store/ParamStore.h"
#include "store/QueueCommands.h"
#include "store/RemoteBroadcaster.h"
#include "store/RowKey.h"
#include "store/SendClaims.h"
#include "users/LoginState.h"
#include "users/UserStore.h"

class QAction;
class TAboutbox;
class TErrorLog;
class TVerificare;
class TParola;
class MessageGrid;
class TMesajForm;
class TEditeaza;
class TUsers;
class TTrimite;
class TProgramare;
class TClienti;
class ToolPages;
class TrayIcon;

// The main window. It owns the store, the engines and their timers, and
// starts them in a fixed order; its handlers only call into the engines.
class TVelmoraSMS : public QMainWindow {
    Q_OBJECT
public:
    IntakeBuffer& networkBuffer() { return bufferRetea_; }
    TNetServer& submissionServer() { return network_.server(); }
    TNetClient& submissionClient() { return network_.client(); }
    // The database must be open; the window uses it for its whole life.
    TVelmoraSMS(const AppPaths& paths, MainDatabase& db, QWidget* parent = nullptr);
    ~TVelmoraSMS() override;

    // Records one event line: the monitor, the status bar, the remote clients.
    void Evenimente(const QString& line) { events_.Evenimente(line); }
    void SchimbaLimba();
    // Applies the rights of the logged-in user to the commands and the grid.
    void Activare(bool SignedIn, bool ManageRights, bool SettingsRights, bool AdminRights);
    void Action1Execute();  // log in
    void Action2Execute();  // log out

    UserStore& users() { return users_; }
    MessageGrid& grid() const { return *grid_; }
    TEditeaza& editDialog() const { return *editeaza_; }
    TClienti& contactsWindow() const { return *contactsWindow_; }
    TMesajForm& viewDialog() const { return *mesajForm_; }
    // Asks the operator to confirm a command; the text is an interface text.
    std::function<bool(const QString& text)> confirm;
    // Tells the operator why a command could not be done (an error box with OK).
    std::function<void(const QString& text)> showError;
    // Tells the operator why a command did less than asked (a message box with OK).
    std::function<void(const QString& text)> showNote;
    // Refreshes the grid, throttled for long tables.
    void DBRefresh();
    bool restarting = false;

    QAction* action(int number) const { return actions_.value(number); }
    MainTimers& timers() { return timers_; }
    ArchiveMover& archiving() { return archiving_; }
    ParamStore& params() { return params_; }
    CurrentSettings& settings() { return settings_; }
    Translator& texts() { return texts_; }
    const MessageTexts& messageTexts() const { return messageTexts_; }
    EventLog& events() { return events_; }
    MessageStore& store() { return store_; }
    TVerificare* notice() const { return notice_; }
    TTrimite& sendDialog() const { return *trimite_; }
    ContactStore& contacts() { return contacts_; }
    ContactSender& contactSender() { return sender_; }
    TErrorLog* errorLog() const { return errorLog_; }
    TProgramare* scheduleWindow() const { return programare_; }
    Scheduler& schedule() { return scheduler_; }
    // Balloons telling of scheduled jobs missed while the program was not running.
    int missedJobBalloons() const { return missedJobBalloons_; }

    int startupRuns() const { return startupRuns_; }
    bool isClosing() const { return closing_.isSet(); }
    ModemPort& modem(int number) { return number == 1 ? GSM1 : GSM2; }
    SerialLine& serialLine() { return serial_.line(); }
    // How long the closing notice stays while a modem port is open.
    int closingNoticeMs = 5000;
    int closingNoticesShown() const { return closingNoticesShown_; }
    bool processingRuns() const;  // group "Procesare" switched on
    bool collectingRuns() const;  // group "Colectare" switched on
    const QString& countryPrefix() const { return countryPrefix_; }
    QString statusPanel(int index) const;
    // Whether the grid with its phone column is on screen (an operator is logged in).
    bool gridShowsPhones() const { return gridShowsPhones_; }

    bool BulkOperationActive = false;
    // Commands that have their window or engine; the others stay disabled
    // whatever the rights, rather than offering a button that does nothing.
    bool isWired(int number) const { return wired_.contains(number); }
    LoginState loginState;

Q_SIGNALS:
    // The start-up step has run: the engines are armed.
    void startedUp();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void FormClose();
    void createActions();
    void createStatusBar();
    void createSecondaryWindows();
    void armStartup();
    void ApplicationEvents1Idle();
    void TMStartTimer();
    void StartApp();
    void applySettings();
    void Timer3Timer();
    void Timer2Timer();
    void wireSchedule();
    void announceJob(const ScheduledNotice& notice);
    void showMissedJobs();
    void Timer4Timer();
    void Timer51Timer() { Send1.tick(); }
    void Timer7Timer();
    void Timer52Timer() { Send2.tick(); }
    IntakeSettings intakeSettings();
    void Timer8Timer();
    void TMCheckTimer();
    void showEventLine(const QString& line);
    bool enginesPaused() const { return closing_.isSet() || BulkOperationActive; }
    void showClosingNotice();

    bool FormCloseQuery();
    void wire(int number, void (TVelmoraSMS::*handler)());
    void createGrid();
    // New rows are picked up within a second (the queue commands: whatever
    // the loops' pace; intake: only loops that are idle or backing off).
    void wakeSendLoops(bool evenWhenBusy);
    std::optional<MessageRow> currentRow() const;
    bool confirmed(const char* textId);
    void runOnCurrent(const char* confirmId, bool (QueueCommands::*command)(MessageRow&),
                      bool wake);
    void runOnAll(const char* confirmId, int (QueueCommands::*command)(), bool wake);
    void viewCurrent(bool modal);
    void Action6Execute();
    void Action12Execute();
    void Action18Execute();
    void Action19Execute();
    void Action22Execute();
    void Action23Execute();
    void Action24Execute();
    void Action25Execute();
    void Action26Execute();
    void Action34Execute();
    void Action35Execute();
    void Action41Execute();
    // Saves to the archive: the current row, or many rows after a confirmation.
    void Action20Execute();
    void Action21Execute();
    void Action31Execute();
    void Action32Execute();
    void Action33Execute();
    void Action40Execute();
    void saveMany(const char* confirmId, ArchiveMover::Selection selection);
    void DBGrid1DblClick();
    void Action3Execute();
    void Action14Execute();
    void Action16Execute();
    void Action17Execute();
    void Action37Execute();
    void Action7Execute();
    void Action9Execute();
    void Action4Execute();
    void Action5Execute();
    void setRunSwitch(QAction* start, QAction* stop, bool run);

    AppPaths paths_;
    MainDatabase& db_;
    RemoteBroadcaster remotes_;  // no remote clients yet: every broadcast goes nowhere
    RowKey keys_;
    ParamStore params_;
    Translator texts_;
    MessageTexts messageTexts_;
    QtTranslations qtTexts_;
    EventLog events_;
    MessageStore store_;
    MessageView TB2, TB3, TB51, TB52, TB53;
    SecretBox secrets_;
    CurrentSettings settings_;
    // Outgoing mail: forwarded SMS, and one connection per send loop.
    SmtpConnection Mailw{QStringLiteral("Mailw")};
    SmtpConnection Mailw1{QStringLiteral("Mailw1")};
    SmtpConnection Mailw2{QStringLiteral("Mailw2")};
    MainTimers timers_;
    ShutdownFlag closing_;
    // The two modems.
    ModemPort GSM1{1, {timers_.Timer51, timers_.Timer7, timers_.TMRestCom1, closing_}};
    ModemPort GSM2{2, {timers_.Timer52, timers_.Timer7, timers_.TMRestCom2, closing_}};

    QHash<int, QAction*> actions_;
    QSet<int> wired_;
    UserStore users_;
    TParola* parola_ = nullptr;
    TUsers* usersWindow_ = nullptr;
    TClienti* contactsWindow_ = nullptr;
    ToolPages* pages_ = nullptr;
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
    MessageGrid* grid_ = nullptr;  // DBGrid1, hidden until a login
    TMesajForm* mesajForm_ = nullptr;
    TEditeaza* editeaza_ = nullptr;
    QLabel* statusPanels_[3] = {};
    TrayIcon* tray_ = nullptr;
    TAboutbox* about_ = nullptr;
    TErrorLog* errorLog_ = nullptr;
    TVerificare* notice_ = nullptr;
    TProgramare* programare_ = nullptr;
    // Scheduled jobs: the check of every fifth minute and the runs.
    Scheduler scheduler_{db_.db()};

    bool idleSeen_ = false;
    bool started_ = false;
    bool closed_ = false;
    int closingNoticesShown_ = 0;
    int startupRuns_ = 0;
    bool gridShowsPhones_ = false;
    QString countryPrefix_ = QStringLiteral("0040");
    SmsLimits smsLimits_;
    int missedJobBalloons_ = 0;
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
    TTrimite* trimite_ = nullptr;
    ContactSendCommands* contactSends_ = nullptr;
    // The logged-in operator as the sender of what the windows queue.
    SenderIdentity operatorIdentity();
};
