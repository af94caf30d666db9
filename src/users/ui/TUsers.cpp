/*
 * Edits the Users table through a chain of models: table_ caches the changes, UsersEditModel on
 * top of it hides and hashes passwords, and the editor and the list both work on that. Typed
 * values reach the cache when the editor submits, which happens before a move, a sort, an insert,
 * a delete or a save. save() checks the cached rows with refusal() and writes them together;
 * closing in another way drops them. A confirmed delete of a stored user goes to the database at
 * once and does not wait for save().
 */
#include "users/ui/TUsers.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "i18n/Translator.h"
#include "users/UserStore.h"
#include "users/ui/UsersEditModel.h"
#include "widgets/CheckMarkColumns.h"
#include "widgets/FieldEditor.h"
#include "widgets/NavigatorBar.h"

namespace {
// Column positions in Users, used for table_ and for the list alike; a changed column order in the
// database must be followed here.
enum Column { Login = 0, Password = 1, Type = 2, FullName = 3, Email = 4, Remote = 5, Key = 6 };
}

TUsers::TUsers(const QString& connectionName, RowKey& keys, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TUsers"));
    table_ = new QSqlTableModel(this, QSqlDatabase::database(connectionName, false));
    table_->setTable(QStringLiteral("Users"));
    // Changes stay in the cache until submitAll() or revertAll(), which lets refusal() look at all
    // rows before one is written.
    table_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    model_ = new UsersEditModel(table_, keys, this);

    editor_ = new TFieldEditor(this);
    editor_->setDataSource(model_);
    editor_->setCf_Refresh(false);
    editor_->setField(QStringLiteral("c1"));
    editor_->setCf_PasswordField(true);
    editor_->setField(QStringLiteral("c2"));
    editor_->setCf_TypeEdit(TTypeEdit::ft_ComboBox);
    editor_->setCf_FixList(true);
    editor_->setCf_Items(UserStore::types());
    editor_->setField(QStringLiteral("c5"));
    editor_->setCf_TypeEdit(TTypeEdit::ft_Boolean);
    editor_->setField(QStringLiteral("cnp"));
    editor_->setCf_VisibleField(false);
    editor_->setCf_Refresh(true);

    list_ = new QTableView(this);
    auto* checks = new CheckMarkColumns({Remote}, this);
    checks->setSourceModel(model_);
    list_->setModel(checks);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAlternatingRowColors(true);
    list_->hideColumn(Password);
    list_->hideColumn(Key);
    list_->horizontalHeader()->setSectionsClickable(true);
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this, &TUsers::sortBy);
    // The clicked row number is used unchanged for the editor, so the model between the list and
    // model_ must keep the order of rows.
    connect(list_, &QTableView::clicked, this, [this](const QModelIndex& i) { goTo(i.row()); });

    // Previous and next do not check their range: on the first row previous asks for row -1, which
    // goTo() ignores.
    QToolBar* navigator =
        makeNavigatorBar(this, {.first = [this] { goTo(0); },
                                .previous = [this] { goTo(editor_->currentRow() - 1); },
                                .next = [this] { goTo(editor_->currentRow() + 1); },
                                .last = [this] { goTo(model_->rowCount() - 1); },
                                .insert = [this] { insertUser(); },
                                .remove = [this] { deleteUser(); },
                                .edit = {},
                                .post = [this] { editor_->submit(); },
                                .cancel = [this] { editor_->revert(); },
                                .refresh = [this] { table_->select(); }});

    save_ = new QPushButton(this);
    cancel_ = new QPushButton(this);
    connect(save_, &QPushButton::clicked, this, &TUsers::save);
    connect(cancel_, &QPushButton::clicked, this, &TUsers::discard);
    // The title is read when the question is asked, so it is in the language applied last.
    confirmDelete = [this] {
        return QMessageBox::warning(this, windowTitle(), QStringLiteral("Delete record?"),
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };

    // The editor keeps the width of its fields; the list takes the rest.
    auto* panes = new QHBoxLayout;
    panes->addWidget(editor_, 0);
    panes->addWidget(list_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    // The panes must stay the first item: fitContents() finds them with itemAt(0).
    layout->addLayout(panes, 1);
    layout->addWidget(navigator);
    layout->addLayout(buttons);
}

void TUsers::applyLanguage(const Translator& t) {
    // These two texts fall back to the shipped English when the language table lacks them.
    nameTakenText_ = UserStore::interfaceText(&t, QStringLiteral("ID0510"));
    typeNeededText_ = UserStore::interfaceText(&t, QStringLiteral("ID0511"));
    setWindowTitle(t.GetTranslation(QStringLiteral("ID0124")));
    save_->setText(t.GetTranslation(QStringLiteral("ID0077")));
    cancel_->setText(t.GetTranslation(QStringLiteral("ID0078")));
    editor_->setCf_Refresh(false);
    // Title ids are consecutive from 118 and padded to four digits: column 0 takes ID0118 and
    // column 5 ID0123. Key is hidden and gets no title.
    for (int c = Login; c <= Remote; ++c) {
        const QString title =
            t.GetTranslation(QStringLiteral("ID%1").arg(118 + c, 4, 10, QLatin1Char('0')));
        table_->setHeaderData(c, Qt::Horizontal, title);
        editor_->setField(QStringLiteral("c%1").arg(c));
        editor_->setCf_TitleField(title);
    }
    editor_->setCf_Refresh(true);
}

void TUsers::open() {
    sortColumn_ = Login;
    ascending_ = true;
    // setSort() only records the order; the select() after it reads the rows.
    table_->setSort(Login, Qt::AscendingOrder);
    table_->select();
    goTo(0);
    // Needs the rows just read, since the column widths come from their contents, and comes before
    // showMaximized() so that a restored window has this size.
    fitContents();
    showMaximized();
    raise();
    activateWindow();
}

// A window manager maximises the window; without one, and when it is restored,
// it keeps the size set here: every field and every column whole, as far as
// the screen allows.
void TUsers::fitContents() {
    list_->resizeColumnsToContents();
    // The editor lays its fields out in one column on a canvas of their size.
    const QSize canvas = editor_->widget()->size();
    const int editorFrame = 2 * editor_->frameWidth();
    const int editorWidth =
        canvas.width() + editorFrame + editor_->verticalScrollBar()->sizeHint().width();
    editor_->setMinimumWidth(editorWidth);
    const int listWidth = list_->verticalHeader()->sizeHint().width() +
                          list_->horizontalHeader()->length() + 2 * list_->frameWidth() +
                          list_->verticalScrollBar()->sizeHint().width();

    QLayout* whole = layout();
    QLayoutItem* panes = whole->itemAt(0);
    const QMargins m = whole->contentsMargins();
    // spacing() can be -1 when no spacing is set, which would make the sum too small.
    const int gap = std::max(0, panes->layout()->spacing());
    // Height of all that is not panes. With a hint of 500 for the whole and 380 for the panes, 120
    // is left for navigator, buttons, margins and gaps.
    const int besidePanes = whole->sizeHint().height() - panes->sizeHint().height();
    QSize wanted(m.left() + editorWidth + gap + listWidth + m.right(),
                 besidePanes + std::max(canvas.height() + editorFrame, list_->sizeHint().height()));
    // The screen limit is applied last, so it wins over the layout's own wish.
    wanted = wanted.expandedTo(whole->sizeHint());
    if (const QScreen* s = screen()) wanted = wanted.boundedTo(s->availableGeometry().size());
    resize(wanted);
}

// Rows out of range are ignored, which also covers an empty table. The submit comes before the
// move, so that typed values go to the row being left and not to the new one.
void TUsers::goTo(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    editor_->submit();
    editor_->setCurrentRow(row);
    list_->selectRow(row);
}

// A title click sorts by that column; the column comes from the list itself.
void TUsers::sortBy(int column) {
    // A second click on the same column turns the order round; another column starts ascending.
    // After open() a click on Login gives descending, the next one ascending again.
    ascending_ = !(column == sortColumn_ && ascending_);
    sortColumn_ = column;
    editor_->submit();
    table_->setSort(column, ascending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
    table_->select();
    goTo(0);
}

void TUsers::insertUser() {
    editor_->submit();
    const int row = model_->appendUser();
    // The model gives -1 when the table refuses the new row; the current user then stays.
    if (row < 0) return;
    goTo(row);
    editor_->setFocus();
}

// Deletes the current user only; edits pending in other rows stay pending.
void TUsers::deleteUser() {
    editor_->submit();
    const int row = editor_->currentRow();
    // The question is asked only when there is a row to delete.
    if (row < 0 || row >= model_->rowCount() || !confirmDelete()) return;
    QString error;
    if (!model_->deleteUser(row, &error)) showError(error);
    // The next user moves up into the place of the deleted one. After deleting row 4 of rows 0 to
    // 4 it goes to row 3; with no row left it is -1, which goTo() ignores.
    goTo(std::min(row, model_->rowCount() - 1));
}

// Reads table_ and not model_, because model_ answers every password with an empty text and each
// pending row would look as if it had none.
QString TUsers::refusal() {
    QStringList names;  // of the rows not being saved now
    QList<int> renamed;
    QSet<QString> listedKeys;
    for (int r = 0; r < table_->rowCount(); ++r) {
        listedKeys << table_->data(table_->index(r, Key)).toString();
        const QString login = table_->data(table_->index(r, Login)).toString();
        if (!model_->isPending(r)) {
            names << login;
            continue;
        }
        const QString trimmed = login.trimmed();
        // A user nobody can log in as, or without a name, is refused before it is stored.
        if (trimmed.isEmpty() || table_->data(table_->index(r, Password)).toString().isEmpty())
            return QStringLiteral("Every user needs a login name and a password.");
        if (!UserStore::types().contains(table_->data(table_->index(r, Type)).toString()))
            return typeNeededText_ + QStringLiteral(": \"%1\"").arg(trimmed);
        // Written back before the isDirty() test below, so a name that only lost its blanks counts
        // as given now.
        if (trimmed != login) table_->setData(table_->index(r, Login), trimmed);
        // A change to another field, such as the email, leaves the login among the old names, so a
        // user with an old double name can still be saved.
        if (model_->isNew(r) || table_->isDirty(table_->index(r, Login)))
            renamed << r;
        else
            names << login;
    }
    // Users added meanwhile by another copy of the program count too.
    QSqlQuery q(table_->database());
    // Rows whose key is not listed here were added since the last reading. Rows without a key
    // cannot be told apart this way and are skipped; if the query fails, only the listed names are
    // compared.
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT C0, CNP FROM Users")))
        while (q.next())
            if (!q.value(1).toString().isEmpty() && !listedKeys.contains(q.value(1).toString()))
                names << q.value(0).toString();
    // Names stored twice by an older version stay until the administrator
    // mends them; only a name given now must be new.
    for (int i = 0; i < renamed.size(); ++i) {
        // Each new name is compared with the settled names and with the new names before it, so
        // every pair of new names is met once and no name is compared with itself.
        const QString login = table_->data(table_->index(renamed[i], Login)).toString();
        const auto same = [&](const QString& other) { return UserStore::sameLogin(login, other); };
        bool taken = std::any_of(names.cbegin(), names.cend(), same);
        for (int j = 0; j < i && !taken; ++j)
            taken = same(table_->data(table_->index(renamed[j], Login)).toString());
        if (taken) return nameTakenText_ + QStringLiteral(": \"%1\"").arg(login);
    }
    return {};
}

bool TUsers::save() {
    // Brings what is still being typed into the cache; refusal() and submitAll() see only that.
    editor_->submit();
    if (const QString why = refusal(); !why.isEmpty()) {
        showError(why);
        return false;
    }
    // After a refusal above the edits stay for mending; when the database fails, all pending edits
    // are dropped. Both leave the window open.
    if (!table_->submitAll()) {
        showError(table_->lastError().text());
        table_->revertAll();
        return false;
    }
    // close() calls closeEvent() before it returns, so the flag is needed only around this call;
    // left set, it would make a later discard keep its edits.
    closingBySave_ = true;
    close();
    closingBySave_ = false;
    return true;
}

void TUsers::discard() {
    close();
}

void TUsers::closeEvent(QCloseEvent* e) {
    // The title bar's close button comes here too and counts as a discard. The editor is reverted
    // as well, so typed text does not outlive the cached edits.
    if (!closingBySave_) {
        editor_->revert();
        table_->revertAll();
    }
    e->accept();
}
