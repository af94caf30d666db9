#pragma once

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

// What a scheduled job hands to the sending routine of the contacts.
struct ScheduledSend {
    QString job;          // CNP of the job
    QString destination;  // C6: a number, an e-mail address or a contact category
    QString text;         // C8, placeholders not yet filled
    bool sms = true;      // C11
    bool mail = true;     // C12
};

// A job announced to the operator.
struct ScheduledNotice {
    QString job;           // CNP
    QString key;           // the time key that was due
    QString destination;   // C6
    bool confirm = false;  // C5: waits for the operator before it runs
};

class MessageTexts;

// The notice's body: the due date, the due time and the destination, one line
// each, as HTML with the destination escaped.
QString noticeBody(const ScheduledNotice& notice, const MessageTexts& texts);

// The schedule of "Schedule": finds the jobs due at each fifth minute, keeps
// them in a queue and offers them one at a time, and runs them. It shows
// nothing itself; the main window turns its callbacks into the notice and
// the tray balloon.
class Scheduler {
public:
    using Sender = std::function<int(const ScheduledSend&)>;

    explicit Scheduler(QSqlDatabase db);

    // A job is offered: show it (and arm its run unless it asks for confirmation).
    std::function<void(const ScheduledNotice&)> announce;
    // Jobs were missed while the program was not running (told once per run).
    std::function<void()> missedJobs;
    // A queued job's time passed too long ago while it waited behind another
    // job: it is not run for that time.
    std::function<void(const ScheduledNotice&)> lateJob;
    // Queues the messages of a job; what it returns is not needed here.
    Sender send;
    // A job has a date or time that can never be due (told once per job and run).
    std::function<void(const QString& job, const QString& destination)> invalidJob;
    // A job's row was written (its last run).
    std::function<void()> jobRun;

    // Timers were (re)started: the next tick examines the schedule whatever
    // its minute.
    void restartMinuteWatch() { lastMinute_ = QStringLiteral("##"); }
    // The clock tick: examines the schedule at the first tick of every fifth
    // minute, and at the first tick after the timers start.
    void tick(const QDateTime& now);
    // Finds the jobs due at the given moment and queues them.
    void verifica_programare(quint16 px_an, quint16 px_luna, quint16 px_zi, quint16 px_ora,
                             quint16 px_min);

    // Keys are taken by value: a caller may pass the pending key itself.
    // The offered job runs: with the key that was due, then the next queued
    // job is offered. A key that is not the pending job's is ignored.
    void runPending(QString job);
    // The offered job is dropped for this time; the next queued job is offered.
    void dismissPending();
    // Runs a job now, from the schedule window, with the moment's own key.
    bool ExecutaJob(QString job);

    const QString& pendingJob() const { return pending_.job; }
    const QString& pendingKey() const { return pending_.key; }
    // Jobs waiting behind the pending one, in order.
    QStringList queuedJobs() const;
    const QString& lastMinute() const { return lastMinute_; }

private:
    struct Due {
        QString job;
        QString key;
    };
    void enqueue(const Due& due);
    void offerNext();
    // Writes the last run first, so that a failure while queueing the
    // messages can never make the job run twice for one key.
    bool run(const QString& job, const QString& key);
    void lookForMissed(const QDate& today);
    void tellInvalid(const QString& job, const QString& destination);

    QSqlDatabase db_;
    QString lastMinute_ = QStringLiteral("##");
    QList<Due> queue_;
    Due pending_;
    bool missedLooked_ = false;
    QSet<QString> toldInvalid_;
};
