#pragma once

#include <QHash>
#include <QLabel>
#include <QMainWindow>

#include "app/MainTimers.h"
#include "app/TrayState.h"
#include "contacts/ContactSendCommands.h"
#include "engine/Gateway.h"
#include "i18n/QtTranslations.h"
#include "users/LoginState.h"

class QAction;
class TAboutbox;
class TErrorLog;
class TVerificare;
class TParola;
class MessageGrid;
class TMesajForm;
class TEditeaza;
class TUsers;
class TOptiuni;
class TTrimite;
class TProgramare;
class TClienti;
class ToolPages;
class TrayIcon;
class TConversation;
class TFiltru;
class TTranslate;

// The main window. It owns the gateway (the store, the engines and their
// timers), shows what it tells and starts it in a fixed order; its handlers
// only call into the gateway.
class TVelmoraSMS : public QMainWindow {
    Q_OBJECT
    // First of all members: the window's references into it need it built.
    Gateway engine_;

public:
    Gateway& engine() { return engine_; }
    IntakeBuffer& networkBuffer() { return engine_.networkBuffer(); }
    TNetServer& submissionServer() { return engine_.submissionServer(); }
    TNetClient& submissionClient() { return engine_.submissionClient(); }
    // The database must be open; the window uses it for its whole life.
    TVelmoraSMS(const AppPaths& paths, MainDatabase& db, QWidget* parent = nullptr);
    ~TVelmoraSMS() override;

    // Records one event line: the monitor, the status bar, the remote clients.
    void Evenimente(const QString& line) { engine_.events().Evenimente(line); }
    void SchimbaLimba();
    // Applies the rights of the logged-in user to the commands and the grid.
    void Activare(bool SignedIn, bool ManageRights, bool SettingsRights, bool AdminRights);
    void Action1Execute();  // log in
    void Action2Execute();  // log out

    UserStore& users() { return engine_.users(); }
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
    ArchiveMover& archiving() { return engine_.archiving(); }
    ParamStore& params() { return engine_.params(); }
    CurrentSettings& settings() { return engine_.settings(); }
    Translator& texts() { return engine_.texts(); }
    const MessageTexts& messageTexts() const { return engine_.messageTexts(); }
    EventLog& events() { return engine_.events(); }
    MessageStore& store() { return engine_.store(); }
    TVerificare* notice() const { return notice_; }
    TTrimite& sendDialog() const { return *trimite_; }
    ContactStore& contacts() { return engine_.contacts(); }
    ContactSender& contactSender() { return engine_.contactSender(); }
    TErrorLog* errorLog() const { return errorLog_; }
    TProgramare* scheduleWindow() const { return programare_; }
    TUsers& usersWindow() const { return *usersWindow_; }
    TFiltru* reportFilter() const { return filtru_; }
    Scheduler& schedule() { return engine_.schedule(); }
    // Balloons telling of scheduled jobs missed while the program was not running.
    int missedJobBalloons() const { return missedJobBalloons_; }

    int startupRuns() const { return startupRuns_; }
    bool isClosing() const { return engine_.isClosing(); }
    ModemPort& modem(int number) { return engine_.modem(number); }
    SerialLine& serialLine() { return engine_.serialLine(); }
    // How long the closing notice stays while a modem port is open.
    int closingNoticeMs = Gateway::kClosingGraceMs;
    int closingNoticesShown() const { return closingNoticesShown_; }
    bool processingRuns() const { return engine_.processingRuns(); }
    bool collectingRuns() const { return engine_.collectingRuns(); }
    const QString& countryPrefix() const { return engine_.countryPrefix(); }
    QString statusPanel(int index) const;
    // Whether the grid with its phone column is on screen (an operator is logged in).
    bool gridShowsPhones() const { return gridShowsPhones_; }

    bool& BulkOperationActive = engine_.BulkOperationActive;
    // Commands that have their window or engine; the others stay disabled
    // whatever the rights, rather than offering a button that does nothing.
    bool isWired(int number) const { return wired_.contains(number); }
    TOptiuni& optionsWindow() const { return *optionsWindow_; }
    LoginState loginState;

