/*
 * Runs the contacts window: a field editor and a list over one ContactsModel, a message template
 * with a length counter, and commands for sorting, filtering, deleting, import and export. Edits
 * wait in the model until submitPending writes them; moving to another row, sorting, filtering and
 * adding a contact begin with it and stop when it is refused. reload lists a query afresh and
 * drops what is still pending. Import and export run in ContactTransfer, which shares the flag
 * bulk_ and reports through callbacks. applyLanguage supplies the texts, and a new show resets the
 * view.
 */
#include "contacts/ui/TClienti.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "contacts/ContactClipboard.h"
#include "contacts/ContactFilter.h"
#include "contacts/ContactTransfer.h"
#include "contacts/MessageTemplate.h"
#include "contacts/ui/ContactsModel.h"
#include "contacts/ui/TAdaugacontact.h"
#include "contacts/ui/TFiltruclienti.h"
#include "i18n/Translator.h"
#include "widgets/FieldEditor.h"
#include "widgets/NavigatorBar.h"

namespace {

// Pads the number to four digits: 5 gives ID0005 and 131 gives ID0131.
QString textId(int n) {
    return QStringLiteral("ID%1").arg(n, 4, 10, QLatin1Char('0'));
}

// The commands of the list's context menu and the ids of their captions.
constexpr int kCommandCaptions[] = {85, 86, 131, 132, 5, 82, 230, 398, 399, 400, 401};

}  // namespace

TClienti::TClienti(QSqlDatabase db, RowKey& keys, bool& bulkActive, QWidget* parent)
    : QWidget(parent, Qt::Window), store_(std::move(db)), keys_(keys), bulk_(bulkActive) {
    setObjectName(QStringLiteral("TClienti"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Column names serve as labels until applyLanguage puts the translated ones in.
    for (int c = 0; c < contact_clipboard::kFields; ++c) labels_ << QStringLiteral("C%1").arg(c);
    model_ = new ContactsModel(store_, keys_, this);
    transfer_ = new ContactTransfer(store_, keys_, bulk_, this);
    // Runs before each row; bulkImport_, set by the command that started the work, picks the
    // caption, giving for example the import caption followed by 12/300.
    transfer_->progress = [this](int row, int total) {
        const QString& caption = bulkImport_ ? importCaption_ : exportCaption_;
        setStatusLine(caption + QStringLiteral(" %1/%2").arg(row).arg(total));
    };
    transfer_->finished = [this](const ContactTransfer::Result& r) { transferFinished(r); };

    editor_ = new TFieldEditor(this);
    buildEditor();

    list_ = new QTableView(this);
    list_->setModel(model_);
    // The list shows and selects, while typing happens in the editor, so that a change takes one
    // path through submitPending.
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAlternatingRowColors(true);
    list_->hideColumn(ContactsModel::kKeyColumn);
    list_->horizontalHeader()->setSectionsClickable(true);
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TClienti::sortBy);
    // The click has already selected the new row by now; when a pending change is refused,
    // submitPending selects its row again.
    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& i) { goTo(i.row()); });
    createActions();

    // Steps beyond either end need no check here: previous on row 0 asks for -1, which goTo
    // ignores. Refresh goes through reload and so drops a change not yet posted.
    QToolBar* navigator =
        makeNavigatorBar(this, {.first = [this] { goTo(0); },
                                .previous = [this] { goTo(editor_->currentRow() - 1); },
                                .next = [this] { goTo(editor_->currentRow() + 1); },
                                .last = [this] { goTo(model_->rowCount() - 1); },
                                .insert = [this] { insertContact(); },
                                .remove = [this] { Action3Execute(); },
                                .edit = [this] { editor_->setFocus(); },
                                .post = [this] { submitPending(); },
                                .cancel = [this] { cancelPending(); },
                                .refresh = [this] { reload(listQuery(), editor_->currentRow()); }});

    save_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    schedule_ = new QPushButton(this);
    sendMail_ = new QPushButton(this);
    sendSms_ = new QPushButton(this);
    filter_ = new QPushButton(this);
    connect(save_, &QPushButton::clicked, this, &TClienti::save);
    connect(cancel_, &QPushButton::clicked, this, &TClienti::discard);
    connect(filter_, &QPushButton::clicked, this, &TClienti::filter);
    // openSchedule may be unset, so it is tested at the click.
    connect(schedule_, &QPushButton::clicked, this, [this] {
        if (openSchedule) openSchedule();
    });
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    stop_ = new QPushButton(this);
    stop_->setObjectName(QStringLiteral("stopBulk"));
    stop_->hide();
    connect(stop_, &QPushButton::clicked, this, &TClienti::stopBulk);
    filterBar_ = new QWidget(this);
    filterLabel_ = new QLabel(filterBar_);
    filterLabel_->setObjectName(QStringLiteral("filterIndicator"));
    filterLabel_->setWordWrap(true);
    showAll_ = new QPushButton(filterBar_);
    showAll_->setObjectName(QStringLiteral("showAll"));
    connect(showAll_, &QPushButton::clicked, this, &TClienti::showAll);
    auto* filterRow = new QHBoxLayout(filterBar_);
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->addWidget(filterLabel_, 1);
    filterRow->addWidget(showAll_);
    filterBar_->hide();

    addDialog_ = new TAdaugacontact(this);
    filterDialog_ = new TFiltruclienti(this);
    // The window asks and reports through these three callables, not through QMessageBox in each
    // command. Only Ok confirms: closing the box with Escape counts as Cancel.
    confirm = [this](const QString& text) {
        return QMessageBox::warning(this, windowTitle(), text,
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    showInfo = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };

    auto* left = new QVBoxLayout;
    left->addWidget(editor_, 1);
    left->addWidget(createTemplateBox());
    auto* right = new QVBoxLayout;
    right->addWidget(filterBar_);
    right->addWidget(list_, 1);
    right->addWidget(navigator);
    auto* panes = new QHBoxLayout;
    panes->addLayout(left, 0);
    panes->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {save_, cancel_, schedule_, sendMail_, sendSms_, filter_})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panes, 1);
    layout->addLayout(buttons);
    auto* progress = new QHBoxLayout;
    progress->addWidget(status_);
    progress->addWidget(stop_);
    progress->addStretch();
    layout->addLayout(progress);
}

