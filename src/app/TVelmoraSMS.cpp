#include "app/TVelmoraSMS.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "app/TAboutbox.h"
#include "app/TEditeaza.h"
#include "app/TErrorLog.h"
#include "app/TMesajForm.h"
#include "app/TConversation.h"
#include "app/TVerificare.h"
#include "app/ToolPages.h"
#include "app/TrayIcon.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"
#include "contacts/ui/TClienti.h"
#include "contacts/ui/TTrimite.h"
#include "core/Clock.h"
#include "intake/SubmissionText.h"
#include "reports/ui/TFiltru.h"
#include "schedule/ScheduleKeys.h"
#include "schedule/ui/TProgramare.h"
#include "settings/SettingKeys.h"
#include "settings/ui/TOptiuni.h"
#include "store/Schema.h"
#include "users/CommandRights.h"
#include "users/ui/FirstAdministratorDialog.h"
#include "users/ui/TParola.h"
#include "users/ui/TUsers.h"
#include "widgets/ListAlignment.h"

namespace {

// Each command of the main window with the identifier of its caption.
const QList<std::pair<int, const char*>> kActionCaptions = {
    {1, "ID0001"},  {2, "ID0002"},  {3, "ID0003"},  {4, "ID0004"},  {5, "ID0005"},  {6, "ID0006"},
    {7, "ID0008"},  {8, "ID0032"},  {9, "ID0031"},  {10, "ID0033"}, {11, "ID0034"}, {12, "ID0009"},
    {13, "ID0010"}, {14, "ID0011"}, {16, "ID0013"}, {17, "ID0014"}, {18, "ID0015"}, {19, "ID0016"},
    {20, "ID0017"}, {21, "ID0018"}, {22, "ID0019"}, {23, "ID0020"}, {24, "ID0021"}, {25, "ID0022"},
    {26, "ID0007"}, {27, "ID0023"}, {28, "ID0024"}, {29, "ID0023"}, {30, "ID0024"}, {31, "ID0025"},
    {32, "ID0026"}, {33, "ID0027"}, {34, "ID0028"}, {35, "ID0029"}, {36, "ID0030"}, {37, "ID0212"},
    {38, "ID0347"}, {39, "ID0348"}, {40, "ID0346"}, {41, "ID0349"}, {42, "ID0820"}};

// Buttons show one colour at rest and another under the mouse, in every window.
const char* const kInterfaceStyle =
    "QPushButton { background-color: #63A1E4; border: 1px solid #3F7FC4; border-radius: 3px; "
    "padding: 4px 12px; }"
    "QPushButton:hover { background-color: #FFA448; }";

}  // namespace

TVelmoraSMS::TVelmoraSMS(const AppPaths& paths, MainDatabase& db, QWidget* parent)
    : QMainWindow(parent), engine_(paths, db) {
    setObjectName(QStringLiteral("TVelmoraSMS"));
    FormCreate();
    createActions();
    pages_ = new ToolPages([this](int n) { return action(n); }, this);
    // The tool pages take the height their buttons need at the window's width
    // (they wrap when it is narrow); the grid takes the rest. While nobody is
    // logged in the grid is hidden and the stretch below keeps the pages at the top.
    pages_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    createGrid();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    layout->addWidget(grid_, 1);
    layout->addStretch();
    setCentralWidget(central);
    createStatusBar();
    createSecondaryWindows();
    createLanguageWindow();
    createExchange();
    createConversation();
    wireEngine();
    resize(1000, 650);
    connect(&timers_.TMStart, &QTimer::timeout, this, &TVelmoraSMS::TMStartTimer);
    connect(&timers_.Timer3, &QTimer::timeout, this, &TVelmoraSMS::Timer3Timer);
}

TVelmoraSMS::~TVelmoraSMS() = default;

