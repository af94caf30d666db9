/*
 * Builds and compares the text keys that decide when a job runs. A job's columns are checked by
 * isValid(), its wildcards are filled from a moment by jobKey(), and isDue() compares the result
 * with the moment and the last run. Parts have fixed widths and run from year to minute, so text
 * order is time order. The search in nextRun() applies the same isDue() test to future moments.
 */
#include "schedule/ScheduleKeys.h"

namespace schedule_keys {
namespace {

const QString kKeyFormat = QStringLiteral("yyyyMMddHHmm");

// Accepts only the ASCII digits, and only at the exact length, which the text comparisons rely on.
bool isDigits(const QString& s, int length) {
    if (s.size() != length) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool wildcard(const QString& s, int length) {
    return s == QString(length, QLatin1Char('#'));
}

// Two digits within [low, high], or the wildcard.
bool validPart(const QString& s, int low, int high) {
    if (wildcard(s, 2)) return true;
    if (!isDigits(s, 2)) return false;
    const int v = s.toInt();
    return v >= low && v <= high;
}

QString two(int v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

QString orValue(const QString& part, int length, const QString& value) {
    return wildcard(part, length) ? value : part;
}

}  // namespace

QString cauta_minut(quint16 sx) {
    // Minute 33 gives 33 - 3 = 30, and minute 4 gives "00".
    return two(sx - sx % 5);
}

bool isValid(const JobTime& job) {
    const bool year = wildcard(job.year, 4) || isDigits(job.year, 4);
    const bool minute =
        wildcard(job.minute, 2) || (validPart(job.minute, 0, 55) && job.minute.toInt() % 5 == 0);
    return year && minute && validPart(job.month, 1, 12) && validPart(job.day, 1, 31) &&
           validPart(job.hour, 0, 23);
}

std::optional<QString> jobKey(const JobTime& job, const QDateTime& moment) {
    if (!isValid(job)) return std::nullopt;
    const QDate d = moment.date();
    const QTime t = moment.time();
    // With hour "09" and wildcards elsewhere, 7 May 2024 at 09:33 gives "202405070930".
    return orValue(job.year, 4, QString::number(d.year()).rightJustified(4, QLatin1Char('0'))) +
           orValue(job.month, 2, two(d.month())) + orValue(job.day, 2, two(d.day())) +
           orValue(job.hour, 2, two(t.hour())) +
           orValue(job.minute, 2, cauta_minut(quint16(t.minute())));
}

QString momentKey(const QDateTime& moment) {
    return moment.toString(kKeyFormat);
}

QDateTime keyMoment(const QString& key) {
    if (!isDigits(key, 12)) return {};
    return QDateTime::fromString(key, kKeyFormat);
}

bool isDue(const QString& jobKey, const QString& momentKey, const QString& lastKey) {
    // The moment's key has its exact minute, so a "##" minute gives 0930 at 09:33 and does not
    // match 0933; it matches at 09:30.
    if (jobKey != momentKey) return false;
    const QDateTime last = keyMoment(lastKey);
    const QDateTime now = keyMoment(momentKey);
    if (!last.isValid() || !now.isValid() || last > now.addDays(1)) return true;
    // Both texts are twelve-digit keys by now, and an equal key means the job has already run.
    return jobKey > lastKey;
}

bool wasMissed(const JobTime& job, const QString& lastKey, const QDate& today) {
    if (!isValid(job)) return false;
    const QString todayText = today.toString(QStringLiteral("yyyyMMdd"));
    const QString date = orValue(job.year, 4, todayText.left(4)) +
                         orValue(job.month, 2, todayText.mid(4, 2)) +
                         orValue(job.day, 2, todayText.mid(6, 2));
    // With day "05" and today 20240507 the date is 20240505, missed if the last run was on the 4th
    // or earlier. An empty last key sorts before every date. A date made of wildcards equals today
    // and is not missed.
    return date < todayText && date > lastKey.left(8);
}

bool liesBehind(const JobTime& job, const QDateTime& moment) {
    const std::optional<QString> key = jobKey(job, moment);
    return key &&
           *key < jobKey(JobTime{QStringLiteral("####"), QStringLiteral("##"), QStringLiteral("##"),
                                 QStringLiteral("##"), QStringLiteral("##")},
                         moment);
}

namespace {

// The values a column allows, in ascending order.
QList<int> allowed(const QString& part, int length, int low, int high, int step = 1) {
    // A fixed part becomes a list of one, so the loops in nextRun() treat values and wildcards
    // alike. The part must have passed isValid() before.
    if (!wildcard(part, length)) return {part.toInt()};
    QList<int> values;
    for (int v = low; v <= high; v += step) values << v;
    return values;
}

}  // namespace

std::optional<QDateTime> nextRun(const JobTime& job, const QDateTime& from,
                                 const QString& lastKey) {
    if (!isValid(job)) return std::nullopt;
    // A 29 February comes back at most eight years later.
    const int firstYear = from.date().year();
    // The range includes both ends: after 29 February 2096 the next one is in 2104, as 2100 is not
    // a leap year.
    const QList<int> years = wildcard(job.year, 4) ? allowed(job.year, 4, firstYear, firstYear + 8)
                                                   : QList<int>{job.year.toInt()};
    for (int y : years) {
        if (y < firstYear) continue;
        for (int mo : allowed(job.month, 2, 1, 12)) {
            for (int d : allowed(job.day, 2, 1, 31)) {
                const QDate date(y, mo, d);
                // Drops combinations such as 31 April, which the column checks let through.
                if (!date.isValid() || date < from.date()) continue;
                for (int h : allowed(job.hour, 2, 0, 23)) {
                    for (int mi : allowed(job.minute, 2, 0, 55, 5)) {
                        const QDateTime at(date, QTime(h, mi));
                        if (at <= from) continue;
                        const QString key = momentKey(at);
                        // The candidate's key stands for both job and moment, which leaves only
                        // the check against the last run. The lists ascend, so the first hit is
                        // the earliest.
                        if (isDue(key, key, lastKey)) return at;
                    }
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace schedule_keys
