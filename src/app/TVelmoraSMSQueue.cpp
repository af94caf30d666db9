// The main window's message grid and the queue commands that work on it.
#include <QAction>
#include <QMessageBox>

#include "app/TEditeaza.h"
#include "app/TMesajForm.h"
#include "app/TVelmoraSMS.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"

// Builds the message grid with its dialogs and runs the queue commands on the rows. Commands on
// one row take it from currentRow, check that its state allows the command, and then act; those
// that change the queue without a dialog ask through confirmed first and refresh the grid
// afterwards. The actions must be created before createGrid, which puts them in the context menu
// by number. It also installs the confirm, showError and showNote handlers that the window's other
// commands call.
void TVelmoraSMS::createGrid() {
    grid_ = new MessageGrid(engine_.database().db(), settings(), &timers_.TMRefresh, this);
    grid_->setObjectName(QStringLiteral("DBGrid1"));
    grid_->hide();
    grid_->setEnabled(false);
    mesajForm_ = new TMesajForm(this);
    editeaza_ = new TEditeaza(engine_.queue(), messageTexts(), this);
    editeaza_->contactName = [this](const QString& destination) {
        return contacts().nameByPhone(destination);
    };
    connect(editeaza_, &TEditeaza::changed, this, &TVelmoraSMS::DBRefresh);
    connect(grid_, &MessageGrid::viewRequested, this, &TVelmoraSMS::DBGrid1DblClick);
    connect(&timers_.Timer1, &QTimer::timeout, grid_, &MessageGrid::blinkTick);
    // The grid's context menu: view, edit, reply, send, add contact, save,
    // process, delete, cancel, import, export.
    grid_->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (int n : {6, 26, 9, 7, 5, 20, 22, 24, 18, 38, 39}) grid_->addAction(action(n));
    // Closing the box without a choice counts as Cancel, so the command is not carried out.
    confirm = [this](const QString& text) {
        return QMessageBox::warning(this, windowTitle(), text,
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    showError = [this](const QString& text) { QMessageBox::critical(this, windowTitle(), text); };
    showNote = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
}

void TVelmoraSMS::DBRefresh() {
    grid_->DBRefresh();
}

// Empty when the grid has no current message, and also when the store no longer holds that cnp, so
// callers must test the result.
std::optional<MessageRow> TVelmoraSMS::currentRow() {
    const std::optional<MessageRow> shown = grid_->currentMessage();
    // Read it fresh: an engine may have moved it since the grid painted it.
    return shown ? engine_.store().find(shown->cnp) : std::nullopt;
}

// Without a confirm handler the answer is no, so a command that needs consent does nothing.
bool TVelmoraSMS::confirmed(const char* textId) {
    return confirm && confirm(messageTexts().text(QLatin1String(textId)));
}

void TVelmoraSMS::runOnCurrent(const char* confirmId, bool (QueueCommands::*command)(MessageRow&),
                               bool wake) {
    std::optional<MessageRow> row = currentRow();
    if (!row) return;
    // Ask only when the command applies to the row's state.
    const bool applies = command == &QueueCommands::cancel ? QueueCommands::cancels(row->c7n)
                                                           : QueueCommands::processes(row->c7n);
    if (!applies || !confirmed(confirmId)) return;
    // The send loops are woken only if the command returns true, but the grid is refreshed either
    // way.
    if ((engine_.queue().*command)(*row) && wake) engine_.wakeSendLoops(true);
    DBRefresh();
}

// An empty grid ends the command before the question. The count the command returns is not used,
// so with wake set the send loops are woken even if it is zero.
void TVelmoraSMS::runOnAll(const char* confirmId, int (QueueCommands::*command)(), bool wake) {
    if (grid_->messages().rowCount() == 0 || !confirmed(confirmId)) return;
    (engine_.queue().*command)();
    if (wake) engine_.wakeSendLoops(true);
    // Goes straight to the model instead of through DBRefresh, whose throttling could delay
    // showing a change to many rows.
    grid_->messages().refresh();
}

void TVelmoraSMS::Action18Execute() {
    runOnCurrent("ID0215", &QueueCommands::cancel, false);
}
void TVelmoraSMS::Action22Execute() {
    runOnCurrent("ID0220", &QueueCommands::process, true);
}
void TVelmoraSMS::Action19Execute() {
    runOnAll("ID0217", &QueueCommands::cancelAll, false);
}
void TVelmoraSMS::Action34Execute() {
    runOnAll("ID0216", &QueueCommands::cancelFailed, false);
}
void TVelmoraSMS::Action41Execute() {
    runOnAll("ID0216", &QueueCommands::cancelQueued, false);
}
void TVelmoraSMS::Action23Execute() {
    runOnAll("ID0222", &QueueCommands::processAll, true);
}
void TVelmoraSMS::Action35Execute() {
    runOnAll("ID0221", &QueueCommands::processCancelled, true);
}

void TVelmoraSMS::Action24Execute() {
    const std::optional<MessageRow> row = currentRow();
    // Only cancelled rows, SMS or mail, can be deleted one by one; for others the command ends
    // without a question.
    if (!row || (row->c7n != state::SmsCancelled && row->c7n != state::MailCancelled)) return;
    if (!confirmed("ID0218")) return;
    engine_.queue().removeCancelled(*row);
    grid_->messages().refresh();
}

void TVelmoraSMS::Action25Execute() {
    if (!confirmed("ID0219")) return;
    engine_.queue().removeAllCancelled();
    grid_->messages().refresh();
}

void TVelmoraSMS::Action26Execute() {
    const std::optional<MessageRow> row = currentRow();
    // No refresh is needed here: the dialog's changed signal, connected in createGrid, triggers
    // it.
    if (row && QueueCommands::canEdit(row->c7n)) editeaza_->edit(*row);
}

// The view dialog exists only while the phone column is shown: modal from a
// double-click, not blocking from the command.
void TVelmoraSMS::viewCurrent(bool modal) {
    const std::optional<MessageRow> row = currentRow();
    if (!row || !grid_->phoneColumnVisible()) return;
    // Both ways of viewing share this one dialog, so a message still open from the command is
    // replaced by the new one.
    mesajForm_->setMessage(*row);
    if (modal) {
        mesajForm_->exec();
        return;
    }
    mesajForm_->show();
    mesajForm_->raise();
}

void TVelmoraSMS::Action6Execute() {
    viewCurrent(false);
}

void TVelmoraSMS::DBGrid1DblClick() {
    viewCurrent(true);
}
