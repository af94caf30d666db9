#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Time keys of scheduled jobs: "yyyyMMddhhmm", compared as text.
namespace schedule_keys {

// A minute truncated to a multiple of five, as two digits.
QString cauta_minut(quint16 sx);

// The date and time columns of a job (C0 to C4), each a value or a wildcard.
struct JobTime {
    QString year;    // four digits or "####"
    QString month;   // "01".."12" or "##"
    QString day;     // "01".."31" or "##"
    QString hour;    // "00".."23" or "##"
    QString minute;  // "00".."55" in steps of five or "##" (every fifth minute)
};

// Whether every column holds a value the schedule can match. A minute that
// is not a multiple of five is refused too: the schedule is only examined
// every fifth minute, so such a job would run at random or never.
bool isValid(const JobTime& job);

// The job's key for a moment: every wildcard takes the moment's own value, a
// "##" minute the moment's minute truncated to five. None for a row whose
// columns are not valid.
std::optional<QString> jobKey(const JobTime& job, const QDateTime& moment);

// The moment's own key, with its exact minute.
QString momentKey(const QDateTime& moment);

// A key read back as a local moment; invalid when the text is not a key.
QDateTime keyMoment(const QString& key);

// Whether a job whose key for the moment is jobKey runs now, given the key of
// its last run (C10). It runs only at its own minute and only for a key later
// than the last one, so a clock put back never runs it twice for one key. A
// last key more than a day ahead of the moment (left by a clock that was once
// far ahead) or one that is not a key counts as no run at all.
bool isDue(const QString& jobKey, const QString& momentKey, const QString& lastKey);

// Whether a dated job's date passed without a run: its date with wildcards
// taken from today is before today and after the date of its last run.
bool wasMissed(const JobTime& job, const QString& lastKey, const QDate& today);

// Whether the moment the job names, its wildcards read as the moment's own
// values, lies before the moment's five minutes: a one-off job whose time has
// passed, or a repeating one whose time has passed in the current day, month
// or year. A job every fifth minute never lies behind.
bool liesBehind(const JobTime& job, const QDateTime& moment);

// The first moment after `from` at which the job runs (a fifth minute the
// schedule examines), given the key of its last run; none when it never runs
// again: its date has passed, or it names a day that does not exist.
std::optional<QDateTime> nextRun(const JobTime& job, const QDateTime& from,
                                 const QString& lastKey = {});

}  // namespace schedule_keys
