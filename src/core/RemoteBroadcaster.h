#pragma once

#include <QString>
#include <QStringList>

// Where the row hooks and the event monitor send what the logged-in remote
// copies of the interface must mirror. The base does nothing, which is what
// happens while no remote client is connected.
class RemoteBroadcaster {
public:
    virtual ~RemoteBroadcaster() = default;
    // Fourteen fields of a written "Messages" row, in column order, C8
    // flattened; told once the write is committed.
    virtual void refreshRow(const QStringList& fields) { Q_UNUSED(fields); }
    // The "Messages" row with this key has been deleted, and that is committed.
    virtual void deleteRow(const QString& cnp) { Q_UNUSED(cnp); }
    virtual void eventLine(const QString& line) { Q_UNUSED(line); }
};
