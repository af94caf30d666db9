#include "intake/SubmissionAssembler.h"

#include <algorithm>

#include "intake/SubmissionText.h"

namespace {
qsizetype lastBreakBefore(const QString& s, qsizetype end, qsizetype from = 0) {
    for (qsizetype i = end - 1; i >= from; --i)
        if (s[i] == QLatin1Char('\n') || s[i] == QLatin1Char('\r')) return i;
    return -1;
}

qsizetype find(const QString& s, const char* word, qsizetype from = 0) {
    return s.indexOf(QLatin1String(word), from, Qt::CaseInsensitive);
}
}  // namespace

bool SubmissionAssembler::holdsUnfinished() const {
    return find(pending_, "<SMSBEGIN") >= 0;
}

// Where a whole comma-form line stands among the header lines of the
// submission that starts the pending text (before its "MESSAGE:" line); -1
// when there is none. The body may hold commas; the header lines may not.
qsizetype SubmissionAssembler::strayCommaLine() const {
    qsizetype start = pending_.indexOf(QLatin1Char('\n'));
    const qsizetype cr = pending_.indexOf(QLatin1Char('\r'));
    if (start < 0 || (cr >= 0 && cr < start)) start = cr;
    while (start >= 0) {
        while (start < pending_.size() &&
               (pending_[start] == QLatin1Char('\r') || pending_[start] == QLatin1Char('\n')))
            ++start;
        // The body begins: the rest is not looked at, however long it grows.
        if (QStringView(pending_).mid(start).startsWith(u"MESSAGE:", Qt::CaseInsensitive))
            return -1;
        qsizetype end = start;
        while (end < pending_.size() && pending_[end] != QLatin1Char('\r') &&
               pending_[end] != QLatin1Char('\n'))
            ++end;
        if (end >= pending_.size()) return -1;  // the line is not whole yet
        const QString line = pending_.mid(start, end - start);
        if (submission::isCommaLine(line)) return start;
        start = end;
    }
    return -1;
}

QStringList SubmissionAssembler::feed(const QString& text, qint64 nowMs) {
    bool held = holdsUnfinished();
    QString rest = text;
    QStringList units;
    if (overflowed_) {
        units = passOver(rest);
        if (overflowed_) return units;
        held = false;  // what follows starts afresh
    }
    qsizetype cutTotal = 0;
    // What is held was searched to its end by earlier pieces (a submission
    // for its end, a line for its break): only the new text is searched, with
    // what a marker cut between two pieces needs. A sender's long text then
    // costs what it is long, not its square.
    qsizetype fresh = std::max<qsizetype>(0, pending_.size() - 9);
    pending_ += rest;
    for (;;) {
        const qsizetype begin = find(pending_, "<SMSBEGIN", held ? 0 : fresh);
        // Whole lines before a tagged submission (or all whole lines when none
        // starts) go out as they are: comma forms, or text the scanner drops.
        const qsizetype linesEnd = lastBreakBefore(pending_, begin < 0 ? pending_.size() : begin,
                                                   held || begin >= 0 ? 0 : fresh);
        if (linesEnd >= 0) {
            qsizetype cut = linesEnd + 1;
            if (pending_[linesEnd] == QLatin1Char('\r') && cut < pending_.size() &&
                pending_[cut] == QLatin1Char('\n'))
                ++cut;
            units << pending_.left(cut);
            pending_.remove(0, cut);
            cutTotal += cut;
            fresh = 0;
            continue;
        }
        if (begin < 0) break;
        // The pending text starts with a tagged submission.
        const qsizetype end = find(pending_, "SMSEND>", std::max(begin, fresh));
        const qsizetype next = find(pending_, "<SMSBEGIN", std::max(begin + 1, fresh));
        qsizetype givenUp = next >= 0 && (end < 0 || next < end) ? next : -1;
        if (givenUp < 0) givenUp = strayCommaLine();
        if (givenUp >= 0 && (end < 0 || givenUp < end)) {
            pending_.remove(0, givenUp);
            cutTotal += givenUp;
            fresh = 0;
            ++dropped_;
            continue;
        }
        if (end < 0) break;  // the rest of the submission is still on its way
        qsizetype cut = end + 7;
        if (pending_.mid(cut, 2) == QLatin1String("\r\n"))
            cut += 2;
        else if (cut < pending_.size() &&
                 (pending_[cut] == QLatin1Char('\r') || pending_[cut] == QLatin1Char('\n')))
            ++cut;
        units << pending_.left(cut);
        pending_.remove(0, cut);
        cutTotal += cut;
        fresh = 0;
    }
    if (pending_.size() > kMaxPending) {
        // What is held is one unfinished unit (whole lines went out above).
        pending_.truncate(kMaxPending);
        overflowed_ = true;
        passedTail_.clear();
    }
    // The submission held is the one held before only while nothing was cut
    // from the front of the pending text; a new one is timed from now.
    if (holdsUnfinished() && (!held || cutTotal > 0)) startedAt_ = nowMs;
    return units;
}

// Passes over the text of a unit that grew too large, up to its end, and
// takes it out of the given text. The kept start of the unit, ended, is the
// unit then; the text after its end is left for the usual reading.
QStringList SubmissionAssembler::passOver(QString& text) {
    const QString seen = passedTail_ + text;
    qsizetype resume = -1;
    QString ending;
    if (holdsUnfinished()) {
        const qsizetype end = find(seen, "SMSEND>");
        const qsizetype next = find(seen, "<SMSBEGIN");
        if (next >= 0 && (end < 0 || next < end)) {
            // Given up by its sender like any unfinished submission.
            pending_.clear();
            overflowed_ = false;
            passedTail_.clear();
            ++dropped_;
            text = seen.mid(next);
            return {};
        }
        if (end >= 0) {
            resume = end + 7;
            ending = QStringLiteral("SMSEND>\r\n");
        }
    } else {
        for (qsizetype i = 0; i < seen.size() && resume < 0; ++i)
            if (seen[i] == QLatin1Char('\r') || seen[i] == QLatin1Char('\n')) resume = i;
        ending = QStringLiteral("\r\n");
    }
    if (resume < 0) {
        passedTail_ = seen.right(8);
        text.clear();
        return {};
    }
    if (seen.mid(resume, 2) == QLatin1String("\r\n"))
        resume += 2;
    else if (resume < seen.size() &&
             (seen[resume] == QLatin1Char('\r') || seen[resume] == QLatin1Char('\n')))
        ++resume;
    const QStringList units{pending_ + ending};
    pending_.clear();
    overflowed_ = false;
    passedTail_.clear();
    text = seen.mid(resume);
    return units;
}

bool SubmissionAssembler::expire(qint64 nowMs, qint64 deadlineMs) {
    if (!holdsUnfinished() || nowMs - startedAt_ < deadlineMs) return false;
    pending_.clear();
    overflowed_ = false;
    passedTail_.clear();
    ++dropped_;
    return true;
}

int SubmissionAssembler::takeDropped() {
    const int n = dropped_;
    dropped_ = 0;
    return n;
}
