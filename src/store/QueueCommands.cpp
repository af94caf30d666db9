/*
 * Carries out the queue commands: cancel, queue again, delete and edit. Commands on one row change
 * a MessageRow and save it through MessageStore, which announces the change; commands on all rows
 * run plain SQL and announce nothing. An edit starts with beginEdit, which marks the row as being
 * edited and returns its former state in a Held, and ends by passing that Held to finishEdit or
 * cancelEdit.
 */
#include "store/QueueCommands.h"

#include <QSqlQuery>
#include <QStringList>

#include "store/MessageStore.h"

QueueCommands::QueueCommands(MessageStore& store, const TextSource& texts)
    : store_(store), texts_(texts) {}

QString QueueCommands::text(const char* id) const {
    return texts_.text(QLatin1String(id));
}

void QueueCommands::setState(MessageRow& row, int c7n) const {
    row.c7n = c7n;
    row.c7 = texts_.text(state::textId(c7n));
}

namespace {
const QSet<int> kCancelSms{1, 2, 3, 5}, kCancelMail{12, 8, 10, 13};
const QSet<int> kProcessSms{0, 3}, kProcessMail{11, 10};
}  // namespace

bool QueueCommands::cancels(int c7n) {
    return kCancelSms.contains(c7n) || kCancelMail.contains(c7n);
}
bool QueueCommands::processes(int c7n) {
    return kProcessSms.contains(c7n) || kProcessMail.contains(c7n);
}

bool QueueCommands::cancel(MessageRow& row) {
    if (kCancelSms.contains(row.c7n))
        setState(row, state::SmsCancelled);
    else if (kCancelMail.contains(row.c7n))
        setState(row, state::MailCancelled);
    else
        return false;
    row.c5 = text("ID0064");
    return store_.post(row);
}

bool QueueCommands::process(MessageRow& row) {
    if (kProcessSms.contains(row.c7n))
        setState(row, state::SmsQueued);
    else if (kProcessMail.contains(row.c7n))
        setState(row, state::MailQueued);
    else
        return false;
    row.c5.clear();
    row.c9 = 0;
    row.c12 = 0;  // either modem may send it
    return store_.post(row);
}

bool QueueCommands::removeCancelled(const MessageRow& row) {
    if (row.c7n != state::SmsCancelled && row.c7n != state::MailCancelled) return false;
    return store_.remove(row.cnp);
}

int QueueCommands::moveAll(const Move& sms, const Move& mail, bool clearForRetry) {
    // The two moves are separate statements: if one fails, the other still takes effect and the
    // result counts only its rows.
    int changed = 0;
    for (const Move& m : {sms, mail}) {
        QStringList marks;
        // One mark for each state: {1, 3, 5} gives IN (?,?,?). The values bound below must follow
        // the statement: new state, its text, the note, then these states.
        for (int i = 0; i < m.from.size(); ++i) marks << QStringLiteral("?");
        QSqlQuery q(store_.db());
        q.prepare(QStringLiteral("UPDATE Messages SET C7n = ?, C7 = ?, C5 = ?%1 WHERE C7n IN (%2)")
                      .arg(clearForRetry ? QStringLiteral(", C9 = 0, C12 = 0") : QString(),
                           marks.join(',')));
        q.addBindValue(m.to);
        q.addBindValue(texts_.text(state::textId(m.to)));
        q.addBindValue(clearForRetry ? QString() : text("ID0064"));
        for (int s : m.from) q.addBindValue(s);
        if (q.exec()) changed += q.numRowsAffected();
    }
    return changed;
}

int QueueCommands::cancelAll() {
    // Sent rows (2 and 8) stay as they are here, although cancel accepts them one at a time.
    return moveAll({{1, 3, 5}, state::SmsCancelled}, {{12, 10, 13}, state::MailCancelled}, false);
}
int QueueCommands::cancelFailed() {
    return moveAll({{3}, state::SmsCancelled}, {{10}, state::MailCancelled}, false);
}
int QueueCommands::cancelQueued() {
    return moveAll({{1}, state::SmsCancelled}, {{12}, state::MailCancelled}, false);
}
int QueueCommands::processAll() {
    return moveAll({{0, 3}, state::SmsQueued}, {{11, 10}, state::MailQueued}, true);
}
int QueueCommands::processCancelled() {
    // Takes only cancelled rows (0 and 11); failed ones stay failed, unlike in processAll.
    return moveAll({{0}, state::SmsQueued}, {{11}, state::MailQueued}, true);
}

int QueueCommands::removeAllCancelled() {
    int removed = 0;
    for (int s : {state::SmsCancelled, state::MailCancelled}) {
        QSqlQuery q(store_.db());
        q.prepare(QStringLiteral("DELETE FROM Messages WHERE C7n = ?"));
        q.addBindValue(s);
        if (q.exec()) removed += q.numRowsAffected();
    }
    return removed;
}

bool QueueCommands::canEdit(int c7n) {
    // The editing states 5 and 13 are left out, so a row already marked as being edited is
    // refused, as are sent and received ones.
    static const QSet<int> editable{0, 1, 3, 10, 11, 12};
    return editable.contains(c7n);
}

QueueCommands::Held QueueCommands::beginEdit(MessageRow& row) {
    if (!canEdit(row.c7n)) return {};
    // Taken before setState overwrites C7 and C7n, because cancelEdit puts back exactly these
    // values.
    const Held held{row.cnp, row.c7, row.c7n};
    setState(row, state::isMail(row.c7n) ? state::MailEditing : state::SmsEditing);
    if (!store_.post(row)) return {};
    return held;
}

bool QueueCommands::finishEdit(const Held& held, const QString& destination, const QString& text,
                               const QString& contactName) {
    // Read again by key, since the row may have changed or gone since beginEdit; if it is gone,
    // nothing is written.
    std::optional<MessageRow> row = store_.find(held.cnp);
    if (!row) return false;
    row->c3 = destination;
    row->c8 = text;
    if (!contactName.isEmpty()) row->c4 = contactName;
    // The row is queued whatever it was before the edit: a cancelled SMS goes from 0 to 5 in
    // beginEdit and ends here as 1.
    setState(*row, state::isMail(row->c7n) ? state::MailQueued : state::SmsQueued);
    row->c5.clear();
    row->c9 = 0;
    row->c12 = 0;
    return store_.post(*row);
}

bool QueueCommands::cancelEdit(const Held& held) {
    if (held.isEmpty()) return false;
    std::optional<MessageRow> row = store_.find(held.cnp);
    if (!row) return false;
    // Only the state and its text go back, as beginEdit changed nothing else: an SMS that failed
    // (3) returns from 5 to 3.
    row->c7 = held.stateText;
    row->c7n = held.state;
    return store_.post(*row);
}
