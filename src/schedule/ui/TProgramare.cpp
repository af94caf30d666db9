/*
 * Edits the Schedule table through one table model that is shown twice: as a field editor for the
 * current row and as a grid behind two proxies. The editor's row is the current position, and
 * goTo() brings the grid selection and the text box along. Edits collect in the model until post()
 * submits them and then warns about times and destinations. Actions that write with their own SQL
 * call post() before and reload() after, and rows are found again by key, since their numbers can
 * change.
 */
#include "schedule/ui/TProgramare.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "contacts/ContactStore.h"
#include "contacts/MessageTemplate.h"
#include "core/Clock.h"
#include "i18n/Translator.h"
#include "schedule/ScheduleKeys.h"
#include "schedule/ui/ScheduleLooksModel.h"
#include "sms/SmsAddress.h"
#include "store/RowKey.h"
#include "widgets/CheckMarkColumns.h"
#include "widgets/FieldEditor.h"
#include "widgets/NavigatorBar.h"

namespace {

// The order is that of the table's columns, because the values serve both as model column numbers
// and, through field(), as column names. Cancelled is 9, hence the C9 set by the UPDATE statements
// below. Inserting a value in the middle would shift the ones after it.
enum Column {
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Confirm,
    Destination,
    LastRun,
    Text,
    Cancelled,
    RunKey,
    Sms,
    Mail,
    Key
};

// Column titles by column; the columns without one are hidden in the list.
const QList<std::pair<int, const char*>> kTitles = {
    {Year, "ID0361"},   {Month, "ID0362"},   {Day, "ID0363"},         {Hour, "ID0364"},
    {Minute, "ID0365"}, {Confirm, "ID0366"}, {Destination, "ID0367"}, {LastRun, "ID0368"},
    {Sms, "ID0402"},    {Mail, "ID0403"}};

// Both ends are included and numbers are padded to two digits: range(0, 55, 5) gives "00", "05" up
// to "55", twelve items. The padding matters because the scheduler compares text: a month stored
// as "3" would not match its "03".
QStringList range(int from, int to, int step = 1) {
    QStringList out;
    for (int v = from; v <= to; v += step)
        out << QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    return out;
}

// Minute gives "c4"; Key is the one column outside the numbering.
QString field(int column) {
    return column == Key ? QStringLiteral("cnp") : QStringLiteral("c%1").arg(column);
}

}  // namespace