// The disconnect covers the lambda of buildEditor too, as it was connected with this window as its
// context.
TClienti::~TClienti() {
    // The editor outlives this part of the window and rebuilds while it goes.
    editor_->disconnect(this);
}

void TClienti::buildEditor() {
    editor_->setDataSource(model_);
    // setField picks the field that the setCf_ calls after it apply to; the settings stand between
    // two setCf_Refresh calls, as in applyLanguage. The category, c6, becomes a drop-down, and the
    // key is hidden.
    editor_->setCf_Refresh(false);
    editor_->setField(QStringLiteral("c6"));
    editor_->setCf_TypeEdit(TTypeEdit::ft_ComboBox);
    editor_->setCf_FixList(false);
    editor_->setField(QStringLiteral("cnp"));
    editor_->setCf_VisibleField(false);
    editor_->setCf_Refresh(true);
    // The table keeps at most 50 characters a column: the boxes take no more.
    const auto limit = [this] {
        for (int c = 0; c < contact_clipboard::kFields; ++c) {
            QWidget* w = editor_->control(QStringLiteral("c%1").arg(c));
            if (auto* e = qobject_cast<QLineEdit*>(w))
                e->setMaxLength(contact_clipboard::kMaxField);
            // A combo box has a line edit only when it is editable, and the limit sits on that.
            if (auto* b = qobject_cast<QComboBox*>(w); b && b->lineEdit())
                b->lineEdit()->setMaxLength(contact_clipboard::kMaxField);
        }
    };
    connect(editor_, &TFieldEditor::controlsBuilt, this, limit);
    connect(editor_, &TFieldEditor::controlsBuilt, this, &TClienti::fitEditor);
    // Covers the controls built before the connection was made; later rebuilds bring new ones,
    // which controlsBuilt handles.
    limit();
}

