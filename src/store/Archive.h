#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/TextSource.h"
#include "store/MainDatabase.h"
#include "store/MessageRow.h"
#include "store/RowUpdate.h"

class EventLog;
class MessageStore;

// The archive: one database file per month under the archive folder, one table
// per day, reached through the connection "LogSMSDatabase", which points at
// one month at a time.
//
// A row moves over two files, which no one transaction can cover. So it is
// first marked in "ArchiveMoves" of the main database, then copied into its
// day's table, and last deleted from "Messages" in the same transaction that
// unmarks it. A stop at any moment leaves the row in "Messages"; a mark left
// behind tells the next archiving that a copy may exist already, and that copy
// is brought up to date and kept rather than written a second time, unless
// the row has changed meanwhile into a row that move would not have taken.
class Archive {
public:
    static constexpr const char* kConnection = "LogSMSDatabase";

    // Sent, received, delivered, not delivered, e-mail sent, e-mail received:
    // the rows the hourly move and the one-row save take.
    static const QSet<int>& finishedStates();

    // The bulk moves leave the tries and the modem (C9, C12) of the copy empty;
    // the one-row save keeps every column.
    enum class Columns { WithoutTriesAndModem, All };

    struct Outcome {
        int moved = 0;
        int badDates = 0;     // left in "Messages": their date is not a date
        int unsettled = 0;    // left: an earlier move of theirs could not be settled
        bool failed = false;  // a write failed; the rows not moved are still in "Messages"
        Outcome& operator+=(const Outcome& o);
    };

    Archive(QString archiveDir, MessageStore& store, EventLog& events,
            const ReadingOrder& translator, const TextSource& texts);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Moves the rows, month by month in the order they come. A failed write
    // stops the move (with an event); months done before it stay moved.
    Outcome move(const QList<MessageRow>& rows, Columns columns);
    // Finishes the moves that a stop left half done: a row whose copy reached
    // the archive has its copy brought up to date and leaves "Messages"; a row
    // whose copy never arrived just stays. So does a row that an operator has
    // queued again, edited or cancelled since (or that went out again on
    // another day): its copy is taken back. False when a mark could not be settled.
    bool recover();

    // The rows of the day table of `date` whose reference (C10) is `reference`,
    // in the table's order; none when the date is not a date or the month's
    // file or the day's table does not exist.
    QList<MessageRow> findByReference(const QString& date, const QString& reference);
    // The first row of the day table of `date` sent between `from` and `to`
    // (times of day, both included) with the reference, changed by `update`
    // and written back. A row that the modem `sentBy` sent and that still
    // waits for its report (state sent) comes before the others.
    RowUpdate updateFirstSent(const QString& date, const QString& from, const QString& to,
                              const QString& reference, int sentBy,
                              const std::function<void(MessageRow&)>& update);

    // The archive folder, ending in a slash.
    const QString& folder() const { return dir_; }
    void close();

    // The steps of a move that a stop may fall between: the rows are marked,
    // then their copies are committed (the one moment a row is in both
    // places), then they leave "Messages". Told after each of the first two.
    enum class Stage { Marked, Copied };
    std::function<void(Stage)> reached;

private:
    struct Planned {
        MessageRow row;
        QString table;
    };
    struct Month {
        QString file;
        QList<Planned> rows;
    };

    // The day table of date when its month file and the table exist; the
    // connection then points at that month.
    std::optional<QString> existingDayTable(const QString& date);
    bool moveMonth(const Month& month, Columns columns);
    bool mark(const Month& month, Columns columns, QString* error);
    void unmark(const QStringList& keys);
    bool copy(const Month& month, Columns columns, QString* error);
    bool removeFromLive(const QStringList& keys, QString* error);
    bool settle(const QString& cnp, const QString& month, const QString& table, bool allColumns);
    // Takes a half-moved row's copy out of the archive again and forgets its mark.
    bool withdraw(const QString& cnp, const QString& month, const QString& table);
    QSet<QString> markedKeys();

    // Points the connection at a month; with create, its folder and file are
    // made when missing. Without, a missing file gives false and no error.
    bool pointAt(const QString& month, bool create, QString* error);
    bool pointAtSchema(const QString& month, bool create, QString* error);
    bool hasTable(const QString& table);

    void badDate(const MessageRow& row);
    void record(const char* textId, const QStringList& detail);

    QString dir_;  // ends with '/'
    MessageStore& store_;
    EventLog& events_;
    const ReadingOrder& translator_;
    const TextSource& texts_;
    MainDatabase db_;
    QString month_;
    QSet<QString> tables_;  // day tables known to exist in the current month
    QSet<QString> reportedBadDates_;
};