TProgramare::TProgramare(const QString& connectionName, RowKey& keys, QWidget* parent)
    : QDialog(parent), keys_(keys) {
    setObjectName(QStringLiteral("TProgramare"));
    // It opens from the contacts window, which stays on top, and must come over it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // The false keeps Qt from opening the connection here if it is closed.
    table_ = new QSqlTableModel(this, QSqlDatabase::database(connectionName, false));
    table_->setTable(QStringLiteral("Schedule"));
    // Edits stay in the model until submitAll(), which lets post() compare them with the stored
    // row before writing.
    table_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    table_->setSort(Key, Qt::AscendingOrder);
    templateCounter_.emplace(table_->database());
    looks_ = new ScheduleLooksModel(Cancelled, this);
    looks_->setSourceModel(table_);

    editor_ = new TFieldEditor(this);
    // The fields wrap into columns at the editor's height, and the editor
    // widens to hold the columns, so that no field hides below the text box.
    editor_->setDesignStile(TDesignStile::Vertical);
    editor_->setDataSource(table_);
    configureEditor();
    editor_->canvas()->installEventFilter(this);
    // The counter follows the destination as it is typed or chosen.
    connect(editor_, &TFieldEditor::controlsBuilt, this, [this] {
        // The connection is made at each controlsBuilt, since the box is a new object whenever the
        // editor builds its controls again.
        if (auto* box = qobject_cast<QComboBox*>(editor_->control(field(Destination))))
            connect(box, &QComboBox::currentTextChanged, this, &TProgramare::updateCounter);
    });

    textTitle_ = new QLabel(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName(QStringLiteral("text"));
    memo_->setContextMenuPolicy(Qt::CustomContextMenu);
    counter_ = new QLabel(this);
    counter_->setObjectName(QStringLiteral("counter"));
    connect(memo_, &QPlainTextEdit::textChanged, this, &TProgramare::textEdited);
    connect(memo_, &QWidget::customContextMenuRequested, this, &TProgramare::showTextMenu);

    list_ = new QTableView(this);
    // The grid reads the table through the looks proxy and then the check marks. Grid rows are
    // passed to goTo() and selectRow() without mapping, so neither proxy may sort or filter.
    auto* checks = new CheckMarkColumns({Confirm, Cancelled, Sms, Mail}, this);
    checks->setSourceModel(looks_);
    list_->setModel(checks);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c : {Text, Cancelled, RunKey, Key}) list_->hideColumn(c);
    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& i) { goTo(i.row()); });

    // The buttons need no range checks of their own: previous on row 0 asks for row -1, which
    // goTo() ignores.
    QToolBar* navigator = makeNavigatorBar(this, {.first = [this] { goTo(0); },
                                                  .previous = [this] { goTo(currentRow() - 1); },
                                                  .next = [this] { goTo(currentRow() + 1); },
                                                  .last = [this] { goTo(table_->rowCount() - 1); },
                                                  .insert = [this] { insertJob(); },
                                                  .remove = [this] { deleteJob(); },
                                                  .edit = {},
                                                  .post = [this] { post(); },
                                                  .cancel = {},
                                                  .refresh = [this] { reload(); }});

    const auto button = [this](const char* name, void (TProgramare::*slot)()) {
        auto* b = new QPushButton(this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    activate_ = button("activate", &TProgramare::ActiveazaClick);
    cancel_ = button("cancel", &TProgramare::AnuleazaClick);
    activateAll_ = button("activateAll", &TProgramare::ActiveazaTotClick);
    cancelAll_ = button("cancelAll", &TProgramare::AnuleazaTotClick);
    run_ = button("run", &TProgramare::ExecutaClick);
    close_ = new QPushButton(this);
    close_->setObjectName(QStringLiteral("close"));
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    // Anything but Ok, including closing the box with Escape, counts as a refusal.
    confirm = [this](const QString& text) {
        return QMessageBox::warning(this, windowTitle(), text,
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    warn = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };

    auto* left = new QVBoxLayout;
    left->addWidget(editor_, 1);
    left->addWidget(textTitle_);
    left->addWidget(memo_);
    left->addWidget(counter_);
    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 0);
    panes->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {activate_, cancel_, activateAll_, cancelAll_, run_})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addWidget(navigator);
    layout->addLayout(buttons);
    resize(1000, 600);
}

// The editor goes first: once the table is gone it would rebuild its
// controls and call back into a window that is half taken apart.
TProgramare::~TProgramare() {
    editor_->canvas()->removeEventFilter(this);
    editor_->disconnect(this);
    // The destination box is connected straight to updateCounter(), so cutting the editor's own
    // signals is not enough.
    for (QObject* control : editor_->canvas()->children()) control->disconnect(this);
    delete editor_;
}

// The event is only watched, and the base's answer is returned, so the canvas still handles its
// own resize.
bool TProgramare::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_->canvas() && event->type() == QEvent::Resize) fitEditor();
    return QDialog::eventFilter(watched, event);
}

// The editor keeps the width of its columns of fields; the list takes the rest.
void TProgramare::fitEditor() {
    // Room for the scroll bar is reserved even while it is hidden, so its appearance does not
    // cover a field. A canvas of 300 with a frame of 1 and a bar of 14 gives 300 + 2 + 14 = 316.
    editor_->setMinimumWidth(editor_->canvas()->width() + 2 * editor_->frameWidth() +
                             editor_->verticalScrollBar()->sizeHint().width());
}

