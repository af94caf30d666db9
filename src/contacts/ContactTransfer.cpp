/*
 * Imports contacts from lines of text and exports them as such lines, in short steps between which
 * the window can handle its events. A start function loads the work, resets next_, raises the
 * shared active_ flag and schedules the first step; each step then schedules the next one or calls
 * finish. Clearing active_ from outside stops the transfer at the next check, and running_ refuses
 * a second start meanwhile. Results reach the owner through the finished callback.
 */
#include "contacts/ContactTransfer.h"

#include <QSqlError>

#include "contacts/ContactClipboard.h"
#include "contacts/ContactStore.h"

namespace cc = contact_clipboard;

ContactTransfer::ContactTransfer(ContactStore& store, RowKey& keys, bool& active, QObject* parent)
    : QObject(parent), store_(store), keys_(keys), active_(active) {}

bool ContactTransfer::startImport(const QString& text) {
    if (running_) return false;
    running_ = true;
    result_ = {};
    result_.import = true;
    lines_ = cc::splitLines(text);
    result_.lines = int(lines_.size());
    next_ = 0;
    active_ = true;
    schedule(&ContactTransfer::importStep);
    return true;
}

bool ContactTransfer::startExport(const ContactQuery& query) {
    if (running_) return false;
    running_ = true;
    result_ = {};
    result_.import = false;
    // All contacts are read now, so later changes to the table do not reach this export.
    rows_ = store_.select(query);
    written_.clear();
    next_ = 0;
    active_ = true;
    schedule(&ContactTransfer::exportStep);
    return true;
}

// A zero-time timer runs the step once the pending window events have been handled.
void ContactTransfer::schedule(void (ContactTransfer::*step)()) {
    // With this object as context, the pending call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, step);
}

void ContactTransfer::importStep() {
    if (!active_) return finish(true);
    QElapsedTimer clock;
    clock.start();
    QSqlDatabase& db = store_.db();
    // Each step is one transaction. If none can be opened, the rows are written without it and the
    // commit below is skipped.
    const bool inTransaction = db.transaction();
    // A step that cannot be saved counts nothing of what it read.
    const Result before = result_;
    const int stepStart = next_;
    bool unterminated = false;
    while (next_ < lines_.size() && active_) {
        if (progress) progress(next_ + 1, int(lines_.size()));
        const cc::ParsedLine p = cc::parseLine(lines_[next_], labels_);
        ++next_;
        result_.line = next_;
        // Ends the import at this line, but rows added earlier in the step are still committed
        // below.
        if (p.kind == cc::ParsedLine::Unterminated) {
            result_.unterminatedField = p.field;
            unterminated = true;
            break;
        }
        if (p.kind == cc::ParsedLine::Fields) {
            Contact c = p.contact;
            const ContactCheck check = store_.check(c);
            // Duplicates have their own count; a row that the database refuses on insert is
            // counted as invalid.
            if (check.problem == ContactProblem::DuplicatePhone)
                ++result_.duplicates;
            else if (check.ok() && store_.insert(c, keys_))
                ++result_.added;
            else
                refuse(next_);
        } else if (p.kind == cc::ParsedLine::Refused) {
            refuse(next_);
        }
        // Tested after the line is handled, so each step gets at least one line further.
        if (clock.elapsed() >= stepMs) break;
    }
    // A step that cannot be saved ends the import: its rows are gone, and
    // going on would only lose the next ones the same way. The rollback also
    // ends a transaction the failed commit may have left open on the shared
    // connection.
    if (inTransaction && !db.commit()) {
        const QString error = db.lastError().text();
        db.rollback();
        result_ = before;
        result_.line = stepStart + 1;
        result_.error = error;
        result_.failed = true;
        return finish(false);
    }
    // Tested before active_, so an import stopped during its very last line still counts as
    // complete.
    if (unterminated || next_ >= lines_.size()) return finish(false);
    if (!active_) return finish(true);
    schedule(&ContactTransfer::importStep);
}

void ContactTransfer::refuse(int line) {
    ++result_.invalid;
    // The count covers all refused lines, while the list stops growing at kMaxListedLines.
    if (result_.invalidLines.size() < kMaxListedLines) result_.invalidLines << line;
}

void ContactTransfer::exportStep() {
    if (!active_) return finish(true);
    if (rows_.isEmpty()) return finish(false);
    // True in the first step only, since each step writes at least one contact. An empty selection
    // has already ended above, without a header.
    if (next_ == 0) written_ << cc::headerLine(labels_);
    QElapsedTimer clock;
    clock.start();
    while (next_ < rows_.size() && active_) {
        if (progress) progress(next_ + 1, int(rows_.size()));
        written_ << cc::contactLine(rows_[next_]);
        ++next_;
        ++result_.written;
        if (clock.elapsed() >= stepMs) break;
    }
    if (next_ >= rows_.size()) return finish(false);
    if (!active_) return finish(true);
    schedule(&ContactTransfer::exportStep);
}

void ContactTransfer::finish(bool stopped) {
    result_.stopped = stopped;
    // A stopped export still delivers the lines written so far.
    if (!result_.import && !written_.isEmpty())
        result_.text = written_.join(QStringLiteral("\r\n"));
    lines_.clear();
    rows_.clear();
    written_.clear();
    running_ = false;
    active_ = false;
    // Called last, when running_ is already false, so a start made from the callback is not
    // refused.
    if (finished) finished(result_);
}