// Creation: the style and the title; the gateway has read the texts and the language.
void TVelmoraSMS::FormCreate() {
    qApp->setStyleSheet(QLatin1String(kInterfaceStyle));
    qApp->setApplicationDisplayName(texts().GetTranslation(QStringLiteral("ID0040")).trimmed());
    loginState = LoginState{};
}

void TVelmoraSMS::createActions() {
    for (const auto& [number, id] : kActionCaptions) {
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("Action%1").arg(number));
        a->setProperty("captionId", QLatin1String(id));
        // Commands whose windows do not exist yet stay disabled.
        a->setEnabled(false);
        actions_.insert(number, a);
    }
    wire(1, &TVelmoraSMS::Action1Execute);
    wire(2, &TVelmoraSMS::Action2Execute);
    wire(3, &TVelmoraSMS::Action3Execute);
    wire(14, &TVelmoraSMS::Action14Execute);
    wire(16, &TVelmoraSMS::Action16Execute);
    wire(17, &TVelmoraSMS::Action17Execute);
    wire(37, &TVelmoraSMS::Action37Execute);
    wire(7, &TVelmoraSMS::Action7Execute);
    wire(9, &TVelmoraSMS::Action9Execute);
    wire(4, &TVelmoraSMS::Action4Execute);
    wire(5, &TVelmoraSMS::Action5Execute);
    wire(6, &TVelmoraSMS::Action6Execute);
    wire(12, &TVelmoraSMS::Action12Execute);
    wire(13, &TVelmoraSMS::Action13Execute);
    wire(18, &TVelmoraSMS::Action18Execute);
    wire(19, &TVelmoraSMS::Action19Execute);
    wire(22, &TVelmoraSMS::Action22Execute);
    wire(23, &TVelmoraSMS::Action23Execute);
    wire(24, &TVelmoraSMS::Action24Execute);
    wire(25, &TVelmoraSMS::Action25Execute);
    wire(26, &TVelmoraSMS::Action26Execute);
    wire(34, &TVelmoraSMS::Action34Execute);
    wire(35, &TVelmoraSMS::Action35Execute);
    wire(41, &TVelmoraSMS::Action41Execute);
    wire(20, &TVelmoraSMS::Action20Execute);
    wire(21, &TVelmoraSMS::Action21Execute);
    wire(31, &TVelmoraSMS::Action31Execute);
    wire(32, &TVelmoraSMS::Action32Execute);
    wire(33, &TVelmoraSMS::Action33Execute);
    wire(40, &TVelmoraSMS::Action40Execute);
    wire(8, &TVelmoraSMS::Action8Execute);
    wire(10, &TVelmoraSMS::Action10Execute);
    wire(11, &TVelmoraSMS::Action11Execute);
    // Both groups run from the beginning: their "Start" is disabled, "Stop" enabled.
    connect(action(27), &QAction::triggered, this, [this] {
        setRunSwitch(action(27), action(28), true);
        BulkOperationActive = false;
    });
    connect(action(28), &QAction::triggered, this,
            [this] { setRunSwitch(action(27), action(28), false); });
    connect(action(29), &QAction::triggered, this,
            [this] { setRunSwitch(action(29), action(30), true); });
    connect(action(30), &QAction::triggered, this,
            [this] { setRunSwitch(action(29), action(30), false); });
    setRunSwitch(action(27), action(28), true);
    setRunSwitch(action(29), action(30), true);
}

void TVelmoraSMS::wire(int number, void (TVelmoraSMS::*handler)()) {
    wired_.insert(number);
    // Commands that follow the login start disabled; the others are always on.
    action(number)->setEnabled(!command_rights::governed().contains(number) || number == 1);
    connect(action(number), &QAction::triggered, this, handler);
}

// The switches of the groups "Procesare" and "Colectare": the disabled
// command of a pair is the state the group is in.
void TVelmoraSMS::setRunSwitch(QAction* start, QAction* stop, bool run) {
    start->setEnabled(!run);
    stop->setEnabled(run);
    if (start == action(27))
        engine_.setProcessing(run);
    else
        engine_.setCollecting(run);
}

