// The save commands of the main window: rows of the grid into the archive.
#include "app/TVelmoraSMS.h"
#include "app/grid/MessageGrid.h"
#include "app/grid/MessageGridModel.h"

// The current row, when it is finished; every column goes with it and the
// "Buffer" limit does not apply.
void TVelmoraSMS::Action20Execute() {
    const std::optional<MessageRow> asked = currentRow();
    if (!asked || !Archive::finishedStates().contains(asked->c7n)) return;
    if (!confirmed("ID0223")) return;
    archive_.recover();
    // The engines ran while the question was open: a delivery report may have
    // changed the row, the hourly move taken it, an operator elsewhere changed
    // it. What is archived is the row as it is now, if it is still there to save.
    const std::optional<MessageRow> row = store_.find(asked->cnp);
    if (!row || !Archive::finishedStates().contains(row->c7n)) {
        showError(texts_.GetTranslation(QLatin1String(row ? "ID0581" : "ID0580")));
        grid_->messages().refresh();
        return;
    }
    archive_.move({*row}, Archive::Columns::All);
    archive_.close();
    grid_->messages().refresh();
}

void TVelmoraSMS::saveMany(const char* confirmId, ArchiveMover::Selection selection) {
    if (archiving_.running() || grid_->messages().rowCount() == 0 || !confirmed(confirmId)) return;
    archiving_.start(selection, settings_.integer(QStringLiteral("Buffer")));
    // Rows the limit keeps would otherwise stay without a word, as if the
    // command had failed: say how many, and what the limit is.
    const ArchiveMover::Plan& plan = archiving_.plan();
    if (plan.keptBack() <= 0) return;
    const QString space = QStringLiteral(" ");
    showNote(texts_.GetWriting({texts_.GetTranslation(QStringLiteral("ID0613")), space,
                                QString::number(plan.keptBack())}) +
             QLatin1Char('\n') +
             texts_.GetWriting({texts_.GetTranslation(QStringLiteral("ID0614")), space,
                                QString::number(plan.limit)}));
}

void TVelmoraSMS::Action21Execute() {
    saveMany("ID0227", ArchiveMover::Selection::Finished);
}
void TVelmoraSMS::Action31Execute() {
    saveMany("ID0224", ArchiveMover::Selection::Sent);
}
void TVelmoraSMS::Action32Execute() {
    saveMany("ID0225", ArchiveMover::Selection::Failed);
}
void TVelmoraSMS::Action33Execute() {
    saveMany("ID0226", ArchiveMover::Selection::Received);
}
void TVelmoraSMS::Action40Execute() {
    saveMany("ID0223", ArchiveMover::Selection::Cancelled);
}
