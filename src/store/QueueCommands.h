#pragma once

#include <QSet>
#include <QString>

#include "core/TextSource.h"
#include "store/MessageRow.h"

class MessageStore;

// The operator's queue commands: the state moves of cancel, process and
// delete, for one row (written through the store, so remote clients see it)
// or for all rows (one SQL statement per family, which runs no row hook).
class QueueCommands {
public:
    QueueCommands(MessageStore& store, const TextSource& texts);

    // Whether the one-row command applies to a row in this state.
    static bool cancels(int c7n);
    static bool processes(int c7n);

    // One row; false when its state is not one the command applies to.
    bool cancel(MessageRow& row);
    bool process(MessageRow& row);
    bool removeCancelled(const MessageRow& row);

    // All rows; the number of rows changed.
    int cancelAll();
    int cancelFailed();
    int cancelQueued();
    int processAll();
    int processCancelled();
    int removeAllCancelled();

    // The edit dialog holds one row in an editing state while it is open.
    struct Held {
        QString cnp, stateText;
        int state = -1;
        bool isEmpty() const { return cnp.isEmpty(); }
    };
    static bool canEdit(int c7n);
    Held beginEdit(MessageRow& row);
    // Stores the edited destination and text and queues the row again.
    bool finishEdit(const Held& held, const QString& destination, const QString& text,
                    const QString& contactName);
    // Puts the held row back into the state it had.
    bool cancelEdit(const Held& held);

private:
    struct Move {
        QSet<int> from;
        int to;
    };
    int moveAll(const Move& sms, const Move& mail, bool clearForRetry);
    void setState(MessageRow& row, int c7n) const;
    QString text(const char* id) const;

    MessageStore& store_;
    const TextSource& texts_;
};
