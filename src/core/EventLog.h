#pragma once

#include <QObject>
#include <QStringList>

class RemoteBroadcaster;

// The running list of event lines that the monitor window shows. Every engine
// records what an operator should know through Evenimente; the lines live in
// memory only and are bounded so that weeks of running cost nothing.
class EventLog : public QObject {
    Q_OBJECT
public:
    static constexpr int kTrimAt = 300;
    static constexpr int kKeep = 200;
    static constexpr int kMaxRemovalsPerTrim = 500;

    explicit EventLog(RemoteBroadcaster& remotes, QObject* parent = nullptr);

    void Evenimente(const QString& line);
    void clear();
    const QStringList& lines() const { return lines_; }

Q_SIGNALS:
    // Emitted once the line is in the list, before any trim and before it goes to
    // the remote clients.
    void lineRecorded(const QString& line);
    // The list lost lines at its head (a trim) or was emptied.
    void linesDropped();

private:
    void trim();

    RemoteBroadcaster& remotes_;
    QStringList lines_;
    bool trimming_ = false;
};