// Every date and time column offers its fixed list; the text has its own box
// below; the last run is only shown; cancelling goes through the buttons,
// which ask first.
void TProgramare::configureEditor() {
    // setField() picks the field that the setCf_ calls after it apply to, so each group below has
    // to start with it.
    editor_->setCf_Refresh(false);
    // The "####" and "##" items are the wildcards that the scheduler's query accepts for any year,
    // month or day. Minutes go in steps of five because the schedule is examined at every fifth
    // minute.
    const QList<std::pair<int, QStringList>> lists = {
        {Year, QStringList{QStringLiteral("####")} +
                   [] {
                       QStringList years;
                       for (int y = 2001; y <= 2099; ++y) years << QString::number(y);
                       return years;
                   }()},
        {Month, QStringList{QStringLiteral("##")} + range(1, 12)},
        {Day, QStringList{QStringLiteral("##")} + range(1, 31)},
        {Hour, QStringList{QStringLiteral("##")} + range(0, 23)},
        {Minute, QStringList{QStringLiteral("##")} + range(0, 55, 5)}};
    for (const auto& [column, items] : lists) {
        editor_->setField(field(column));
        editor_->setCf_TypeEdit(TTypeEdit::ft_ComboBox);
        editor_->setCf_FixList(true);
        editor_->setCf_Items(items);
    }
    editor_->setField(field(Destination));
    editor_->setCf_TypeEdit(TTypeEdit::ft_ComboBox);
    // The list is left open here, since a number or an address is typed; open() fills in the
    // categories.
    editor_->setCf_FixList(false);
    editor_->setField(field(LastRun));
    editor_->setCf_ReadOnly(true);
    for (int c : {Confirm, Cancelled, Sms, Mail}) {
        editor_->setField(field(c));
        editor_->setCf_TypeEdit(TTypeEdit::ft_Boolean);
    }
    editor_->setField(field(Cancelled));
    editor_->setCf_ReadOnly(true);
    for (int c : {Text, RunKey, Key}) {
        editor_->setField(field(c));
        editor_->setCf_VisibleField(false);
        editor_->setCf_VisibleButton(false);
    }
    editor_->setCf_Refresh(true);
}

void TProgramare::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0359")));
    editor_->setCf_Refresh(false);
    // Each title goes to the grid header and to the same field in the editor, so the two agree.
    for (const auto& [column, id] : kTitles) {
        const QString title = t.GetTranslation(QLatin1String(id));
        table_->setHeaderData(column, Qt::Horizontal, title);
        editor_->setField(field(column));
        editor_->setCf_TitleField(title);
    }
    // Cancelled is hidden in the grid and so has no entry in kTitles, but the editor shows it and
    // needs its title set here.
    editor_->setField(field(Cancelled));
    editor_->setCf_TitleField(t.GetTranslation(QStringLiteral("ID0369")));
    editor_->setCf_Refresh(true);
    textTitle_->setText(t.GetTranslation(QStringLiteral("ID0081")));
    const std::pair<QPushButton*, const char*> captions[] = {
        {cancel_, "ID0369"},      {activate_, "ID0370"}, {cancelAll_, "ID0371"},
        {activateAll_, "ID0372"}, {run_, "ID0373"},      {close_, "ID0355"}};
    for (const auto& [b, id] : captions) b->setText(t.GetTranslation(QLatin1String(id)));
    // confirmed() looks its question up by these ids; one that is not listed here would ask with
    // an empty text.
    for (const char* id : {"ID0374", "ID0375", "ID0376", "ID0377", "ID0378"})
        confirmTexts_.insert(QLatin1String(id), t.GetTranslation(QLatin1String(id)));
    // These texts are kept because the counter and the warnings are made later, when no translator
    // is at hand.
    id0416_ = t.GetTranslation(QStringLiteral("ID0416"));
    id0417_ = t.GetTranslation(QStringLiteral("ID0417"));
    neverRunsText_ = t.GetTranslation(QStringLiteral("ID0610"));
    runsNextText_ = t.GetTranslation(QStringLiteral("ID0611"));
    noRecipientText_ = t.GetTranslation(QStringLiteral("ID0615"));
    templateCounter_->setNotes(t.GetTranslation(QStringLiteral("ID0630")),
                               t.GetTranslation(QStringLiteral("ID0631")));
    updateCounter();
}

// Setting the looks resets the proxy and with it the grid's selection, so the current job is noted
// first and selected again afterwards.
void TProgramare::applyLooks(const GridLooks& looks) {
    const QString job = currentJob();
    looks_->setLooks(looks);
    goTo(rowOf(job));
}

void TProgramare::setLimits(const SmsLimits& limits) {
    limits_ = limits;
    updateCounter();
}

void TProgramare::open() {
    templateCounter_->forget();
    reload();
    // The destination offers the contact categories in use now.
    editor_->setField(field(Destination));
    editor_->setCf_Items(ContactStore(table_->database()).categories());
    // With no current row, -1 becomes 0. On an empty table goTo(0) then clears the editor and the
    // text box.
    goTo(std::max(0, currentRow()));
    show();
    raise();
    activateWindow();
}

