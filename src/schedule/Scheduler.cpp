#include "schedule/Scheduler.h"

#include <QSqlQuery>
#include <QVariant>

#include "core/Clock.h"
#include "i18n/MessageTexts.h"
#include "schedule/ScheduleKeys.h"

using namespace schedule_keys;

namespace {

const QString kColumns =
    QStringLiteral("CNP, C0, C1, C2, C3, C4, C5, C6, C8, C9, C10, C11, C12 FROM Schedule");
// Jobs of the same time go in the order they were made.
const QString kOrder = QStringLiteral(" ORDER BY C0, C1, C2, C3, C4, CNP");

struct JobRow {
    QString job;
    JobTime time;
    bool confirm = false;
    QString destination;
    QString text;
    bool cancelled = false;
    QString lastKey;
    bool sms = false;
    bool mail = false;
};

// Reads a row selected with kColumns.
JobRow readRow(const QSqlQuery& q) {
    return {q.value(0).toString(),
            {q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
             q.value(4).toString(), q.value(5).toString()},
            q.value(6).toBool(),
            q.value(7).toString(),
            q.value(8).toString(),
            q.value(9).toBool(),
            q.value(10).toString(),
            q.value(11).toBool(),
            q.value(12).toBool()};
}

std::optional<JobRow> readJob(const QSqlDatabase& db, const QString& job) {
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" WHERE CNP = ?"));
    q.addBindValue(job);
    if (!q.exec() || !q.next()) return std::nullopt;
    return readRow(q);
}

QString two(quint16 v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// A job queued behind an unanswered confirmation may wait for hours; sent
// that late, a message would do more harm than good.
constexpr qint64 kLatestStartSecs = 10 * 60;

// Whether the row, as it is now, still runs for the key it was found due
// for: not cancelled, its time still gives that key, and not run for it (or
// later) meanwhile.
bool stillDue(const JobRow& row, const QString& key) {
    return !row.cancelled && jobKey(row.time, keyMoment(key)) == key &&
           isDue(key, key, row.lastKey);
}

// A last key a day or more ahead of the moment does not count; otherwise the
// later of the two stays, so a run can never make an earlier key due again.
QString laterKey(const QString& lastKey, const QString& key) {
    return isDue(key, key, lastKey) ? key : lastKey;
}

}  // namespace

QString noticeBody(const ScheduledNotice& notice, const MessageTexts& texts) {
    const QString& k = notice.key;
    const QString lines[] = {
        texts.text(QStringLiteral("ID0356")) + QLatin1Char(' ') + k.left(4) + QLatin1Char('-') +
            k.mid(4, 2) + QLatin1Char('-') + k.mid(6, 2),
        texts.text(QStringLiteral("ID0357")) + QLatin1Char(' ') + k.mid(8, 2) + QLatin1Char(':') +
            k.mid(10, 2) + QStringLiteral(":00"),
        texts.text(QStringLiteral("ID0358")) + QLatin1Char(' ') + notice.destination};
    QStringList escaped;
    for (const QString& line : lines) escaped << line.toHtmlEscaped();
    return escaped.join(QStringLiteral("<br>"));
}

Scheduler::Scheduler(QSqlDatabase db) : db_(std::move(db)) {}

void Scheduler::tick(const QDateTime& now) {
    const QString m = two(quint16(now.time().minute()));
    const bool fifth = m.endsWith(QLatin1Char('0')) || m.endsWith(QLatin1Char('5'));
    if (lastMinute_ != QLatin1String("##") && !fifth) return;
    if (m == lastMinute_) return;
    lastMinute_ = m;
    const QDate d = now.date();
    verifica_programare(quint16(d.year()), quint16(d.month()), quint16(d.day()),
                        quint16(now.time().hour()), quint16(now.time().minute()));
}