void TVelmoraSMS::createStatusBar() {
    for (int i = 0; i < 3; ++i) {
        statusPanels_[i] = new QLabel(this);
        statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusBar()->addWidget(statusPanels_[i], i == 2 ? 1 : 0);
    }
}

QString TVelmoraSMS::statusPanel(int index) const {
    return statusPanels_[index]->text();
}

void TVelmoraSMS::createSecondaryWindows() {
    about_ = new TAboutbox(this);
    errorLog_ = new TErrorLog(events(), this);
    programare_ = new TProgramare(engine_.database().connectionName(), engine_.keys(), this);
    filtru_ = new TFiltru(engine_.database().file(), engine_.paths().archiveDir, texts(), this);
    notice_ = new TVerificare(this);
    parola_ = new TParola(this);
    parola_->check = [this](const QString& name, const QString& password) {
        return users().CheckCredentials(name, password, UserStore::Asker::Keyboard);
    };
    usersWindow_ = new TUsers(engine_.database().connectionName(), engine_.keys(), this);
    optionsWindow_ = new TOptiuni(engine_, this);
    contactsWindow_ =
        new TClienti(engine_.database().db(), engine_.keys(), BulkOperationActive, this);
    tray_ = new TrayIcon(this, {action(16), action(17), action(7), action(14), nullptr, action(3)},
                         this);
    connect(tray_, &TrayIcon::doubleClicked, this, &TVelmoraSMS::Action16Execute);
    trimite_ = new TTrimite(contacts(), contactSender(), BulkOperationActive, this);
    trimite_->identity = operatorIdentity();
    trimite_->submitOne = [this](const QString& recipient, const QString& text) {
        const SubmissionConverter::Submitted s = engine_.submitNow(
            submission::tagged(recipient, loginState.LoginName, loginState.Password, text));
        if (s.queued) return QString();
        // Not refused, but nothing could be written now: the text stays for another try.
        return s.refusalId.isEmpty() ? QStringLiteral("ID0526") : s.refusalId;
    };
    contactSends_ = new ContactSendCommands(contacts(), contactSender(), BulkOperationActive, this);
    contactSends_->identity = operatorIdentity();
    contactsWindow_->connectSending(*contactSends_, texts());
    // Not modal: a due job waiting in its notice must stay answerable.
    contactsWindow_->openSchedule = [this] { programare_->open(); };
}

SenderIdentity TVelmoraSMS::operatorIdentity() {
    SenderIdentity who;
    who.displayName = [this] { return loginState.DisplayName; };
    who.signatureInForce = [this] {
        return settings().boolean(QStringLiteral("Send user name")) &&
               !settings().boolean(QStringLiteral("Send all messages"));
    };
    return who;
}

// The language switch: every caption of every window, then the kept texts.
void TVelmoraSMS::SchimbaLimba() {
    pages_->hide();
    Translator& t = texts();
    const QString title = t.GetTranslation(QStringLiteral("ID0040"));
    setWindowTitle(title);
    tray_->setHint(title);
    for (const auto& [number, id] : kActionCaptions)
        action(number)->setText(t.GetTranslation(QLatin1String(id)));
    pages_->applyLanguage(t);
    about_->applyLanguage(t);
    errorLog_->applyLanguage(t);
    notice_->applyLanguage(t);
    parola_->applyLanguage(t);
    usersWindow_->applyLanguage(t);
    optionsWindow_->applyLanguage(t);
    programare_->applyLanguage(t);
    contactsWindow_->applyLanguage(t);
    grid_->applyLanguage(t);
    mesajForm_->applyLanguage(t);
    editeaza_->applyLanguage(t);
    trimite_->applyLanguage(t);
    filtru_->applyLanguage(t);
    conversation_->applyLanguage(t);
    engine_.applyLanguage();
    applyLanguageLooks();
    qtTexts_.use(t);
    updateTray();
    pages_->show();
    grid_->setVisible(grid_->isEnabled());
}

