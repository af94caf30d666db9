#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <functional>
#include <optional>

#include "intake/SubmissionConverter.h"

class IntakeBuffer;
class IntakeHealth;

// The scanner of the intake buffers (Timer4). One run converts every whole
// submission waiting, within a time budget that keeps the window responsive:
// the buffers take turns, one submission each, so that no sender's flood holds
// back the others. What a run converts and what it leaves in the buffers is
// written as one: all of it reaches the disk, or none of it does and the
// buffers are as they were, to be converted again when writing works.
class IntakeScanner {
public:
    static constexpr qsizetype kMaxLines = 10000;
    static constexpr int kBudgetMs = 40;
    // Submissions of a buffer that wait at its front for their senders'
    // password checks while the ones behind them go on; behind more than
    // this, the buffer waits too (each run walks past them again).
    static constexpr qsizetype kMaxHeld = 100;

    // Buffers in the order they take turns: network, serial, e-mail, files,
    // manual; the last one has no comma form.
    IntakeScanner(QList<IntakeBuffer*> buffers, SubmissionConverter& converter);

    // Told (with the identifier of its text) when an unfinished submission is
    // dropped because a new one began before its end.
    std::function<void(const QString& textId)> notice = [](const QString&) {};

    // One run. True when a buffer showed activity (the scanner should run
    // again soon). A run that starts while another is running does nothing.
    bool Timer4Timer(const IntakeSettings& settings);
    bool busy() const { return busy_; }
    // Writes the buffers whose text is only in memory and tells the health
    // whether that worked: for a caller that cannot wait for the next run (a
    // sender at the door while writing failed). True when all were written.
    bool retryWrites();
    // Told whether each run's writes reached the disk.
    void setHealth(IntakeHealth* health) { health_ = health; }

private:
    enum class Step { Waiting, Taken, Deferred, WriteFailed };
    Step step(IntakeBuffer& buffer, bool commaForm, const IntakeSettings& settings);
    std::optional<QString> cut(IntakeBuffer& buffer, bool commaForm, const IntakeSettings& settings,
                               bool& comma);
    QString cutTagged(IntakeBuffer& buffer, qsizetype endLine);
    static void clearLeftovers(IntakeBuffer& buffer);
    static void putBack(IntakeBuffer& buffer, const QStringList& held);
    Step convert(const QString& submission, const IntakeSettings& settings);
    bool finishRun(bool ok, const QHash<IntakeBuffer*, QString>& before);

    QList<IntakeBuffer*> buffers_;
    SubmissionConverter& converter_;
    IntakeHealth* health_ = nullptr;
    bool busy_ = false;
    QSet<QString> waitingSenders_;  // in the current run
};
