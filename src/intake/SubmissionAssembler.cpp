#include "intake/SubmissionAssembler.h"

namespace {
qsizetype lastBreakBefore(const QString& s, qsizetype end) {
    for (qsizetype i = end - 1; i >= 0; --i)
        if (s[i] == QLatin1Char('\n') || s[i] == QLatin1Char('\r')) return i;
    return -1;
}
}  // namespace

QStringList SubmissionAssembler::feed(const QString& text) {
    pending_ += text;
    QStringList units;
    for (;;) {
        const qsizetype begin =
            pending_.indexOf(QLatin1String("<SMSBEGIN"), 0, Qt::CaseInsensitive);
        // Whole lines before a tagged submission (or all whole lines when none
        // starts) go out as they are: comma forms, or text the scanner drops.
        const qsizetype linesEnd = lastBreakBefore(pending_, begin < 0 ? pending_.size() : begin);
        if (linesEnd >= 0) {
            qsizetype cut = linesEnd + 1;
            if (pending_[linesEnd] == QLatin1Char('\r') && cut < pending_.size() &&
                pending_[cut] == QLatin1Char('\n'))
                ++cut;
            units << pending_.left(cut);
            pending_.remove(0, cut);
            continue;
        }
        if (begin < 0) break;
        const qsizetype end =
            pending_.indexOf(QLatin1String("SMSEND>"), begin, Qt::CaseInsensitive);
        if (end < 0) break;  // the rest of the submission is still on its way
        qsizetype cut = end + 7;
        if (pending_.mid(cut, 2) == QLatin1String("\r\n"))
            cut += 2;
        else if (cut < pending_.size() &&
                 (pending_[cut] == QLatin1Char('\r') || pending_[cut] == QLatin1Char('\n')))
            ++cut;
        units << pending_.left(cut);
        pending_.remove(0, cut);
    }
    if (pending_.size() > kMaxPending) pending_.clear();
    return units;
}