void TVelmoraSMS::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    armStartup();
    tray_->setHint(texts().GetTranslation(QStringLiteral("ID0040")));
}

void TVelmoraSMS::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) armStartup();
    // Minimising sends the window to the tray, where there is one.
    if (e->type() == QEvent::WindowStateChange && isMinimized() && TrayIcon::available())
        QTimer::singleShot(0, this, [this] { tray_->minimise(); });
}

void TVelmoraSMS::armStartup() {
    if (started_) return;
    timers_.TMStart.start();
    // A zero-time timer fires once the pending window events have been handled:
    // the first idle moment after the window appeared.
    QTimer::singleShot(0, this, &TVelmoraSMS::ApplicationEvents1Idle);
}

void TVelmoraSMS::ApplicationEvents1Idle() {
    idleSeen_ = true;
}

// The one-shot start-up step: it waits for the first idle moment after the
// window appeared and never runs twice.
void TVelmoraSMS::TMStartTimer() {
    if (!idleSeen_ || started_) return;
    timers_.TMStart.stop();
    started_ = true;
    ++startupRuns_;
    SchimbaLimba();
    engine_.StartApp();
    contactsWindow_->StartApp();
    engine_.applySettings();
    engine_.startEngines();
    timers_.Timer1.start();
    timers_.Timer3.start();
    engine_.lockWorkstationAfterStart();
    Q_EMIT startedUp();
}

// What depends on the settings in the windows; the gateway has applied them
// to the engines (at start-up, and after the options are saved).
void TVelmoraSMS::applySettings() {
    const SmsLimits& limits = engine_.smsLimits();
    grid_->applySettings();
    editeaza_->setLimits(limits);
    programare_->setLimits(limits);
    programare_->applyLooks(grid_->looks());
    contactsWindow_->setLimits(limits);
    const bool right = settings().boolean(QStringLiteral("Right alignment"));
    for (QTableView* list : {&contactsWindow_->list(), &usersWindow_->list(), &programare_->list()})
        alignList(*list, right);
}

void TVelmoraSMS::Timer3Timer() {
    timers_.Timer3.stop();
    if (settings().boolean(QStringLiteral("Open in TrayIcons")))
        tray_->minimise();
    else
        Action1Execute();
}

void TVelmoraSMS::Activare(bool SignedIn, bool ManageRights, bool SettingsRights,
                           bool AdminRights) {
    const Rights rights{SignedIn, ManageRights, SettingsRights, AdminRights};
    const QSet<int> allowed =
        command_rights::allowed(rights, settings().boolean(QStringLiteral("Import Export")));
    for (int n : command_rights::governed())
        if (QAction* a = action(n)) a->setEnabled(allowed.contains(n) && isWired(n));
    if (SignedIn) {
        engine_.messagesView().open();
        grid_->messages().reload();  // creation order
    }
    grid_->setVisible(SignedIn);
    grid_->setEnabled(SignedIn);
    grid_->setPhoneColumnVisible(ManageRights);
    gridShowsPhones_ = SignedIn && ManageRights;
    if (SignedIn) {
        grid_->setFocus();
        pages_->setCurrentIndex(1);
    } else {
        loginState.DisplayName = QStringLiteral("Fara utilizator");
        loginState.UserType = QStringLiteral("Fara drepturi");
        statusPanels_[2]->clear();
    }
    // Windows of commands the new rights leave disabled close.
    if (!allowed.contains(37)) errorLog_->close();
    if (!allowed.contains(12)) usersWindow_->close();
    if (!allowed.contains(13) && optionsWindow_->isVisible()) optionsWindow_->Renunta();
    if (!allowed.contains(8)) filtru_->Renunta();
    // What the send dialog queues is sent in the name of the user logged in.
    if (!allowed.contains(7)) trimite_->RenuntaClick();
    if (!allowed.contains(4)) contactsWindow_->close();
}

