#include "app/TVelmoraSMS.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/TAboutbox.h"
#include "app/TEditeaza.h"
#include "app/TErrorLog.h"
#include "app/TMesajForm.h"
#include "app/TVerificare.h"
#include "app/ToolPages.h"
#include "app/TrayIcon.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"
#include "contacts/ui/TClienti.h"
#include "contacts/ui/TTrimite.h"
#include "core/Clock.h"
#include "intake/SubmissionText.h"
#include "schedule/ScheduleKeys.h"
#include "schedule/ui/TProgramare.h"
#include "settings/SettingKeys.h"
#include "store/Schema.h"
#include "users/CommandRights.h"
#include "users/ui/FirstAdministratorDialog.h"
#include "users/ui/TParola.h"
#include "users/ui/TUsers.h"

namespace {

// Each command of the main window with the identifier of its caption.
const QList<std::pair<int, const char*>> kActionCaptions = {
    {1, "ID0001"},  {2, "ID0002"},  {3, "ID0003"},  {4, "ID0004"},  {5, "ID0005"},  {6, "ID0006"},
    {7, "ID0008"},  {8, "ID0032"},  {9, "ID0031"},  {10, "ID0033"}, {11, "ID0034"}, {12, "ID0009"},
    {13, "ID0010"}, {14, "ID0011"}, {16, "ID0013"}, {17, "ID0014"}, {18, "ID0015"}, {19, "ID0016"},
    {20, "ID0017"}, {21, "ID0018"}, {22, "ID0019"}, {23, "ID0020"}, {24, "ID0021"}, {25, "ID0022"},
    {26, "ID0007"}, {27, "ID0023"}, {28, "ID0024"}, {29, "ID0023"}, {30, "ID0024"}, {31, "ID0025"},
    {32, "ID0026"}, {33, "ID0027"}, {34, "ID0028"}, {35, "ID0029"}, {36, "ID0030"}, {37, "ID0212"},
    {38, "ID0347"}, {39, "ID0348"}, {40, "ID0346"}, {41, "ID0349"}};

// Buttons show one colour at rest and another under the mouse, in every window.
const char* const kInterfaceStyle =
    "QPushButton { background-color: #63A1E4; border: 1px solid #3F7FC4; border-radius: 3px; "
    "padding: 4px 12px; }"
    "QPushButton:hover { background-color: #FFA448; }";

int pollSeconds(const CurrentSettings& settings, const char* key) {
    return std::clamp(settings.integer(QLatin1String(key)), 10, 999);
}

}  // namespace

TVelmoraSMS::TVelmoraSMS(const AppPaths& paths, MainDatabase& db, QWidget* parent)
    : QMainWindow(parent),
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
    wireSchedule();
    resize(1000, 650);

    connect(&events_, &EventLog::lineRecorded, this, &TVelmoraSMS::showEventLine);
    connect(&timers_.TMStart, &QTimer::timeout, this, &TVelmoraSMS::TMStartTimer);
    connect(&timers_.Timer3, &QTimer::timeout, this, &TVelmoraSMS::Timer3Timer);
    connect(&timers_.Timer2, &QTimer::timeout, this, &TVelmoraSMS::Timer2Timer);
    connect(&timers_.Timer4, &QTimer::timeout, this, &TVelmoraSMS::Timer4Timer);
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
    connect(&timers_.Timer51, &QTimer::timeout, this, &TVelmoraSMS::Timer51Timer);
    connect(&timers_.Timer52, &QTimer::timeout, this, &TVelmoraSMS::Timer52Timer);
    for (SendLoop* loop : {&Send1, &Send2}) {
        loop->mayRun = [this] { return processingRuns() && !BulkOperationActive; };
        loop->rowWritten = [this] { DBRefresh(); };
    }
    connect(&timers_.Timer7, &QTimer::timeout, this, &TVelmoraSMS::Timer7Timer);
    for (DeliveryMatcher* m : {&Conf1, &Conf2}) {
        m->rowWritten = [this] { DBRefresh(); };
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
            DBRefresh();
            receivedCopies_.copy(Clock::current(), index, row.c3, row.c8);
            if (gridShowsPhones_)
                notice_->ArataMesaj(messageTexts_.text(QStringLiteral("ID0351")),
                                    row.c8.toHtmlEscaped());
        };
    }
    sender_.wakeSendLoops = [this] { wakeSendLoops(false); };
    connect(&sender_, &ContactSender::sendFinished, this, [this] { DBRefresh(); });
    connect(&timers_.Timer8, &QTimer::timeout, this, &TVelmoraSMS::Timer8Timer);
    connect(&archiving_, &ArchiveMover::finished, this, &TVelmoraSMS::DBRefresh);
    connect(&timers_.TMCheck, &QTimer::timeout, this, &TVelmoraSMS::TMCheckTimer);
    connect(&timers_.TMRestCom1, &QTimer::timeout, &GSM1, &ModemPort::TMRestComTimer);
    connect(&timers_.TMRestCom2, &QTimer::timeout, &GSM2, &ModemPort::TMRestComTimer);
}