// The editor keeps the width of its boxes; the list takes the rest.
void TClienti::fitEditor() {
    // Room for the boxes, the frame on both sides and a vertical scroll bar: boxes 300 wide, a
    // frame of 1 and a bar of 16 need 318.
    const int width = editor_->widget()->width() + 2 * editor_->frameWidth() +
                      editor_->verticalScrollBar()->sizeHint().width();
    editor_->setMinimumWidth(width);
    // controlsBuilt is connected before the template box exists, hence the test.
    if (template_) template_->setMaximumWidth(width);
}

void TClienti::createActions() {
    list_->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The count 11 is the length of kCommandCaptions and returns in the caption loop of
    // applyLanguage, so a new command changes all three. Numbers start at 1 and captions at 0:
    // Action3 takes entry 2, which is 131, so ID0131.
    for (int n = 1; n <= 11; ++n) {
        auto* a = new QAction(this);
        a->setObjectName(QStringLiteral("Action%1").arg(n));
        actions_.insert(n, a);
        list_->addAction(a);
    }
    connect(actions_[1], &QAction::triggered, this, &TClienti::Action1Execute);
    connect(actions_[2], &QAction::triggered, this, &TClienti::Action2Execute);
    connect(actions_[3], &QAction::triggered, this, &TClienti::Action3Execute);
    connect(actions_[4], &QAction::triggered, this, &TClienti::Action4Execute);
    connect(actions_[5], &QAction::triggered, this, &TClienti::Action5Execute);
}

QWidget* TClienti::createTemplateBox() {
    auto* box = new QWidget(this);
    templateTitle_ = new QLabel(box);
    counter_ = new QLabel(box);
    counter_->setObjectName(QStringLiteral("counter"));
    template_ = new QPlainTextEdit(box);
    template_->setObjectName(QStringLiteral("template"));
    template_->setMaximumHeight(120);
    templateMenu_ = new QMenu(this);
    // One marker per column C0..C6, captioned with the column's label.
    for (const QString& marker : message_template::markers()) {
        QAction* a = templateMenu_->addAction(QString());
        const QString text = message_template::insertion(marker);
        // Inserted at the caret in place of the selection.
        connect(a, &QAction::triggered, this, [this, text] { template_->insertPlainText(text); });
        // Kept in marker order, because applyLanguage gives entry c the label of column c.
        placeholders_ << a;
    }
    template_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(template_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { templateMenu_->exec(template_->mapToGlobal(p)); });
    connect(template_, &QPlainTextEdit::textChanged, this, &TClienti::refreshCounter);
    auto* title = new QHBoxLayout;
    title->addWidget(templateTitle_);
    title->addStretch();
    title->addWidget(counter_);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(title);
    layout->addWidget(template_);
    refreshCounter();
    return box;
}

bool TClienti::StartApp() {
    return store_.StartApp();
}