void TVelmoraSMS::Action1Execute() {
    // A new installation has no user: make the first Administrator first.
    if (users().count() == 0) {
        FirstAdministratorDialog first(users(), this);
        if (first.exec() != QDialog::Accepted) return;
    }
    // The dialog closes with "Bine" only for a right name and password.
    if (parola_->exec() != QDialog::Accepted) return;
    const std::optional<UserRow> user = parola_->user();
    if (!user) return;
    loginState.LoginName = parola_->name();
    loginState.Password = parola_->password();
    const Rights r = Rights::forType(user->type);
    if (r.SignedIn) Activare(r.SignedIn, r.ManageRights, r.SettingsRights, r.AdminRights);
    loginState.DisplayName = user->fullName;
    loginState.UserType = user->type;
}

void TVelmoraSMS::Action2Execute() {
    Activare(false, false, false, false);
    loginState.LoginName.clear();
    loginState.Password.clear();
}

// Closing may ask for any user's name and password; a restart never asks.
bool TVelmoraSMS::FormCloseQuery() {
    if (parola_->isVisible()) parola_->reject();
    if (restarting) return true;
    if (!settings().boolean(QStringLiteral("Close with password"))) return true;
    return parola_->exec() == QDialog::Accepted && parola_->user().has_value();
}

// The status bar's clock; the gateway checks the schedule on the same tick.
void TVelmoraSMS::Timer2Timer() {
    if (isClosing()) return;
    const QDateTime now = Clock::current();
    const MessageTexts& kept = messageTexts();
    const QString date = kept.text(QStringLiteral("ID0062"));
    const QString time = kept.text(QStringLiteral("ID0063"));
    statusPanels_[0]->setText(texts().GetWriting(
        {date, QStringLiteral(" "), now.toString(QStringLiteral("yyyy-MM-dd"))}));
    statusPanels_[1]->setText(
        texts().GetWriting({time, QStringLiteral(" "), now.toString(QStringLiteral("hh:mm:ss"))}));
}

// What the gateway tells is shown here: rows, events, received SMS and the
// scheduled jobs. A due job is offered in the notice; unless it waits for
// confirmation it runs when the notice's timer fires.
void TVelmoraSMS::wireEngine() {
    connect(&engine_.timers().Timer2, &QTimer::timeout, this, &TVelmoraSMS::Timer2Timer);
    connect(&events(), &EventLog::lineRecorded, this, &TVelmoraSMS::showEventLine);
    connect(&engine_, &Gateway::rowsChanged, this, &TVelmoraSMS::DBRefresh);
    connect(&engine_, &Gateway::smsReceived, this, &TVelmoraSMS::showReceived);
    connect(&engine_, &Gateway::settingsApplied, this, &TVelmoraSMS::applySettings);
    connect(&engine_, &Gateway::missedJobs, this, &TVelmoraSMS::showMissedJobs);
    // Queued: the hand-over closes the gateway, which must not happen inside
    // the gateway's own timer handler.
    connect(&engine_, &Gateway::restartDue, this, &TVelmoraSMS::RestartAplicatie,
            Qt::QueuedConnection);
    connect(&engine_, &Gateway::jobRun, this, [this] {
        if (programare_->isVisible()) programare_->reload();
    });
    engine_.operatorName = [this] { return loginState.DisplayName; };
    engine_.announce = [this](const ScheduledNotice& n) { announceJob(n); };
    // The key is taken by value: the notice's own copy is cleared here.
    connect(notice_, &TVerificare::runScheduledJob, this, [this](QString job) {
        notice_->pendingJob.clear();
        schedule().runPending(job);
    });
    connect(notice_, &TVerificare::scheduledJobDismissed, this,
            [this] { schedule().dismissPending(); });
    // Run from the schedule window: a notice offering that job is withdrawn.
    programare_->runJob = [this](const QString& job) {
        const bool ran = schedule().ExecutaJob(job);
        if (notice_->pendingJob == job && schedule().pendingJob() != job) {
            notice_->pendingJob.clear();
            notice_->InchideClick();
        }
        return ran;
    };
}

