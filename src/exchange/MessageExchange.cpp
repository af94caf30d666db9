#include "exchange/MessageExchange.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <algorithm>

#include "core/EventLog.h"
#include "i18n/Translator.h"
#include "store/MessageStore.h"

namespace mx = message_exchange;

MessageExchange::MessageExchange(Links links, QObject* parent)
    : QObject(parent),
      store_(links.store),
      events_(links.events),
      limits_(links.limits),
      translator_(links.translator),
      active_(links.active),
      queue_(links.store, links.texts, links.translator, links.events) {}

MessageExchange::~MessageExchange() = default;

// The run ends at once, so that the next press can start a new one before
// the pending step has come round.
bool MessageExchange::stop() {
    if (!active_) return false;
    active_ = false;
    if (running_) finish(true);
    return true;
}

// A zero-time timer runs the step once the pending window events have been
// handled; a step left pending by a run that has ended does nothing.
void MessageExchange::schedule(void (MessageExchange::*step)()) {
    const int run = run_;
    QTimer::singleShot(0, this, [this, run, step] {
        if (run == run_ && running_) (this->*step)();
    });
}

bool MessageExchange::startImport(const QString& text, const QString& headerStart,
                                  const SenderIdentity& who) {
    if (running_) return false;
    result_ = {};
    result_.import = true;
    if (!mx::isText(text)) {
        result_.notText = true;
        Q_EMIT finished(result_);
        return true;
    }
    running_ = true;
    ++run_;
    lastCommitMs_ = 0;
    reportedLine_ = 0;
    reader_ = std::make_unique<mx::Reader>(text, headerStart);
    result_.lines = reader_->lines();
    user_ = who.displayName();
    signature_ = who.signature();
    active_ = true;
    schedule(&MessageExchange::importStep);
    return true;
}

void MessageExchange::skip(int line) {
    ++result_.skipped;
    if (result_.skippedLines.size() < kMaxListedLines) result_.skippedLines << line;
}

void MessageExchange::importStep() {
    if (!active_) return finish(true);
    QElapsedTimer clock;
    clock.start();
    QSqlDatabase& db = store_.db();
    const bool inTransaction = db.transaction();
    // A step that cannot be written counts nothing of what it read.
    const Result before = result_;
    bool done = false;
    bool refused = false;
    int firstLine = 0;
    int rows = 0;
    // The commit waits for the disk, about as long as the last one did: the
    // rows get what is left of the step's time. At least one line per step,
    // however short that is.
    const qint64 workMs = std::max<qint64>(kMinWorkMs, stepMs - lastCommitMs_);
    for (bool first = true; active_ && rows < kRowsPerStep && (first || clock.elapsed() < workMs);
         first = false) {
        const std::optional<mx::Record> r = reader_->next();
        if (!r) {
            done = true;
            break;
        }
        if (!firstLine) firstLine = r->line;
        result_.line = r->line;
        if (r->problem != mx::Record::None) {
            skip(r->line);
            continue;
        }
        const Contact to{r->phone, r->name, {}, {}, {}, {}, {}, {}};
        const int n = queue_.sms(to, r->text + signature_, user_, limits_, true);
        if (n < 0) {
            refused = true;
            break;
        }
        rows += n;
        ++result_.messages;
        result_.rows += n;
    }
    const qint64 commitStart = clock.elapsed();
    const bool committed = !refused && (!inTransaction || db.commit());
    lastCommitMs_ = clock.elapsed() - commitStart;
    // The rollback also ends a transaction a failed commit may have left open
    // on the shared connection, where it would swallow the engines' writes.
    if (!committed) {
        const QString error = db.lastError().text();
        db.rollback();
        result_ = before;
        result_.line = firstLine;
        result_.failed = true;
        result_.error = error;
        events_.Evenimente(translator_.GetWriting(
            {translator_.GetTranslation(QStringLiteral("ID0792")), QStringLiteral(" "),
             QString::number(firstLine), QStringLiteral(" : "), error}));
        return finish(false);
    }
    if (rows) Q_EMIT rowsQueued();
    // A step that only found the end of the text has nothing new to show.
    if (result_.line > reportedLine_) {
        reportedLine_ = result_.line;
        Q_EMIT progressed(result_.line, result_.lines);
    }
    // Stopped from a handler of the signals: finished has been told.
    if (!running_) return;
    if (done) return finish(false);
    if (!active_) return finish(true);
    schedule(&MessageExchange::importStep);
}

// The rows are read through one cursor in the table's own order (which
// keeps the parts of a long text in order, as they were queued in the same
// millisecond), a step's worth at a time.
bool MessageExchange::startExport() {
    if (running_) return false;
    running_ = true;
    ++run_;
    result_ = {};
    result_.import = false;
    // Rows added while the export runs are not part of it.
    result_.lines = store_.count();
    rows_ = std::make_unique<QSqlQuery>(store_.db());
    rows_->setForwardOnly(true);
    if (!rows_->exec(QStringLiteral("SELECT C3, C4, C8 FROM Messages"))) result_.lines = 0;
    active_ = true;
    schedule(&MessageExchange::exportStep);
    return true;
}

void MessageExchange::exportStep() {
    if (!active_) return finish(true);
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    for (bool first = true; active_ && (first || clock.elapsed() < stepMs); first = false) {
        if (result_.written >= result_.lines || !rows_->next()) {
            done = true;
            break;
        }
        // Joined as it goes: one join of a whole table at the end would hold
        // the window up.
        if (result_.written) result_.text += QLatin1String("\r\n");
        result_.text += mx::exportLine(rows_->value(0).toString(), rows_->value(1).toString(),
                                       rows_->value(2).toString());
        ++result_.written;
    }
    result_.line = result_.written;
    if (result_.written) Q_EMIT progressed(result_.written, result_.lines);
    if (!running_) return;
    if (done) return finish(false);
    if (!active_) return finish(true);
    schedule(&MessageExchange::exportStep);
}

void MessageExchange::finish(bool stopped) {
    result_.stopped = stopped;
    reader_.reset();
    // The cursor holds a read of the database open: it ends with the run.
    rows_.reset();
    running_ = false;
    active_ = false;
    Q_EMIT finished(result_);
}