TVelmoraSMS::~TVelmoraSMS() = default;

// Creation: style, folders, the text table and the language settings.
void TVelmoraSMS::FormCreate() {
    qApp->setStyleSheet(QLatin1String(kInterfaceStyle));
    texts_.installShipped();
    texts_.open();
    users_.useTexts(&texts_);
    if (params_.Param_Exists(QStringLiteral("Language")))
        texts_.setLanguage(params_.GetParam_Integer(QStringLiteral("Language"), 0));
    if (params_.Param_Exists(QStringLiteral("Force right to left")))
        texts_.setRightToLeft(
            params_.GetParam_Boolean(QStringLiteral("Force right to left"), false));
    messageTexts_.clear();
    qApp->setApplicationDisplayName(texts_.GetTranslation(QStringLiteral("ID0040")).trimmed());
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

void TVelmoraSMS::setRunSwitch(QAction* start, QAction* stop, bool run) {
    start->setEnabled(!run);
    stop->setEnabled(run);
}

bool TVelmoraSMS::processingRuns() const {
    return !action(27)->isEnabled();
}
bool TVelmoraSMS::collectingRuns() const {
    return !action(29)->isEnabled();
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
    errorLog_ = new TErrorLog(events_, this);
    programare_ = new TProgramare(db_.connectionName(), keys_, this);
    notice_ = new TVerificare(this);
    parola_ = new TParola(this);
    parola_->check = [this](const QString& name, const QString& password) {
        return users_.CheckCredentials(name, password, UserStore::Asker::Keyboard);
    };
    usersWindow_ = new TUsers(db_.connectionName(), keys_, this);
    contactsWindow_ = new TClienti(db_.db(), keys_, BulkOperationActive, this);
    tray_ = new TrayIcon(this, {action(16), action(17), action(7), action(14), nullptr, action(3)},
                         this);
    connect(tray_, &TrayIcon::doubleClicked, this, &TVelmoraSMS::Action16Execute);
    trimite_ = new TTrimite(contacts_, sender_, BulkOperationActive, this);
    trimite_->identity = operatorIdentity();
    trimite_->submitOne = [this](const QString& recipient, const QString& text) {
        const SubmissionConverter::Submitted s = converter_.submitNow(
            submission::tagged(recipient, loginState.LoginName, loginState.Password, text),
            intakeSettings());
        if (s.queued) {
            DBRefresh();
            return QString();
        }
        // Not refused, but nothing could be written now: the text stays for another try.
        return s.refusalId.isEmpty() ? QStringLiteral("ID0526") : s.refusalId;
    };
    contactSends_ = new ContactSendCommands(contacts_, sender_, BulkOperationActive, this);
    contactSends_->identity = operatorIdentity();
    contactsWindow_->connectSending(*contactSends_, texts_);
    // Not modal: a due job waiting in its notice must stay answerable.
    contactsWindow_->openSchedule = [this] { programare_->open(); };
}

SenderIdentity TVelmoraSMS::operatorIdentity() {
    SenderIdentity who;
    who.displayName = [this] { return loginState.DisplayName; };
    who.signatureInForce = [this] {
        return settings_.boolean(QStringLiteral("Send user name")) &&
               !settings_.boolean(QStringLiteral("Send all messages"));
    };
    return who;
}

// The language switch: every caption of every window, then the kept texts.
void TVelmoraSMS::SchimbaLimba() {
    pages_->hide();
    const QString title = texts_.GetTranslation(QStringLiteral("ID0040"));
    setWindowTitle(title);
    tray_->setHint(title);
    for (const auto& [number, id] : kActionCaptions)
        action(number)->setText(texts_.GetTranslation(QLatin1String(id)));
    pages_->applyLanguage(texts_);
    about_->applyLanguage(texts_);
    errorLog_->applyLanguage(texts_);
    notice_->applyLanguage(texts_);
    parola_->applyLanguage(texts_);
    usersWindow_->applyLanguage(texts_);
    programare_->applyLanguage(texts_);
    contactsWindow_->applyLanguage(texts_);
    grid_->applyLanguage(texts_);
    mesajForm_->applyLanguage(texts_);
    editeaza_->applyLanguage(texts_);
    trimite_->applyLanguage(texts_);
    messageTexts_.refresh(texts_);
    qtTexts_.use(texts_);
    pages_->show();
    grid_->setVisible(grid_->isEnabled());
}

void TVelmoraSMS::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    armStartup();
    tray_->setHint(texts_.GetTranslation(QStringLiteral("ID0040")));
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
    StartApp();
    applySettings();
    scheduler_.restartMinuteWatch();
    timers_.TMRestCom1.stop();
    timers_.TMRestCom2.stop();
    for (QTimer* t :
         {&timers_.Timer1, &timers_.Timer2, &timers_.Timer4, &timers_.Timer51, &timers_.Timer52})
        t->start();
    timers_.Timer6.start(pollSeconds(settings_, "Check Mail") * 1000);
    timers_.Timer7.start(pollSeconds(settings_, "Check SMS") * 1000);
    timers_.TMCheck.start();
    timers_.Timer3.start();
    timers_.Timer8.start();
    Q_EMIT startedUp();
}

