/*
 * Tries a fixed list of command line tools, one after another, until one reports that it locked
 * the session. lock() starts with the first entry; a tool that is not found, does not start or
 * ends badly goes through failed(), which notes the reason and moves on to the next. process_
 * holds the running tool and is also the busy flag. The attempt ends in finished(true), or in one
 * event line followed by finished(false).
 */
#include "schedule/WorkstationLock.h"

#include <QProcess>
#include <QStandardPaths>

#include "core/Clock.h"
#include "core/EventLog.h"
#include "i18n/Translator.h"

namespace {

struct Command {
    const char* program;
    const char* argument;
};

// loginctl asks the session manager, which locks any kind of session;
// xdg-screensaver serves desktops without one.
const Command kCommands[] = {{"loginctl", "lock-session"}, {"xdg-screensaver", "lock"}};
constexpr int kCommandCount = int(std::size(kCommands));

}  // namespace

WorkstationLock::WorkstationLock(const Translator& texts, EventLog& events, QObject* parent)
    : QObject(parent), texts_(texts), events_(events) {}

// The QObject base deletes the child process after this class's own members are gone, so a signal
// from it then must not reach the lambdas.
WorkstationLock::~WorkstationLock() {
    if (process_) process_->disconnect(this);
}

// A call while a tool is running is dropped. With no tool on PATH, finished(false) comes before
// this returns, so listeners connect first.
void WorkstationLock::lock() {
    if (busy()) return;
    problems_.clear();
    tryCommand(0);
}

void WorkstationLock::tryCommand(int index) {
    // One past the last entry means that every tool has failed. The reasons are joined into one
    // line, such as "loginctl: exit 1; xdg-screensaver: exit 3".
    if (index == kCommandCount) {
        const QDateTime now = Clock::current();
        events_.Evenimente(texts_.GetWriting(
            {texts_.GetTranslation(QStringLiteral("ID0770")), QStringLiteral("  "),
             problems_.join(QStringLiteral("; ")), QStringLiteral("  "),
             texts_.GetTranslation(QStringLiteral("ID0062")),
             now.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral(" "),
             texts_.GetTranslation(QStringLiteral("ID0063")),
             now.toString(QStringLiteral("hh:mm:ss"))}));
        Q_EMIT finished(false);
        return;
    }
    const Command& c = kCommands[index];
    const QString path = QStandardPaths::findExecutable(QLatin1String(c.program));
    if (path.isEmpty()) return failed(index, texts_.GetTranslation(QStringLiteral("ID0771")));

    process_ = new QProcess(this);
    process_->setProgram(path);
    process_->setArguments({QLatin1String(c.argument)});
    // Standard error is left as a pipe, because its text becomes the reason of a failure.
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    connect(process_, &QProcess::errorOccurred, this, [this, index](QProcess::ProcessError e) {
        // Other errors, such as a crash, are followed by finished, which handles them; acting on
        // both would skip a tool.
        if (e == QProcess::FailedToStart) failed(index, process_->errorString());
    });
    connect(process_, &QProcess::finished, this,
            [this, index](int code, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && code == 0) {
                    // Deleted later because this runs inside the process's own signal. process_ is
                    // cleared before finished goes out, so a listener may call lock() again.
                    process_->deleteLater();
                    process_ = nullptr;
                    Q_EMIT finished(true);
                    return;
                }
                // What the tool said is the most useful reason; its exit code otherwise.
                QString why =
                    QString::fromLocal8Bit(process_->readAllStandardError()).simplified().left(200);
                if (why.isEmpty()) why = QStringLiteral("exit %1").arg(code);
                failed(index, why);
            });
    process_->start();
}

void WorkstationLock::failed(int index, const QString& why) {
    if (process_) {
        process_->disconnect(this);
        process_->deleteLater();
        process_ = nullptr;
    }
    problems_ << QLatin1String(kCommands[index].program) + QStringLiteral(": ") + why;
    tryCommand(index + 1);
}