void TClienti::applyLanguage(const Translator& t) {
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0084")));
    templateCounter_.setNotes(t.GetTranslation(QStringLiteral("ID0630")),
                              t.GetTranslation(QStringLiteral("ID0631")));
    // The labels come first: the model's headers, the editor's titles, the marker menu and the
    // filter line are built from them.
    labels_.clear();
    for (int c = 0; c < contact_clipboard::kFields; ++c)
        labels_ << t.GetTranslation(textId(70 + c));
    model_->setLabels(labels_);
    editor_->setCf_Refresh(false);
    for (int c = 0; c < contact_clipboard::kFields; ++c) {
        editor_->setField(QStringLiteral("c%1").arg(c));
        editor_->setCf_TitleField(labels_[c]);
        placeholders_[c]->setText(labels_[c]);
    }
    editor_->setCf_Refresh(true);
    for (int n = 1; n <= 11; ++n)
        actions_[n]->setText(t.GetTranslation(textId(kCommandCaptions[n - 1])));
    importCaption_ = actions_[1]->text();
    exportCaption_ = actions_[2]->text();
    importPrompt_ = {t.GetTranslation(QStringLiteral("ID0127")),
                     t.GetTranslation(QStringLiteral("ID0128")),
                     t.GetTranslation(QStringLiteral("ID0129"))};
    missingTabText_ = t.GetTranslation(QStringLiteral("ID0130"));
    importFailedText_ = t.GetTranslation(QStringLiteral("ID0591"));
    deleteOneText_ = t.GetTranslation(QStringLiteral("ID0133"));
    deleteAllText_ = t.GetTranslation(QStringLiteral("ID0134"));
    noPhoneText_ = t.GetTranslation(QStringLiteral("ID0620"));
    invalidPhoneText_ = t.GetTranslation(QStringLiteral("ID0621"));
    duplicatePhoneText_ = t.GetTranslation(QStringLiteral("ID0622"));
    importCountsText_ = t.GetTranslation(QStringLiteral("ID0623"));
    lineText_ = t.GetTranslation(QStringLiteral("ID0624"));
    invalidLinesText_ = t.GetTranslation(QStringLiteral("ID0625"));
    importStoppedText_ = t.GetTranslation(QStringLiteral("ID0626"));
    filterText_ = t.GetTranslation(QStringLiteral("ID0627"));
    modeTexts_.clear();
    // Position m is the numeric value of a filter mode, as refreshFilterIndicator looks the
    // wording up by it; the ids run from ID0231 to ID0234.
    for (int m = 0; m < 4; ++m) modeTexts_ << t.GetTranslation(textId(231 + m));
    showAll_->setText(t.GetTranslation(QStringLiteral("ID0628")));
    stop_->setText(t.GetTranslation(QStringLiteral("ID0078")));
    // Needs labels_, filterText_ and modeTexts_ in the new language, so it follows them.
    refreshFilterIndicator();
    templateTitle_->setText(t.GetTranslation(QStringLiteral("ID0081")));
    save_->setText(t.GetTranslation(QStringLiteral("ID0077")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
    schedule_->setText(t.GetTranslation(QStringLiteral("ID0359")));
    sendMail_->setText(t.GetTranslation(QStringLiteral("ID0360")));
    sendSms_->setText(t.GetTranslation(QStringLiteral("ID0414")));
    filter_->setText(t.GetTranslation(QStringLiteral("ID0083")));
    addDialog_->applyLanguage(t);
    filterDialog_->applyLanguage(t);
    // The suggestions depend on the label of the category; a hidden window gets them when it is
    // shown.
    if (isVisible()) refreshSuggestions();
}

void TClienti::setLimits(const SmsLimits& limits) {
    limits_ = limits;
    refreshCounter();
}

// A window already open is only brought to the front and keeps its list, filter and template;
// showing it anew resets them in showEvent.
void TClienti::open() {
    if (!isVisible()) {
        // Without a window manager "maximised" means nothing: fill the screen ourselves.
        if (const QScreen* s = screen()) setGeometry(s->availableGeometry());
        showMaximized();
    }
    raise();
    activateWindow();
}

void TClienti::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and must not wipe the template or the filter.
    if (e->spontaneous()) return;
    sortColumn_ = 0;
    ascending_ = true;
    sortedByTitle_ = false;
    activeFilter_.clear();
    refreshFilterIndicator();
    reload(ContactQuery::all());
    template_->clear();
    refreshCounter();
    refreshSuggestions();
    fitEditor();
}

void TClienti::closeEvent(QCloseEvent* e) {
    // Unless save is closing the window, the pending edit is given up here.
    if (!closingBySave_) cancelPending();
    e->accept();
}

void TClienti::refreshCounter() {
    counter_->setText(templateCounter_.line(template_->toPlainText(), [this](const QString& text) {
        return VerificaLungimeScurt(text, QString(), limits_);
    }));
}

QStringList TClienti::categorySuggestions() const {
    return contact_filter::categorySuggestions(store_.categories(), labels_.value(6));
}

void TClienti::refreshSuggestions() {
    const int row = editor_->currentRow();
    editor_->setField(QStringLiteral("c6"));
    editor_->setCf_Items(categorySuggestions());
    editor_->setField({});
    // Filling the drop-down must not change the contact shown.
    if (row >= 0) editor_->setCurrentRow(row);
}

void TClienti::reload(const ContactQuery& query, int row) {
    templateCounter_.forget();  // the longest values may have changed
    model_->reload(query);
    // The old row number means nothing in the new rows, so the editor lets go of it before goTo
    // picks a row.
    editor_->setCurrentRow(-1);
    // With no contact to show, the boxes show nothing rather than the last one.
    if (model_->rowCount() == 0)
        for (int c = 0; c < contact_clipboard::kFields; ++c) {
            QWidget* w = editor_->control(QStringLiteral("c%1").arg(c));
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->clear();
            if (auto* b = qobject_cast<QComboBox*>(w)) b->setEditText({});
        }
    // max keeps the upper bound from falling under 0, which clamp requires. Deleting the last of 5
    // rows asks for row 4 and gets 3; with no rows it gets 0, which goTo ignores.
    goTo(std::clamp(row, 0, std::max(0, model_->rowCount() - 1)));
}

void TClienti::goTo(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    // Going to the row already current skips the submit, so selecting it again does not write a
    // half-typed contact.
    if (row != editor_->currentRow() && !submitPending()) return;
    editor_->setCurrentRow(row);
    list_->selectRow(row);
}

// Leaving a row, or saving, writes its pending change. A change that is
// refused stays where it was typed, on its row, with the reason shown: the
// operator puts it right, or cancels it.
bool TClienti::submitPending() {
    // Comes first, so that pendingRow counts a change the editor still holds.
    editor_->submit();
    const int row = model_->pendingRow();
    if (row < 0) return true;
    ContactCheck refused;
    QString error;
    if (model_->submitRow(row, &refused, &error)) return true;
    // Set directly and not through goTo, which could call submitPending again from here.
    editor_->setCurrentRow(row);
    list_->selectRow(row);
    // A check that passed means the database refused the row, and error holds its reason.
    showError(refused.ok() ? error : refusalText(refused));
    return false;
}

QString TClienti::refusalText(const ContactCheck& check) const {
    switch (check.problem) {
        case ContactProblem::NoPhone:
            return noPhoneText_;
        case ContactProblem::InvalidPhone:
            return invalidPhoneText_;
        case ContactProblem::DuplicatePhone:
            return check.owner.isEmpty()
                       ? duplicatePhoneText_
                       : duplicatePhoneText_ + QStringLiteral(": \"%1\"").arg(check.owner);
        case ContactProblem::None:
            break;
    }
    return {};
}

void TClienti::cancelPending() {
    editor_->revert();
    const int row = model_->pendingRow();
    if (row >= 0) model_->revertRow(row);
}

// A title click sorts by that column: descending when the list is sorted
// ascending by it through an earlier click, otherwise ascending.
void TClienti::sortBy(int column) {
    // The bounds keep the hidden key and stray numbers out of the ORDER BY text.
    if (column < 0 || column >= contact_clipboard::kFields || !submitPending()) return;
    // Opening the window and filtering leave sortedByTitle_ false, so the first click on column 0
    // sorts ascending, the second descending and the third ascending again; another column starts
    // ascending.
    ascending_ = !(sortedByTitle_ && column == sortColumn_ && ascending_);
    sortColumn_ = column;
    sortedByTitle_ = true;
    // Starts from the current query so that a filter in force stays; only the order changes.
    ContactQuery q = listQuery();
    // The column name comes from the list's own column number.
    q.orderBy =
        QStringLiteral("C%1 %2").arg(column).arg(QLatin1String(ascending_ ? "ASC" : "DESC"));
    reload(q);
}

void TClienti::insertContact() {
    if (!submitPending()) return;
    const int row = model_->appendContact();
    // Not through goTo: it would submit the new row, which is pending from the start and still has
    // no phone.
    editor_->setCurrentRow(row);
    list_->selectRow(row);
    editor_->setFocus();
}

ContactQuery TClienti::listQuery() const {
    return model_->query();
}

std::optional<Contact> TClienti::currentContact() const {
    const int row = editor_->currentRow();
    if (row < 0 || row >= model_->rowCount()) return std::nullopt;
    // The row as the model holds it, which can include changes not saved yet.
    return model_->contact(row);
}

QString TClienti::templateText() const {
    return template_->toPlainText();
}

void TClienti::setTemplateText(const QString& text) {
    template_->setPlainText(text);
}

void TClienti::setStatusLine(const QString& text) {
    status_->setText(text);
    // Work long enough to show its progress can be stopped right there.
    stop_->setVisible(bulk_ && !text.isEmpty());
}

QString TClienti::statusLine() const {
    return status_->text();
}

bool TClienti::save() {
    if (!submitPending()) return false;
    // close runs closeEvent before it returns, so the mark is up just for that call.
    closingBySave_ = true;
    close();
    closingBySave_ = false;
    return true;
}

void TClienti::discard() {
    // While work runs, the first press stops it and the window stays open.
    if (bulk_) {
        stopBulk();
        return;
    }
    close();
}

void TClienti::filter() {
    if (!submitPending()) return;
    // Cancelling the dialog does not keep the earlier filter: it lists everyone. Either way the
    // query brings its own order, so the title sort marks start afresh.
    const bool chosen = filterDialog_->exec() == QDialog::Accepted;
    sortColumn_ = 0;
    ascending_ = true;
    sortedByTitle_ = false;
    const ContactQuery query =
        chosen ? contact_filter::build(filterDialog_->boxes()) : ContactQuery::all();
    // Accepting with nothing to filter by is no filter, and the indicator stays away.
    activeFilter_ = query.where.isEmpty() ? QList<FilterBox>() : filterDialog_->boxes();
    refreshFilterIndicator();
    reload(query);
}

void TClienti::showAll() {
    if (!submitPending()) return;
    activeFilter_.clear();
    refreshFilterIndicator();
    reload(ContactQuery::all());
}

// A narrowed list looks like a short address book: say so above it, with
// what the filter asks for, until the list shows everyone again.
void TClienti::refreshFilterIndicator() {
    QStringList conditions;
    for (int c = 0; c < activeFilter_.size() && c < labels_.size(); ++c) {
        const FilterBox& b = activeFilter_[c];
        if (b.text.isEmpty()) continue;
        // The three values go into one arg call, so a %1 typed in the filter text is not taken for
        // a place to fill.
        conditions << QStringLiteral("%1 %2 \"%3\"")
                          .arg(labels_[c], modeTexts_.value(int(b.mode)), b.text);
    }
    filterLabel_->setText(filterText_ + QLatin1Char(' ') + conditions.join(QStringLiteral("; ")));
    filterBar_->setVisible(!conditions.isEmpty());
}

// Invoking import or export while bulk work runs stops that work.
bool TClienti::stopBulk() {
    if (!bulk_) return false;
    // The flag is shared, so a running transfer sees it cleared and ends after the current row;
    // its result then still arrives in transferFinished.
    bulk_ = false;
    setStatusLine({});
    return true;
}

void TClienti::Action1Execute() {
    if (stopBulk()) return;
    const QString prompt = importPrompt_.value(0) + QLatin1Char('\n') + importPrompt_.value(1) +
                           QLatin1Char('\n') + labels_.join(QLatin1Char('\t')) +
                           QStringLiteral("\n\n") + importPrompt_.value(2);
    // The pending edit is written before the work starts, since the reload at its end would drop
    // it.
    if (!confirm(prompt) || !submitPending()) return;
    bulkImport_ = true;
    transfer_->setLabels(labels_);
    // The text is taken now, so a later change of the clipboard does not touch the import.
    transfer_->startImport(QGuiApplication::clipboard()->text());
}

void TClienti::Action2Execute() {
    if (stopBulk()) return;
    // Written first, so that the export can include the row being edited.
    if (!submitPending()) return;
    bulkImport_ = false;
    transfer_->setLabels(labels_);
    transfer_->startExport(listQuery());
}

void TClienti::transferFinished(const ContactTransfer::Result& r) {
    setStatusLine({});
    if (!r.import) {
        // An empty list leaves the clipboard as it was.
        if (!r.text.isEmpty()) QGuiApplication::clipboard()->setText(r.text);
        return;
    }
    // The row number is kept, not the contact: rows added before it in the order shift what it
    // shows.
    reload(listQuery(), editor_->currentRow());
    if (isVisible()) refreshSuggestions();
    const QString atLine = QStringLiteral(", %1 %2").arg(lineText_).arg(r.line);
    // The first case that fits wins: a database failure, a missing TAB, a stop, then a full run.
    // Each message ends with the counts, because rows saved before a halt stay.
    if (r.failed)
        showError(importFailedText_ + QStringLiteral(" %1").arg(r.added) + atLine +
                  QStringLiteral("\n%1\n\n").arg(r.error) + importSummary(r));
    else if (r.unterminatedField >= 0)
        showError(missingTabText_ +
                  QStringLiteral(" \"%1\"").arg(labels_.value(r.unterminatedField)) + atLine +
                  QStringLiteral("\n\n") + importSummary(r));
    else if (r.stopped)
        showInfo(importStoppedText_ + QStringLiteral(" %1/%2\n\n").arg(r.line).arg(r.lines) +
                 importSummary(r));
    else
        showInfo(importSummary(r));
}

// The counts every import ends with, and where the refused lines are.
QString TClienti::importSummary(const ContactTransfer::Result& r) const {
    // 12 added, 3 duplicates and 25 invalid read as 12 / 3 / 25.
    QString out = importCountsText_ +
                  QStringLiteral(" %1 / %2 / %3").arg(r.added).arg(r.duplicates).arg(r.invalid);
    if (!r.invalidLines.isEmpty()) {
        QStringList numbers;
        for (int n : r.invalidLines) numbers << QString::number(n);
        // The list of numbers is capped at 20: with 25 refused lines it ends in dots.
        if (r.invalid > r.invalidLines.size()) numbers << QStringLiteral("...");
        out += QLatin1Char('\n') + invalidLinesText_ + QLatin1Char(' ') +
               numbers.join(QStringLiteral(", "));
    }
    return out;
}

void TClienti::Action3Execute() {
    const int row = editor_->currentRow();
    if (row < 0 || row >= model_->rowCount() || !confirm(deleteOneText_)) return;
    // A new row is not in the store, so dropping it from the model is enough.
    if (model_->isNew(row)) {
        cancelPending();
        return;
    }
    QString error;
    if (!store_.remove(model_->contact(row).cnp, &error)) showError(error);
    // Asks for the same row number, where the next contact now stands. Also runs after a failure,
    // to show what the store holds.
    reload(listQuery(), row);
}

void TClienti::Action4Execute() {
    if (!confirm(deleteAllText_)) return;
    QString error;
    // The list's query is not passed on, so a filter in force does not limit the deletion.
    if (!store_.removeAll(&error)) showError(error);
    reload(listQuery());
}

void TClienti::Action5Execute() {
    addContact();
}

bool TClienti::addContact() {
    if (!submitPending()) return false;
    // Without the window, the contact is added to the whole list by phone.
    if (!isVisible()) model_->reload(ContactQuery::all());
    addDialog_->clear();
    // A refused contact brings the dialog back with what was typed in it.
    while (addDialog_->exec() == QDialog::Accepted) {
        // Each attempt gets a row of its own; a refused one is taken out by revertRow below, as it
        // is still new.
        const int row = model_->appendContact();
        const QStringList values = addDialog_->contact().fields();
        for (int c = 0; c < values.size(); ++c) model_->setData(model_->index(row, c), values[c]);
        ContactCheck refused;
        QString error;
        if (!model_->submitRow(row, &refused, &error)) {
            model_->revertRow(row);
            // Adding and removing the row may have moved the selection, so it returns to the
            // contact in the editor.
            if (isVisible()) list_->selectRow(editor_->currentRow());
            showError(refused.ok() ? error : refusalText(refused));
            continue;
        }
        // A hidden window needs no update, as the next show reloads the list.
        if (isVisible()) {
            editor_->setCurrentRow(row);
            list_->selectRow(row);
            refreshSuggestions();
        }
        return true;
    }
    return false;
}