void TVelmoraSMS::StartApp() {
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
    contactsWindow_->StartApp();
}

// Loads every setting and configures what depends on them; runs at start-up
// (the options window's start routine) and again after the options are saved.
void TVelmoraSMS::applySettings() {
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
    grid_->applySettings();
    editeaza_->setLimits(smsLimits_);
    programare_->setLimits(smsLimits_);
    programare_->applyLooks(grid_->looks());
    contactsWindow_->setLimits(smsLimits_);
    contactsWindow_->setRightAlignment(settings_.boolean(QStringLiteral("Right alignment")));
    serial_.configure(settings_);
    network_.configure(settings_);
}

void TVelmoraSMS::Timer3Timer() {
    timers_.Timer3.stop();
    if (settings_.boolean(QStringLiteral("Open in TrayIcons")))
        tray_->minimise();
    else
        Action1Execute();
}

void TVelmoraSMS::Activare(bool SignedIn, bool ManageRights, bool SettingsRights,
                           bool AdminRights) {
    const Rights rights{SignedIn, ManageRights, SettingsRights, AdminRights};
    const QSet<int> allowed =
        command_rights::allowed(rights, settings_.boolean(QStringLiteral("Import Export")));
    for (int n : command_rights::governed())
        if (QAction* a = action(n)) a->setEnabled(allowed.contains(n) && isWired(n));
    if (SignedIn) {
        TB2.open();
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
    // What the send dialog queues is sent in the name of the user logged in.
    if (!allowed.contains(7)) trimite_->RenuntaClick();
    if (!allowed.contains(4)) contactsWindow_->close();
}

void TVelmoraSMS::Action1Execute() {
    // A new installation has no user: make the first Administrator first.
    if (users_.count() == 0) {
        FirstAdministratorDialog first(users_, this);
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
    if (!settings_.boolean(QStringLiteral("Close with password"))) return true;
    return parola_->exec() == QDialog::Accepted && parola_->user().has_value();
}

IntakeSettings TVelmoraSMS::intakeSettings() {
    return {settings_.boolean(QStringLiteral("Authentification")),
            settings_.boolean(QStringLiteral("Send user name")),
            settings_.boolean(QStringLiteral("Send all messages")), countryPrefix_, smsLimits_};
}

void TVelmoraSMS::Timer4Timer() {
    if (isClosing() || !collectingRuns() || scanner_.busy()) return;
    const bool activity = scanner_.Timer4Timer(intakeSettings());
    // Text kept in memory while the disk is full is tried again every second.
    timers_.Timer4.setInterval(activity ? 100 : intakeHealth_.ok() ? 10000 : 1000);
    if (activity) DBRefresh();
}

void TVelmoraSMS::Timer2Timer() {
    if (isClosing()) return;
    const QDateTime now = Clock::current();
    const QString date = messageTexts_.text(QStringLiteral("ID0062"));
    const QString time = messageTexts_.text(QStringLiteral("ID0063"));
    statusPanels_[0]->setText(
        texts_.GetWriting({date, QStringLiteral(" "), now.toString(QStringLiteral("yyyy-MM-dd"))}));
    statusPanels_[1]->setText(
        texts_.GetWriting({time, QStringLiteral(" "), now.toString(QStringLiteral("hh:mm:ss"))}));
    scheduler_.tick(now);
}

// A due job is offered in the notice; unless it waits for confirmation it
// runs when the notice's timer fires.
void TVelmoraSMS::wireSchedule() {
    scheduler_.announce = [this](const ScheduledNotice& n) { announceJob(n); };
    scheduler_.missedJobs = [this] { showMissedJobs(); };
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
                                               loginState.DisplayName);
        // A mistyped category, or one whose contacts were all deleted, would
        // otherwise run without a trace.
        if (sent == 0)
            modemEvents_.withReference(QStringLiteral("ID0359"), QStringLiteral("ID0615"),
                                       QStringLiteral("ID0367"), s.destination);
        return sent;
    };
    scheduler_.jobRun = [this] {
        if (programare_->isVisible()) programare_->reload();
    };
    // The key is taken by value: the notice's own copy is cleared here.
    connect(notice_, &TVerificare::runScheduledJob, this, [this](QString job) {
        notice_->pendingJob.clear();
        scheduler_.runPending(job);
    });
    connect(notice_, &TVerificare::scheduledJobDismissed, this,
            [this] { scheduler_.dismissPending(); });
    // Run from the schedule window: a notice offering that job is withdrawn.
    programare_->runJob = [this](const QString& job) {
        const bool ran = scheduler_.ExecutaJob(job);
        if (notice_->pendingJob == job && scheduler_.pendingJob() != job) {
            notice_->pendingJob.clear();
            notice_->InchideClick();
        }
        return ran;
    };
}

