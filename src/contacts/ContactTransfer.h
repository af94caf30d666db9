#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

#include "contacts/Contact.h"

class ContactStore;
class RowKey;

// Clipboard import and export of contacts as work in small steps on the event
// loop: each step handles rows for a few milliseconds and returns, so the
// window stays usable and the operator can stop the work. Imported rows are
// saved with one transaction per step, so a stop, or the end of the process,
// leaves whole rows and never half a step.
//
// The work runs while the shared flag `active` (the main window's
// BulkOperationActive) is set; clearing it stops the work after the current
// row and keeps what was done.
class ContactTransfer : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool import = true;
        bool stopped = false;  // the flag was cleared before the end
        int added = 0;         // rows saved by an import
        int duplicates = 0;    // lines whose phone a contact already has
        // Lines refused by the same rule as a contact typed in the window (no
        // phone, a phone that cannot be dialled), lines that do not fit the
        // table, and rows the database refused.
        int invalid = 0;
        QList<int> invalidLines;  // their line numbers (from 1), the first kMaxListedLines
        int lines = 0;            // lines of the text
        // The line (from 1) the import ended at: the last one read, the one
        // that lacks a TAB, or the first one of a step that could not be saved.
        int line = 0;
        int written = 0;  // contacts written by an export
        // The field (0..5) whose TAB is missing; -1 when none. The import
        // stopped at that line; the rows before it stay.
        int unterminatedField = -1;
        QString text;  // an export's text (header and the rows written)
        // A step of an import could not be saved: the import stopped there and
        // nothing of that step was kept. The database's error.
        bool failed = false;
        QString error;
    };
    static constexpr int kMaxListedLines = 20;

    ContactTransfer(ContactStore& store, RowKey& keys, bool& active, QObject* parent = nullptr);

    // The current column labels: the export header, and how an import
    // recognises one.
    void setLabels(const QStringList& labels) { labels_ = labels; }

    // Starts an import of clipboard text, or an export of the contacts the
    // query lists, in its order. False when work is already running.
    bool startImport(const QString& text);
    bool startExport(const ContactQuery& query);
    bool running() const { return running_; }

    // How long one step may work before it lets the window breathe.
    int stepMs = 20;

    // The row being handled (from 1) and the number of rows, before each row.
    std::function<void(int row, int total)> progress;
    std::function<void(const Result&)> finished;

private:
    void importStep();
    void refuse(int line);
    void exportStep();
    void finish(bool stopped);
    void schedule(void (ContactTransfer::*step)());

    ContactStore& store_;
    RowKey& keys_;
    bool& active_;
    QStringList labels_;
    bool running_ = false;
    Result result_;
    QStringList lines_;    // import
    QList<Contact> rows_;  // export
    QStringList written_;  // export lines
    int next_ = 0;
};
