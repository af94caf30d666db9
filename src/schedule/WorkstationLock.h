#pragma once

#include <QObject>
#include <QStringList>

class EventLog;
class QProcess;
class Translator;

// Locks the desktop session this program runs in: "loginctl lock-session",
// or "xdg-screensaver lock" where that is missing or fails. The tools are
// looked up on PATH and started directly, never through a shell. When
// neither locks the session, one event line says why; nothing else happens.
class WorkstationLock : public QObject {
    Q_OBJECT
public:
    WorkstationLock(const Translator& texts, EventLog& events, QObject* parent = nullptr);
    ~WorkstationLock() override;

    void lock();
    bool busy() const { return process_ != nullptr; }

Q_SIGNALS:
    // The attempt is over: a tool locked the session, or the event line was written.
    void finished(bool locked);

private:
    void tryCommand(int index);
    void failed(int index, const QString& why);

    const Translator& texts_;
    EventLog& events_;
    QProcess* process_ = nullptr;
    QStringList problems_;  // "tool: why", one per tool that did not lock
};