void TProgramare::reload() {
    // Reading again would drop what is being edited: it is stored first.
    post();
    const QString job = currentJob();
    // The model may load a long result in portions. The loop fetches the rest, because rowOf() and
    // the row checks see only loaded rows.
    table_->select();
    while (table_->canFetchMore()) table_->fetchMore();
    // If the job has been deleted meanwhile, the first row becomes current.
    const int row = rowOf(job);
    goTo(row >= 0 ? row : 0);
}

int TProgramare::currentRow() const {
    return editor_->currentRow();
}

// Empty when no row is current; callers take that as nothing to act on.
QString TProgramare::currentJob() const {
    const int row = currentRow();
    if (row < 0 || row >= table_->rowCount()) return {};
    return table_->data(table_->index(row, Key)).toString();
}

bool TProgramare::isCancelled(int row) const {
    return looks_->isCancelled(row);
}

// Returns -1 for an unknown job. An empty key is turned away first, so that it cannot match a row
// without one.
int TProgramare::rowOf(const QString& job) const {
    if (job.isEmpty()) return -1;
    for (int r = 0; r < table_->rowCount(); ++r)
        if (table_->data(table_->index(r, Key)).toString() == job) return r;
    return -1;
}

void TProgramare::goTo(int row) {
    // A row out of range changes nothing, unless the table is empty: then the editor and the text
    // box are cleared, so that they do not keep showing a job that is gone.
    if (row < 0 || row >= table_->rowCount()) {
        if (table_->rowCount() == 0) {
            editor_->setCurrentRow(-1);
            showTextOfCurrent();
        }
        return;
    }
    // Values still in the controls belong to the old row, so they go to the model before the row
    // changes.
    editor_->submit();
    editor_->setCurrentRow(row);
    list_->selectRow(row);
    showTextOfCurrent();
}

// Earlier edits are stored first, so the new row is the only pending change. It is not written
// until the next post().
void TProgramare::insertJob() {
    post();
    const int row = table_->rowCount();
    if (!table_->insertRow(row)) return;
    // The key is assigned at once, because currentJob() and rowOf() need it before the row is
    // stored. A new job asks for confirmation and goes out both by SMS and by mail until the
    // operator changes that.
    const std::pair<int, QVariant> values[] = {
        {Confirm, true}, {Cancelled, false}, {Sms, true}, {Mail, true}, {Key, keys_.CodRec()}};
    for (const auto& [column, value] : values) table_->setData(table_->index(row, column), value);
    goTo(row);
    editor_->setFocus();
}

void TProgramare::deleteJob() {
    // Open edits are stored first, so the submit below carries only the removal.
    post();
    const int row = currentRow();
    if (row < 0 || row >= table_->rowCount()) return;
    if (!confirm(QStringLiteral("Delete record?"))) return;
    table_->removeRow(row);
    // A failed delete is undone before reload(), whose own post() would otherwise submit the
    // removal again.
    if (!table_->submitAll()) table_->revertAll();
    reload();
}

// Returns true when there was nothing to store or the write succeeded. On failure all pending
// edits are dropped and the table shows the stored values again.
bool TProgramare::post() {
    // The key is noted before submitting, because a successful submit reads the table again and
    // rows can move.
    const QString job = currentJob();
    editor_->submit();
    if (!table_->isDirty()) return true;
    // Both lists must be made before submitAll(): afterwards no cell is dirty and the stored times
    // are already the new ones.
    const QStringList retimed = jobsWithNewTimes();
    const QStringList readdressed = jobsWithNewDestinations();
    const bool ok = table_->submitAll();
    if (!ok) table_->revertAll();
    const int row = rowOf(job);
    goTo(row >= 0 ? row : 0);
    // The warnings come only after a successful write, and take keys, not row numbers, because the
    // rows have been read again by then.
    if (ok) {
        for (const QString& j : retimed) warnOfPastTime(j);
        for (const QString& j : readdressed) warnOfNoRecipient(j);
    }
    return ok;
}

QStringList TProgramare::jobsWithNewDestinations() const {
    QStringList jobs;
    for (int r = 0; r < table_->rowCount(); ++r)
        if (table_->isDirty(table_->index(r, Destination)))
            jobs << table_->data(table_->index(r, Key)).toString();
    return jobs;
}