void TVelmoraSMS::announceJob(const ScheduledNotice& notice) {
    notice_->pendingJob = notice.job;
    notice_->ArataNoticare(messageTexts_.text(QStringLiteral("ID0352")),
                           noticeBody(notice, messageTexts_));
    if (notice.confirm)
        notice_->TMExecuta.stop();
    else
        notice_->TMExecuta.start();
}

void TVelmoraSMS::showMissedJobs() {
    ++missedJobBalloons_;
    tray_->balloon(messageTexts_.text(QStringLiteral("ID0379")),
                   messageTexts_.text(QStringLiteral("ID0380")));
}

// Both modems are polled at once; each reads what it lists in the same turn.
void TVelmoraSMS::Timer7Timer() {
    if (isClosing() || !processingRuns() || BulkOperationActive ||
        !settings_.boolean(QStringLiteral("Read SMS")))
        return;
    timers_.Timer7.setInterval(pollSeconds(settings_, "Check SMS") * 1000);
    Receive1.poll();
    Receive2.poll();
}

// The first run comes a minute after start-up, then one every hour.
void TVelmoraSMS::Timer8Timer() {
    if (isClosing()) return;
    timers_.Timer8.setInterval(3600000);
    archiving_.start(ArchiveMover::Selection::Finished,
                     settings_.integer(QStringLiteral("Buffer")));
}

void TVelmoraSMS::TMCheckTimer() {
    if (isClosing()) return;
    timers_.TMCheck.setInterval(60000);
    serial_.keepAlive();
    network_.keepAlive(settings_);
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

// Closing order: the flag that ends every wait first, then ports, sockets,
// mail, timers and views.
void TVelmoraSMS::FormClose() {
    closing_.raise();
    if (GSM1.isOpen() || GSM2.isOpen()) showClosingNotice();
    timers_.TMCheck.stop();
    serial_.close();
    GSM1.close();
    GSM2.close();
    network_.close();
    for (QTimer* t : timers_.engineTimers()) t->stop();
    for (MessageView* v : {&TB2, &TB3, &TB51, &TB52, &TB53}) v->close();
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
    auto* text = new QLabel(texts_.GetTranslation(QStringLiteral("ID0053")), &notice);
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
