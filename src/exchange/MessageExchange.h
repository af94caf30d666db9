#pragma once

#include <QList>
#include <QObject>
#include <QSqlQuery>
#include <QStringList>
#include <functional>
#include <memory>

#include "contacts/ContactQueue.h"
#include "contacts/SenderIdentity.h"
#include "exchange/ExchangeText.h"

// Import of messages from clipboard text into the queue, and export of the
// queue as clipboard text, as work in steps on the event loop: each step
// handles rows for a few milliseconds (and at most kRowsPerStep of them) and
// returns, so the window stays usable and the operator can stop the work. An
// import writes each step's rows in one transaction, so a stop, a failure or
// the end of the process leaves whole messages: all the parts of a long text
// or none of them.
//
// The work runs while the shared flag `active` (the gateway's
// BulkOperationActive, which pauses the engines) is set; clearing it stops
// the work before the next row and keeps what was done.
class MessageExchange : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool import = true;
        bool stopped = false;  // the flag was cleared before the end
        bool notText = false;  // the text was empty or no text at all: nothing was read
        int lines = 0;         // lines of the text, or rows of the table on export
        int line = 0;          // the last line (or row) handled, from 1
        int messages = 0;      // messages queued by an import
        int rows = 0;          // their rows (a long text is several numbered parts)
        // Lines not queued: no phone yet, an empty text, control characters.
        int skipped = 0;
        QList<int> skippedLines;  // their line numbers, the first kMaxListedLines
        // A step of an import could not be written: its rows are gone, the
        // rows of the steps before it stay. The database's error.
        bool failed = false;
        QString error;
        QString text;  // an export's text: the lines joined by CR LF
        int written = 0;
    };
    static constexpr int kMaxListedLines = 20;
    static constexpr int kRowsPerStep = 400;

    struct Links {
        MessageStore& store;
        const MessageTexts& texts;
        const Translator& translator;
        EventLog& events;
        const SmsLimits& limits;
        bool& active;
    };
    explicit MessageExchange(Links links, QObject* parent = nullptr);
    ~MessageExchange() override;

    // Starts an import of clipboard text for the sender. headerStart is what
    // a header line begins with: the column titles of phone and name joined by
    // a TAB. False when work is already running; a text that is no text ends
    // at once (finished says so) without setting the flag.
    bool startImport(const QString& text, const QString& headerStart, const SenderIdentity& who);
    // Starts an export of every row of "Messages", in the table's order.
    bool startExport();
    bool running() const { return running_; }
    // Stops whatever bulk work runs (clears the flag); false when none did.
    bool stop();

    // How long one step may keep the window waiting, its commit included.
    int stepMs = 25;
    static constexpr int kMinWorkMs = 5;

Q_SIGNALS:
    // The row being handled (from 1) and the total, once per step: within a
    // step nothing is painted anyway.
    void progressed(int row, int total);
    // Rows were queued and committed: the send loops may be woken.
    void rowsQueued();
    void finished(const MessageExchange::Result& result);

private:
    void importStep();
    void exportStep();
    void skip(int line);
    void finish(bool stopped);
    void schedule(void (MessageExchange::*step)());

    MessageStore& store_;
    EventLog& events_;
    const SmsLimits& limits_;
    const Translator& translator_;
    bool& active_;
    ContactQueue queue_;
    bool running_ = false;
    int run_ = 0;
    qint64 lastCommitMs_ = 0;
    int reportedLine_ = 0;  // the last line progress was shown for
    Result result_;
    // Import: the reader, and who sends.
    std::unique_ptr<message_exchange::Reader> reader_;
    QString user_, signature_;
    // Export: the rows being read.
    std::unique_ptr<QSqlQuery> rows_;
};