    // Restarting and coming forward for another copy of the program.
    // Hands the restart to the launcher, which starts the program again after
    // the given number of seconds, and closes this copy without asking for
    // the closing password.
    void RestartAplicatie(int seconds);
    // Where the launcher is looked for; the program's own folder when empty.
    QString launcherFolder;
    // Another copy was started: this window is shown, restored and brought
    // to the front, from the tray too.
    void bringForward();

Q_SIGNALS:
    // The start-up step has run: the engines are armed.
    void startedUp();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreate();
    void createActions();
    void createStatusBar();
    void createSecondaryWindows();
    void armStartup();
    void ApplicationEvents1Idle();
    void TMStartTimer();
    void applySettings();
    void Timer3Timer();
    void Timer2Timer();
    void wireEngine();
    void announceJob(const ScheduledNotice& notice);
    void showMissedJobs();
    void showReceived(const MessageRow& row);
    void showEventLine(const QString& line);
    void showClosingNotice();

    bool FormCloseQuery();
    void FormClose();
    void wire(int number, void (TVelmoraSMS::*handler)());
    void createGrid();
    std::optional<MessageRow> currentRow();
    bool confirmed(const char* textId);
    void runOnCurrent(const char* confirmId, bool (QueueCommands::*command)(MessageRow&),
                      bool wake);
    void runOnAll(const char* confirmId, int (QueueCommands::*command)(), bool wake);
    void viewCurrent(bool modal);
    void Action6Execute();
    void Action12Execute();
    void Action13Execute();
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
    // The three reports, through the report filter.
    void Action8Execute();
    void Action10Execute();
    void Action11Execute();
    void openReportFilter(int report, int action);

    QtTranslations qtTexts_;
    MainTimers timers_;

    QHash<int, QAction*> actions_;
    QSet<int> wired_;
    TParola* parola_ = nullptr;
    TUsers* usersWindow_ = nullptr;
    TOptiuni* optionsWindow_ = nullptr;
    TClienti* contactsWindow_ = nullptr;
    ToolPages* pages_ = nullptr;
    MessageGrid* grid_ = nullptr;  // DBGrid1, hidden until a login
    TMesajForm* mesajForm_ = nullptr;
    TEditeaza* editeaza_ = nullptr;
    QLabel* statusPanels_[3] = {};
    TrayIcon* tray_ = nullptr;
    TAboutbox* about_ = nullptr;
    TErrorLog* errorLog_ = nullptr;
    TVerificare* notice_ = nullptr;
    TProgramare* programare_ = nullptr;
    TFiltru* filtru_ = nullptr;

    bool idleSeen_ = false;
    bool started_ = false;
    bool closed_ = false;
    int closingNoticesShown_ = 0;
    int startupRuns_ = 0;
    bool gridShowsPhones_ = false;
    int missedJobBalloons_ = 0;
    TTrimite* trimite_ = nullptr;
    ContactSendCommands* contactSends_ = nullptr;
    // The logged-in operator as the sender of what the windows queue.
    SenderIdentity operatorIdentity();

    // The language window and the looks that go with the language.
    void createLanguageWindow();
    void Action36Execute();
    void applyLanguageLooks();
    TTranslate* translate_ = nullptr;

public:
    TTranslate& languageWindow() const { return *translate_; }

private:
    // Import and export of messages through the clipboard.
    void createExchange();
    bool stopBulk();
    void Action38Execute();
    void Action39Execute();
    void exchangeFinished(const MessageExchange::Result& r);
    bool exchangeImport_ = true;  // which command the status panel names

public:
    // The modems' conversation, and what the tray icon shows of the engines
    // and the modems.
    TConversation& conversationWindow() const { return *conversation_; }
    TrayIcon& tray() const { return *tray_; }
    TrayState trayState();
    void updateTray();

private:
    void createConversation();
    void Action42Execute();
    TConversation* conversation_ = nullptr;
};