// A destination that is no phone number, no address and no category in use
// is stored as typed (the contacts may come later), but the operator learns
// that the job would send nothing today.
void TProgramare::warnOfNoRecipient(const QString& job) {
    // The row is looked up again by key; if the job is no longer in the table, nothing is said.
    const int row = rowOf(job);
    if (row < 0 || !warn) return;
    // Blanks around the destination are ignored for the check only; the stored value is not
    // touched. An empty destination gives no warning.
    const QString destination = table_->data(table_->index(row, Destination)).toString().trimmed();
    if (destination.isEmpty() || sms_address::TelefonValid(destination) ||
        sms_address::MailValid(destination))
        return;
    if (ContactStore(table_->database()).count(ContactQuery::group(destination)) > 0) return;
    warn(noRecipientText_ + QStringLiteral(": ") + destination);
}

// Lists the jobs whose five time fields differ from the stored row. A dirty cell alone is not
// enough: a minute changed from "05" to "10" and back is dirty, yet its time is the same.
QStringList TProgramare::jobsWithNewTimes() const {
    QStringList jobs;
    QSqlQuery stored(table_->database());
    stored.prepare(QStringLiteral("SELECT C0, C1, C2, C3, C4 FROM Schedule WHERE CNP = ?"));
    for (int r = 0; r < table_->rowCount(); ++r) {
        QStringList edited;
        bool touched = false;
        for (int c = Year; c <= Minute; ++c) {
            const QModelIndex i = table_->index(r, c);
            touched = touched || table_->isDirty(i);
            edited << table_->data(i).toString();
        }
        if (!touched) continue;
        const QString job = table_->data(table_->index(r, Key)).toString();
        stored.addBindValue(job);
        QStringList before;
        // A new job has no stored row, so the list stays empty, differs from the five edited
        // values, and the job counts as retimed.
        if (stored.exec() && stored.next())
            for (int c = 0; c < 5; ++c) before << stored.value(c).toString();
        // Ends the read, so the prepared query can run for the next row and no open result remains
        // when post() writes.
        stored.finish();
        if (before != edited) jobs << job;
    }
    return jobs;
}

// A date and time that have passed are stored as asked, but the operator
// learns that the job will not run then: when it runs next, or that it never will.
void TProgramare::warnOfPastTime(const QString& job) {
    const int row = rowOf(job);
    if (row < 0 || !warn) return;
    const auto value = [&](int column) { return table_->data(table_->index(row, column)); };
    // A switched-off job runs at no time; that is shown in the list already.
    if (value(Cancelled).toBool()) return;
    const schedule_keys::JobTime time{value(Year).toString(), value(Month).toString(),
                                      value(Day).toString(), value(Hour).toString(),
                                      value(Minute).toString()};
    // An invalid time has no next run to speak of; the scheduler reports such jobs through its own
    // callback.
    if (!schedule_keys::isValid(time)) return;
    const QDateTime now = Clock::current();
    const std::optional<QDateTime> next =
        schedule_keys::nextRun(time, now, value(RunKey).toString());
    // Nothing is said if there is a next run and the entered time is not behind now. If it is
    // behind, the operator is told the next run; with no next run at all, that the job will never
    // run.
    if (next && !schedule_keys::liesBehind(time, now)) return;
    warn(next
             ? runsNextText_ + QLatin1Char(' ') + next->toString(QStringLiteral("yyyy-MM-dd hh:mm"))
             : neverRunsText_);
}

// Without a confirm callback the answer is no, so nothing is changed unasked.
bool TProgramare::confirmed(const char* textId) {
    return confirm && confirm(confirmTexts_.value(QLatin1String(textId)));
}

void TProgramare::setCancelled(bool on) {
    // Stores open edits first, since reload() reads the table again. The key is taken afterwards
    // because post() may make another row current.
    post();
    const QString job = currentJob();
    if (job.isEmpty() || !confirmed(on ? "ID0374" : "ID0375")) return;
    QSqlQuery q(table_->database());
    q.prepare(QStringLiteral("UPDATE Schedule SET C9 = ? WHERE CNP = ?"));
    q.addBindValue(on);
    q.addBindValue(job);
    q.exec();
    reload();
}