void TVelmoraSMS::announceJob(const ScheduledNotice& notice) {
    notice_->pendingJob = notice.job;
    notice_->ArataNoticare(messageTexts().text(QStringLiteral("ID0352")),
                           noticeBody(notice, messageTexts()));
    if (notice.confirm)
        notice_->TMExecuta.stop();
    else
        notice_->TMExecuta.start();
}

void TVelmoraSMS::showMissedJobs() {
    ++missedJobBalloons_;
    tray_->balloon(messageTexts().text(QStringLiteral("ID0379")),
                   messageTexts().text(QStringLiteral("ID0380")));
}

void TVelmoraSMS::showReceived(const MessageRow& row) {
    if (gridShowsPhones_)
        notice_->ArataMesaj(messageTexts().text(QStringLiteral("ID0351")), row.c8.toHtmlEscaped());
}

void TVelmoraSMS::showEventLine(const QString& line) {
    if (gridShowsPhones_) statusPanels_[2]->setText(line);
}

void TVelmoraSMS::closeEvent(QCloseEvent* e) {
    if (!closed_ && !FormCloseQuery()) {
        e->ignore();
        return;
    }
    if (!closed_) FormClose();
    e->accept();
    QApplication::quit();
}

// The gateway closes in its order (the closing notice stands while a modem
// may be in a dialogue), then the window's own timers and windows.
void TVelmoraSMS::FormClose() {
    engine_.FormClose([this] { showClosingNotice(); });
    for (QTimer* t : timers_.windowTimers()) t->stop();
    for (QWidget* w : std::initializer_list<QWidget*>{about_, errorLog_, notice_}) w->close();
    closed_ = true;
}

// A modem may be in the middle of a dialogue: tell the operator the program
// is closing while the ports are let go.
void TVelmoraSMS::showClosingNotice() {
    ++closingNoticesShown_;
    QDialog notice(this, Qt::SplashScreen | Qt::WindowStaysOnTopHint);
    notice.setObjectName(QStringLiteral("TDublura"));
    notice.setWindowModality(Qt::ApplicationModal);
    notice.setFixedWidth(350);
    auto* text = new QLabel(texts().GetTranslation(QStringLiteral("ID0053")), &notice);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    (new QVBoxLayout(&notice))->addWidget(text);
    notice.show();
    // The notice stays for its time whatever else happens meanwhile.
    QEventLoop wait;
    QTimer::singleShot(closingNoticeMs, &wait, &QEventLoop::quit);
    wait.exec();
}

void TVelmoraSMS::Action3Execute() {
    close();
}

void TVelmoraSMS::Action12Execute() {
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    usersWindow_->open();
}

void TVelmoraSMS::Action13Execute() {
    optionsWindow_->open();
}

void TVelmoraSMS::Action14Execute() {
    about_->show();
}

void TVelmoraSMS::Action16Execute() {
    showNormal();
    raise();
    activateWindow();
}

void TVelmoraSMS::Action17Execute() {
    tray_->minimise();
}

void TVelmoraSMS::Action4Execute() {
    contactsWindow_->open();
}

void TVelmoraSMS::Action5Execute() {
    contactsWindow_->addContact();
}

void TVelmoraSMS::Action37Execute() {
    // Without a window manager "maximised" means nothing: fill the screen ourselves.
    if (const QScreen* s = screen()) errorLog_->setGeometry(s->availableGeometry());
    errorLog_->showMaximized();
    errorLog_->raise();
}

void TVelmoraSMS::Action7Execute() {
    trimite_->open();
}

// Answers or sends again to the recipient of the grid's current row.
void TVelmoraSMS::Action9Execute() {
    const std::optional<MessageRow> row = currentRow();
    trimite_->open(row ? row->c3 : QString());
}
