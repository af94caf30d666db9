#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>

#include "store/Archive.h"

class MessageStore;
class ShutdownFlag;

// The bulk moves into the archive (the hourly one and the save commands). They
// take rows of the chosen states in the table's order and stop as soon as
// "Messages" holds no more rows than the limit; they do not start unless it
// holds more. The work is cut into batches that each fit in a short slice of
// time, one archive transaction per batch, so the window keeps answering.
class ArchiveMover : public QObject {
    Q_OBJECT
public:
    ArchiveMover(Archive& archive, MessageStore& store, const ShutdownFlag& closing,
                 QObject* parent = nullptr);

    // Which rows a move takes: the finished ones (sent, received, delivered,
    // not delivered, e-mail sent, e-mail received: the hourly move and "save
    // all"), or those of one save command.
    enum class Selection { Finished, Sent, Failed, Received, Cancelled };
    static QSet<int> states(Selection selection);

    // What a move finds when it starts: how many rows "Messages" holds, how
    // many of them are in the chosen states, and how many of those the limit
    // keeps in the table, so that an operator can be told why they stay.
    struct Plan {
        int rows = 0;
        int chosen = 0;
        int limit = 0;
        int toMove() const;
        int keptBack() const { return chosen - toMove(); }
    };

    // Starts a move; false when one is running already or the table holds no
    // more rows than the limit. Marks left by an interrupted move are settled
    // first in any case.
    bool start(Selection selection, int limit);
    // The plan of the last move started or refused for the limit.
    const Plan& plan() const { return plan_; }
    bool running() const { return running_; }
    // What the last move did (or the running one so far).
    const Archive::Outcome& outcome() const { return outcome_; }

    // Time one turn of the event loop may spend on a batch.
    int budgetMs = 20;

Q_SIGNALS:
    void finished();

private:
    void step();
    void finish();
    // The next rows in the chosen states after the last one looked at.
    QList<MessageRow> nextRows(int count);
    int countChosen() const;

    Archive& archive_;
    MessageStore& store_;
    const ShutdownFlag& closing_;
    QSet<int> states_;
    int over_ = 0;      // rows the table holds above the limit
    qint64 after_ = 0;  // rowid of the last row looked at
    int batch_ = 0;
    bool running_ = false;
    Archive::Outcome outcome_;
    Plan plan_;
    QTimer next_;  // the next batch, once the window has had its turn
};
