#include "core/EventLog.h"

#include "core/RemoteBroadcaster.h"

EventLog::EventLog(RemoteBroadcaster& remotes, QObject* parent)
    : QObject(parent), remotes_(remotes) {}

void EventLog::Evenimente(const QString& line) {
    lines_.append(line);
    Q_EMIT lineRecorded(line);
    trim();
    // A client whose socket has gone must not keep the line from the others;
    // the broadcaster drops per-client failures itself.
    remotes_.eventLine(line);
}

void EventLog::clear() {
    lines_.clear();
    Q_EMIT linesDropped();
}

void EventLog::trim() {
    if (trimming_ || lines_.size() < kTrimAt) return;
    trimming_ = true;
    int removals = 0;
    while (lines_.size() > kKeep && removals < kMaxRemovalsPerTrim) {
        lines_.removeFirst();
        ++removals;
    }
    trimming_ = false;
    Q_EMIT linesDropped();
}
