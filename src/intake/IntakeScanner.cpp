#include "intake/IntakeScanner.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <algorithm>

#include "intake/IntakeBuffer.h"
#include "intake/IntakeHealth.h"
#include "intake/SubmissionText.h"
#include "store/EndTransaction.h"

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
    // Senders found waiting for their password checks are not asked again
    // within the run: their submissions are only walked past.
    waitingSenders_.clear();
    QSqlDatabase& db = buffers_.first()->database();
    const bool transaction = db.transaction();
    bool activity = false, ok = true, progress = false;
    // At least one turn, however long getting here took on a busy machine.
    do {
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
    } while (ok && progress && spent.elapsed() < kBudgetMs);
    for (auto it = before.begin(); ok && it != before.end(); ++it)
        if (it.key()->unsaved() || it.key()->text() != it.value()) ok = it.key()->save();
    if (transaction) ok = endTransaction(db, ok);
    finishRun(ok, before);
    busy_ = false;
    return activity && ok;
}

bool IntakeScanner::retryWrites() {
    if (busy_) return false;
    bool ok = true;
    for (IntakeBuffer* b : buffers_)
        if (b->unsaved()) ok = b->save() && ok;
    if (health_) health_->report(ok);
    return ok;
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

// Converts the next unit of one buffer; nothing is saved here. A unit whose
// sender's password is still being checked stays at the front of the buffer,
// and so does every later unit of the same sender, to keep its order; the
// units of other senders behind them go on meanwhile.
IntakeScanner::Step IntakeScanner::step(IntakeBuffer& buffer, bool commaForm,
                                        const IntakeSettings& settings) {
    QStringList held;
    Step done = Step::Waiting;
    while (!buffer.isEmpty() && held.size() < kMaxHeld) {
        bool comma = false;
        const std::optional<QString> unit = cut(buffer, commaForm, settings, comma);
        if (!unit) break;
        const QString sender =
            waitingSenders_.isEmpty() ? QString() : submission::parseTagged(*unit).user;
        done = !sender.isEmpty() && waitingSenders_.contains(sender) ? Step::Deferred
                                                                     : convert(*unit, settings);
        if (done == Step::Deferred) {
            held << *unit;
            waitingSenders_.insert(sender.isEmpty() ? submission::parseTagged(*unit).user : sender);
            continue;
        }
        if (done == Step::Taken && comma) clearLeftovers(buffer);
        break;
    }
    putBack(buffer, held);
    return held.isEmpty() || done != Step::Waiting ? done : Step::Deferred;
}

// After a comma line: what is left is cleared when it can hold no submission,
// or when there is too much of it.
void IntakeScanner::clearLeftovers(IntakeBuffer& buffer) {
    const auto holds = [&buffer](QChar c) {
        return std::any_of(buffer.lines().begin(), buffer.lines().end(),
                           [c](const QString& l) { return l.contains(c); });
    };
    if ((!holds(QLatin1Char('<')) && !holds(QLatin1Char(','))) || buffer.lines().size() > kMaxLines)
        buffer.clear();
}

// Held units go back to the front of their buffer, each a tagged submission
// on lines of its own, in the order they came.
void IntakeScanner::putBack(IntakeBuffer& buffer, const QStringList& held) {
    if (held.isEmpty()) return;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    for (const QString& unit : held) lines += unit.split(breaks);
    QStringList rest = buffer.lines();
    // The line break after an end marker leaves an empty line, needed only
    // as the last one (where the next chunk starts a line of its own).
    if (rest.size() > 1 && rest.first().isEmpty()) rest.removeFirst();
    if (rest.isEmpty()) rest << QString();
    buffer.setLines(lines + rest);
}

// Takes the next whole unit out of the front of a buffer: a tagged
// submission (empty when its piece had no beginning), or a comma-form line
// with the lines that continue it, rewritten as a tagged submission. Nothing
// when the front is not whole yet; text that can never become a submission
// is cleared then.
std::optional<QString> IntakeScanner::cut(IntakeBuffer& buffer, bool commaForm,
                                          const IntakeSettings& settings, bool& comma) {
    // Line by line where it can be: a flood of short lines must cost little per line.
    const QStringList& lines0 = buffer.lines();
    // Blank lines carry nothing (the line break after an end marker leaves one).
    const auto firstText = std::find_if(lines0.begin(), lines0.end(),
                                        [](const QString& l) { return !l.trimmed().isEmpty(); });
    if (firstText == lines0.end()) {
        buffer.clear();
        return std::nullopt;
    }
    if (firstText != lines0.begin()) buffer.setLines(lines0.mid(firstText - lines0.begin()));
    const auto endLine = std::find_if(lines0.begin(), lines0.end(),
                                      [](const QString& l) { return find(l, "SMSEND>") >= 0; });
    // Several senders share a buffer: a comma line of one ahead of another's
    // tagged submission is converted first rather than cut away with the text
    // that precedes "<SMSBEGIN".
    const QString& front = lines0.first();
    const bool commaFirst =
        commaForm && front.contains(QLatin1Char(',')) && !startsTagged(front, lines0.size() == 1);
    if (endLine != lines0.end() && !commaFirst) return cutTagged(buffer, endLine - lines0.begin());

    const bool tooLong = lines0.size() > kMaxLines;
    // A tagged submission whose end has not arrived yet is kept whole until it
    // does (a sender's TCP segments may arrive seconds apart).
    const bool waiting = startsTagged(lines0.first(), lines0.size() == 1);
    if (!commaForm || waiting) {
        const bool holdsStart = std::any_of(lines0.begin(), lines0.end(), [](const QString& l) {
            return l.contains(QLatin1Char('<'));
        });
        if (tooLong || !holdsStart) buffer.clear();
        return std::nullopt;
    }

    QStringList lines = lines0;
    QString collected = lines.takeFirst();
    for (int n = 0;
         n < kCommaFollowLines && !lines.isEmpty() && !lines.first().contains(QLatin1Char(',')) &&
         collected.size() < kCommaFollowLength && find(lines.first(), "<SMSBEGIN") < 0;
         ++n)
        collected = collected.trimmed() + QLatin1Char(' ') + lines.takeFirst();
    buffer.setLines(lines);
    comma = true;
    return submission::commaToTagged(collected, settings.authentication);
}

// Cuts everything up to the first end marker, which stands on the given line,
// out of the buffer; the submission is the last one begun before it: one
// begun earlier and never ended was given up by its sender. Only the lines up
// to the marker are read, so that cutting costs what the submission is long.
QString IntakeScanner::cutTagged(IntakeBuffer& buffer, qsizetype endLine) {
    const QStringList& lines = buffer.lines();
    QString head;
    for (qsizetype i = 0; i <= endLine; ++i) head += lines[i] + QStringLiteral("\r\n");
    const qsizetype end = find(head, "SMSEND>");
    const qsizetype cut = end + 7;
    QStringList rest = lines.mid(endLine + 1);
    rest.prepend(head.mid(cut).chopped(2));  // the rest of the marker's line
    buffer.setLines(rest);
    const qsizetype begin = head.lastIndexOf(QLatin1String("<SMSBEGIN"), end, Qt::CaseInsensitive);
    if (begin > 0 && find(head.left(begin), "<SMSBEGIN") >= 0) notice(QStringLiteral("ID0508"));
    return begin >= 0 ? head.mid(begin, cut - begin) : QString();
}