void Scheduler::verifica_programare(quint16 px_an, quint16 px_luna, quint16 px_zi, quint16 px_ora,
                                    quint16 px_min) {
    const QDateTime moment(QDate(px_an, px_luna, px_zi), QTime(px_ora, px_min));
    const QString now = momentKey(moment);
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT ") + kColumns +
              QStringLiteral(" WHERE (C0 = ? OR C0 = '####') AND (C1 = ? OR C1 = '##')"
                             " AND (C2 = ? OR C2 = '##')") +
              kOrder);
    q.addBindValue(QString::number(px_an));
    q.addBindValue(two(px_luna));
    q.addBindValue(two(px_zi));
    if (!q.exec()) return;
    QList<Due> found;
    while (q.next()) {
        const JobRow r = readRow(q);
        if (r.cancelled) continue;
        // A row whose date or time is not valid has no key and is never due.
        const std::optional<QString> key = jobKey(r.time, moment);
        if (!key)
            tellInvalid(r.job, r.destination);
        else if (isDue(*key, now, r.lastKey))
            found << Due{r.job, *key};
    }
    q.finish();
    for (const Due& d : found) enqueue(d);
    if (!found.isEmpty()) {
        if (pending_.job.isEmpty()) offerNext();
    } else if (!missedLooked_) {
        missedLooked_ = true;
        lookForMissed(moment.date());
    }
}

// The job on offer is already announced for an earlier key; a job waiting in
// the queue keeps only its newest key.
void Scheduler::enqueue(const Due& due) {
    if (due.job == pending_.job) return;
    for (Due& d : queue_)
        if (d.job == due.job) {
            d.key = due.key;
            return;
        }
    queue_ << due;
}

void Scheduler::offerNext() {
    while (pending_.job.isEmpty() && !queue_.isEmpty()) {
        const Due next = queue_.takeFirst();
        // Cancelled, deleted, changed or already run for this key meanwhile: skipped.
        const std::optional<JobRow> row = readJob(db_, next.job);
        if (!row || !stillDue(*row, next.key)) continue;
        const ScheduledNotice notice{next.job, next.key, row->destination, row->confirm};
        // Its last run is left as it was, so the job comes again at its next time.
        if (keyMoment(next.key).secsTo(Clock::current()) > kLatestStartSecs) {
            try {
                if (lateJob) lateJob(notice);
            } catch (...) {
            }
            continue;
        }
        pending_ = next;
        try {
            if (announce) announce(notice);
        } catch (...) {
        }
    }
}

// The row may have changed since the notice went up (cancelled from the
// schedule window, say): it runs only if it is still due.
void Scheduler::runPending(QString job) {
    if (job.isEmpty() || job != pending_.job) return;
    const Due d = pending_;
    pending_ = {};
    const std::optional<JobRow> row = readJob(db_, d.job);
    if (row && stillDue(*row, d.key)) run(d.job, d.key);
    offerNext();
}

void Scheduler::dismissPending() {
    pending_ = {};
    offerNext();
}

bool Scheduler::ExecutaJob(QString job) {
    const bool wasPending = !job.isEmpty() && job == pending_.job;
    if (wasPending) pending_ = {};
    const bool ran = run(job, momentKey(Clock::current()));
    if (wasPending) offerNext();
    return ran;
}

bool Scheduler::run(const QString& job, const QString& key) {
    const std::optional<JobRow> row = readJob(db_, job);
    if (!row) return false;
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("UPDATE Schedule SET C7 = ?, C10 = ? WHERE CNP = ?"));
    q.addBindValue(Clock::current().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    q.addBindValue(laterKey(row->lastKey, key));
    q.addBindValue(job);
    // Without its last run written, the job could run again for the same key.
    if (!q.exec() || q.numRowsAffected() != 1) return false;
    try {
        if (send) send({job, row->destination, row->text, row->sms, row->mail});
    } catch (...) {
    }
    try {
        if (jobRun) jobRun();
    } catch (...) {
    }
    return true;
}

// Looks at every job once: the missed ones are told by one balloon, the
// ones that can never be due by an event line each.
void Scheduler::lookForMissed(const QDate& today) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ") + kColumns + kOrder)) return;
    bool missed = false;
    QList<std::pair<QString, QString>> invalid;
    while (q.next()) {
        const JobRow r = readRow(q);
        missed = missed || wasMissed(r.time, r.lastKey, today);
        if (!r.cancelled && !isValid(r.time)) invalid << std::pair{r.job, r.destination};
    }
    q.finish();
    for (const auto& [job, destination] : invalid) tellInvalid(job, destination);
    try {
        if (missed && missedJobs) missedJobs();
    } catch (...) {
    }
}

void Scheduler::tellInvalid(const QString& job, const QString& destination) {
    if (toldInvalid_.contains(job)) return;
    toldInvalid_.insert(job);
    try {
        if (invalidJob) invalidJob(job, destination);
    } catch (...) {
    }
}

QStringList Scheduler::queuedJobs() const {
    QStringList out;
    for (const Due& d : queue_) out << d.job;
    return out;
}
