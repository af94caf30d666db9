#include "intake/IntakeScanner.h"

#include <QSqlDatabase>
#include <algorithm>

#include "intake/IntakeBuffer.h"
#include "intake/IntakeHealth.h"
#include "intake/SubmissionText.h"

namespace {
constexpr int kCommaFollowLines = 6;
constexpr qsizetype kCommaFollowLength = 1000;

qsizetype find(const QString& text, const char* word, qsizetype from = 0) {
    return text.indexOf(QLatin1String(word), from, Qt::CaseInsensitive);
}

// The line starts a tagged submission, or ends in the first characters of
// one ("<SMS") that the next chunk will complete.
bool startsTagged(const QString& line, bool lastLine) {
    if (find(line, "<SMSBEGIN") >= 0) return true;
    const qsizetype lt = line.lastIndexOf(QLatin1Char('<'));
    return lastLine && lt >= 0 &&
           QStringLiteral("<SMSBEGIN:").startsWith(line.mid(lt), Qt::CaseInsensitive);
}
}  // namespace

IntakeScanner::IntakeScanner(QList<IntakeBuffer*> buffers, SubmissionConverter& converter)
    : buffers_(std::move(buffers)), converter_(converter) {}

// Every write of a run must succeed before the intake counts as healthy
// again: one small save that fits on a nearly full disk proves nothing.
void IntakeScanner::report(bool written) {
    runWritten_ = runWritten_ && written;
}

bool IntakeScanner::Timer4Timer(const IntakeSettings& settings) {
    if (busy_) return false;
    busy_ = true;
    runWritten_ = true;
    // Text whose save failed lives in memory only: it goes to disk first.
    for (IntakeBuffer* b : buffers_)
        if (b->unsaved()) report(b->save());
    bool activity = false;
    for (qsizetype i = 0; i < buffers_.size(); ++i)
        if (!buffers_[i]->isEmpty())
            activity = scan(*buffers_[i], i < buffers_.size() - 1, settings) || activity;
    if (health_) health_->report(runWritten_);
    busy_ = false;
    return activity;
}

// The rows of a submission and the buffer without it are written as one: both
// reach the disk or neither does, and then the buffer is put back as it was,
// to be converted again once writing works. A submission is thus neither lost
// nor converted twice.
bool IntakeScanner::convert(IntakeBuffer& buffer, const QString& before, const QString& submission,
                            const IntakeSettings& settings) {
    QSqlDatabase& db = buffer.database();
    const bool transaction = db.transaction();
    bool ok = (submission.isEmpty() || converter_.ProceseazaSMS(submission, settings) >= 0) &&
              buffer.save();
    if (transaction) ok = ok ? db.commit() : (db.rollback(), false);
    if (!ok) {
        buffer.setText(before);
        buffer.markUnsaved();
    }
    report(ok);
    return ok;
}

void IntakeScanner::clearAndSave(IntakeBuffer& buffer) {
    buffer.clear();
    report(buffer.save());
}

bool IntakeScanner::scan(IntakeBuffer& buffer, bool commaForm, const IntakeSettings& settings) {
    const QString text = buffer.text();
    const qsizetype end = find(text, "SMSEND>");
    // Several senders share a buffer: a comma line of one ahead of another's
    // tagged submission is converted first rather than cut away with the text
    // that precedes "<SMSBEGIN".
    // Blank lines (the line break after an end marker leaves one) do not count.
    const QStringList& lines0 = buffer.lines();
    const auto firstText = std::find_if(lines0.begin(), lines0.end(),
                                        [](const QString& l) { return !l.trimmed().isEmpty(); });
    const QString front = firstText == lines0.end() ? QString() : *firstText;
    const bool commaFirst = commaForm && front.contains(QLatin1Char(',')) &&
                            !startsTagged(front, firstText + 1 == lines0.end());
    if (end >= 0 && !commaFirst) {
        const qsizetype cut = end + 7;
        const QString piece = text.left(cut);
        buffer.setText(text.mid(cut));
        const qsizetype begin = find(piece, "<SMSBEGIN");
        return convert(buffer, text, begin >= 0 ? piece.mid(begin) : QString(), settings);
    }
    const bool tooLong = buffer.lines().size() > kMaxLines;
    // A tagged submission whose end has not arrived yet is kept whole until it
    // does (a sender's TCP segments may arrive seconds apart).
    const bool waiting = startsTagged(buffer.lines().first(), buffer.lines().size() == 1);
    if (!commaForm || waiting) {
        if (tooLong || !text.contains(QLatin1Char('<'))) clearAndSave(buffer);
        return false;
    }

    QStringList lines = buffer.lines();
    QString collected = lines.takeFirst();
    for (int n = 0;
         n < kCommaFollowLines && !lines.isEmpty() && !lines.first().contains(QLatin1Char(',')) &&
         collected.size() < kCommaFollowLength && find(lines.first(), "<SMSBEGIN") < 0;
         ++n)
        collected = collected.trimmed() + QLatin1Char(' ') + lines.takeFirst();
    buffer.setText(lines.isEmpty() ? QString()
                                   : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    if (!convert(buffer, text, submission::commaToTagged(collected, settings.authentication),
                 settings))
        return false;
    const QString left = buffer.text();
    if ((!left.contains(QLatin1Char('<')) && !left.contains(QLatin1Char(','))) ||
        buffer.lines().size() > kMaxLines)
        clearAndSave(buffer);
    return true;
}
