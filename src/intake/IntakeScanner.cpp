#include "intake/IntakeScanner.h"

#include <QElapsedTimer>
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

bool IntakeScanner::Timer4Timer(const IntakeSettings& settings) {
    if (busy_ || buffers_.isEmpty()) return false;
    busy_ = true;
    QElapsedTimer spent;
    spent.start();
    // The text of every buffer as the run found it, to put back if its writes fail.
    QHash<IntakeBuffer*, QString> before;
    for (IntakeBuffer* b : buffers_)
        if (b->unsaved()) before.insert(b, b->text());  // in memory only: saved by this run
    QSqlDatabase& db = buffers_.first()->database();
    const bool transaction = db.transaction();
    bool activity = false, ok = true;
    for (bool progress = true; ok && progress && spent.elapsed() < kBudgetMs;) {
        progress = false;
        for (qsizetype i = 0; ok && i < buffers_.size(); ++i) {
            IntakeBuffer& b = *buffers_[i];
            if (b.isEmpty()) continue;
            if (!before.contains(&b)) before.insert(&b, b.text());
            const Step s = step(b, i < buffers_.size() - 1, settings);
            ok = s != Step::WriteFailed;
            progress = progress || s == Step::Taken;
            // A deferred submission is tried again soon.
            activity = activity || s == Step::Deferred;
        }
        activity = activity || progress;
    }
    for (auto it = before.begin(); ok && it != before.end(); ++it)
        if (it.key()->unsaved() || it.key()->text() != it.value()) ok = it.key()->save();
    // A failed commit may leave its transaction open: it is rolled back too.
    if (transaction && !(ok && db.commit())) {
        db.rollback();
        ok = false;
    }
    finishRun(ok, before);
    busy_ = false;
    return activity && ok;
}

// A failed run puts every buffer back as it was; the table may be behind the
// memory now, so each is saved again by the next run.
bool IntakeScanner::finishRun(bool ok, const QHash<IntakeBuffer*, QString>& before) {
    if (!ok)
        for (auto it = before.begin(); it != before.end(); ++it) {
            it.key()->setText(it.value());
            it.key()->markUnsaved();
        }
    if (health_) health_->report(ok);
    return ok;
}

IntakeScanner::Step IntakeScanner::convert(const QString& submission,
                                           const IntakeSettings& settings) {
    if (submission.isEmpty()) return Step::Taken;
    const int rows = converter_.ProceseazaSMS(submission, settings);
    if (rows == SubmissionConverter::kDeferred) return Step::Deferred;
    return rows >= 0 ? Step::Taken : Step::WriteFailed;
}

// Takes the next unit out of one buffer and converts it; nothing is saved here.
IntakeScanner::Step IntakeScanner::step(IntakeBuffer& buffer, bool commaForm,
                                        const IntakeSettings& settings) {
    // Line by line where it can be: a flood of short lines must cost little per line.
    const QStringList& lines0 = buffer.lines();
    const QStringList lines0Copy = lines0;  // shares the lines: to put back a deferred one
    const bool hasEnd = std::any_of(lines0.begin(), lines0.end(),
                                    [](const QString& l) { return find(l, "SMSEND>") >= 0; });
    // Several senders share a buffer: a comma line of one ahead of another's
    // tagged submission is converted first rather than cut away with the text
    // that precedes "<SMSBEGIN". Blank lines (the line break after an end
    // marker leaves one) do not count.
    const auto firstText = std::find_if(lines0.begin(), lines0.end(),
                                        [](const QString& l) { return !l.trimmed().isEmpty(); });
    const QString front = firstText == lines0.end() ? QString() : *firstText;
    const bool commaFirst = commaForm && front.contains(QLatin1Char(',')) &&
                            !startsTagged(front, firstText + 1 == lines0.end());
    if (hasEnd && !commaFirst) {
        const QString text = buffer.text();
        const qsizetype end = find(text, "SMSEND>");
        const qsizetype cut = end + 7;
        buffer.setText(text.mid(cut));
        // The submission is the last one begun before the end marker: one begun
        // earlier and never ended was given up by its sender.
        const qsizetype begin =
            text.lastIndexOf(QLatin1String("<SMSBEGIN"), end, Qt::CaseInsensitive);
        if (begin > 0 && find(text.left(begin), "<SMSBEGIN") >= 0) notice(QStringLiteral("ID0508"));
        const Step done = convert(begin >= 0 ? text.mid(begin, cut - begin) : QString(), settings);
        // A submission whose sender could not be checked yet stays where it was.
        if (done == Step::Deferred) buffer.setLines(lines0Copy);
        return done;
    }
    const auto holds = [&buffer](QChar c) {
        return std::any_of(buffer.lines().begin(), buffer.lines().end(),
                           [c](const QString& l) { return l.contains(c); });
    };
    const bool tooLong = lines0.size() > kMaxLines;
    // A tagged submission whose end has not arrived yet is kept whole until it
    // does (a sender's TCP segments may arrive seconds apart).
    const bool waiting = startsTagged(lines0.first(), lines0.size() == 1);
    if (!commaForm || waiting) {
        if (tooLong || !holds(QLatin1Char('<'))) buffer.clear();
        return Step::Waiting;
    }

    QStringList lines = lines0;
    QString collected = lines.takeFirst();
    for (int n = 0;
         n < kCommaFollowLines && !lines.isEmpty() && !lines.first().contains(QLatin1Char(',')) &&
         collected.size() < kCommaFollowLength && find(lines.first(), "<SMSBEGIN") < 0;
         ++n)
        collected = collected.trimmed() + QLatin1Char(' ') + lines.takeFirst();
    buffer.setLines(lines);
    const Step done =
        convert(submission::commaToTagged(collected, settings.authentication), settings);
    if (done == Step::Deferred) buffer.setLines(lines0Copy);
    if (done != Step::Taken) return done;
    if ((!holds(QLatin1Char('<')) && !holds(QLatin1Char(','))) || buffer.lines().size() > kMaxLines)
        buffer.clear();
    return Step::Taken;
}
