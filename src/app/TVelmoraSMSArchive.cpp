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
    const Gateway::ArchiveOutcome saved = engine_.archiveRow(asked->cnp);
    if (saved != Gateway::ArchiveOutcome::Saved)
        showError(texts().GetTranslation(
            QLatin1String(saved == Gateway::ArchiveOutcome::Gone ? "ID0580" : "ID0581")));
    grid_->messages().refresh();
}

void TVelmoraSMS::saveMany(const char* confirmId, ArchiveMover::Selection selection) {
    ArchiveMover& mover = archiving();
    if (mover.running() || grid_->messages().rowCount() == 0 || !confirmed(confirmId)) return;
    mover.start(selection, settings().integer(QStringLiteral("Buffer")));
    // Rows the limit keeps would otherwise stay without a word, as if the
    // command had failed: say how many, and what the limit is.
    const ArchiveMover::Plan& plan = mover.plan();
    if (plan.keptBack() <= 0) return;
    const QString space = QStringLiteral(" ");
    Translator& t = texts();
    showNote(t.GetWriting({t.GetTranslation(QStringLiteral("ID0613")), space,
                           QString::number(plan.keptBack())}) +
             QLatin1Char('\n') +
             t.GetWriting(
                 {t.GetTranslation(QStringLiteral("ID0614")), space, QString::number(plan.limit)}));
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