// The statement has no WHERE, so it sets the flag on all jobs in the table, and no current job is
// needed.
void TProgramare::setAllCancelled(bool on) {
    post();
    if (!confirmed(on ? "ID0376" : "ID0377")) return;
    QSqlQuery q(table_->database());
    q.prepare(QStringLiteral("UPDATE Schedule SET C9 = ?"));
    q.addBindValue(on);
    q.exec();
    reload();
}

void TProgramare::ActiveazaClick() {
    setCancelled(false);
}

void TProgramare::AnuleazaClick() {
    setCancelled(true);
}

void TProgramare::ActiveazaTotClick() {
    setAllCancelled(false);
}

void TProgramare::AnuleazaTotClick() {
    setAllCancelled(true);
}

void TProgramare::ExecutaClick() {
    // A failed save ends the run here: the edits have been dropped, and the job would run with
    // other values than the operator entered.
    if (!post()) return;
    const QString job = currentJob();
    if (job.isEmpty() || !confirmed("ID0378")) return;
    if (runJob) runJob(job);
    // Reads the row again in case the run changed it, for example its last run time.
    reload();
}

// ---- the text of the current job

void TProgramare::showTextOfCurrent() {
    const int row = currentRow();
    // Filling the box fires textChanged and so textEdited(). The flag keeps that from writing
    // back: a text stored with "\r\n" returns from the box with "\n" and would mark the job as
    // edited.
    loadingText_ = true;
    const bool has = row >= 0 && row < table_->rowCount();
    memo_->setPlainText(has ? table_->data(table_->index(row, Text)).toString() : QString());
    memo_->setEnabled(has);
    loadingText_ = false;
    updateCounter();
}

void TProgramare::textEdited() {
    // The counter is refreshed before the checks, so it also follows a text that is being loaded
    // or has no row.
    updateCounter();
    const int row = currentRow();
    if (loadingText_ || row < 0 || row >= table_->rowCount()) return;
    const QModelIndex i = table_->index(row, Text);
    // Only a real difference is written, so an unchanged text leaves the row clean and post() has
    // nothing to store.
    if (table_->data(i).toString() != memo_->toPlainText())
        table_->setData(i, memo_->toPlainText());
}

void TProgramare::updateCounter() {
    // A job for one number or address sends its text as it is; a job for a
    // group fills the markers for each member.
    auto* box = qobject_cast<QComboBox*>(editor_->control(field(Destination)));
    // The box is looked up at each call because the editor may have rebuilt it; while there is
    // none, the destination counts as empty.
    const QString destination = box ? box->currentText().trimmed() : QString();
    const bool toContacts =
        !sms_address::TelefonValid(destination) && !sms_address::MailValid(destination);
    counter_->setText(templateCounter_->line(
        memo_->toPlainText(),
        [this](const QString& text) {
            // Reads the limits and texts at the moment of counting, which is why setLimits() and
            // applyLanguage() call updateCounter() after changing them.
            return VerificaLungime(text, {}, limits_, id0416_, id0417_);
        },
        toContacts));
}

QString TProgramare::counterText() const {
    return counter_->text();
}

// At the caret, in place of a selection.
void TProgramare::insertPlaceholder(const QString& placeholder) {
    // textCursor() gives a copy: the insertion changes the document, and setting the cursor back
    // puts the caret behind the marker.
    QTextCursor caret = memo_->textCursor();
    caret.insertText(placeholder);
    memo_->setTextCursor(caret);
}

void TProgramare::showTextMenu(const QPoint& at) {
    // The standard menu belongs to the caller. exec() returns only once it is closed, so it can be
    // deleted straight after. The lambda copies the marker because the loop variable is gone by
    // the time an item is chosen.
    QMenu* menu = memo_->createStandardContextMenu();
    menu->addSeparator();
    for (const QString& marker : message_template::markers())
        menu->addAction(marker, this,
                        [this, marker] { insertPlaceholder(message_template::insertion(marker)); });
    menu->exec(memo_->mapToGlobal(at));
    delete menu;
}

void TProgramare::closeEvent(QCloseEvent* e) {
    // Closing a visible dialog also leads to done(), whose post() then finds nothing left to store
    // and returns at once.
    post();
    QDialog::closeEvent(e);
}

// Escape and a modal end close the window too: the edits are kept.
void TProgramare::done(int result) {
    post();
    QDialog::done(result);
}
