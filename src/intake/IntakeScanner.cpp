#include "intake/IntakeScanner.h"

#include "intake/IntakeBuffer.h"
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
    if (busy_) return false;
    busy_ = true;
    bool activity = false;
    for (qsizetype i = 0; i < buffers_.size(); ++i)
        if (!buffers_[i]->isEmpty())
            activity = scan(*buffers_[i], i < buffers_.size() - 1, settings) || activity;
    busy_ = false;
    return activity;
}

bool IntakeScanner::scan(IntakeBuffer& buffer, bool commaForm, const IntakeSettings& settings) {
    const QString text = buffer.text();
    const qsizetype end = find(text, "SMSEND>");
    // Several senders share a buffer: a comma line of one ahead of another's
    // tagged submission is converted first rather than cut away with the text
    // that precedes "<SMSBEGIN".
    const QString& front = buffer.lines().first();
    const bool commaFirst = commaForm && front.contains(QLatin1Char(',')) &&
                            !startsTagged(front, buffer.lines().size() == 1);
    if (end >= 0 && !commaFirst) {
        const qsizetype cut = end + 7;
        QString piece = text.left(cut);
        buffer.setText(text.mid(cut));
        // The buffer is saved after the conversion: a crash in between
        // converts the submission again at the next start rather than losing it.
        const qsizetype begin = find(piece, "<SMSBEGIN");
        if (begin >= 0) converter_.ProceseazaSMS(piece.mid(begin), settings);
        buffer.save();
        return true;
    }
    const bool tooLong = buffer.lines().size() > kMaxLines;
    // A tagged submission whose end has not arrived yet is kept whole until it
    // does (a sender's TCP segments may arrive seconds apart).
    const bool waiting = startsTagged(buffer.lines().first(), buffer.lines().size() == 1);
    if (!commaForm || waiting) {
        if (tooLong || !text.contains(QLatin1Char('<'))) {
            buffer.clear();
            buffer.save();
        }
        return false;
    }

    QStringList lines = buffer.lines();
    QString collected = lines.takeFirst();
    for (int n = 0;
         n < kCommaFollowLines && !lines.isEmpty() && !lines.first().contains(QLatin1Char(',')) &&
         collected.size() < kCommaFollowLength && find(lines.first(), "<SMSBEGIN") < 0;
         ++n)
        collected = collected.trimmed() + QLatin1Char(' ') + lines.takeFirst();
    const QString tagged = submission::commaToTagged(collected, settings.authentication);
    if (!tagged.isEmpty()) converter_.ProceseazaSMS(tagged, settings);
    buffer.setText(lines.isEmpty() ? QString()
                                   : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    buffer.save();
    const QString left = buffer.text();
    if ((!left.contains(QLatin1Char('<')) && !left.contains(QLatin1Char(','))) ||
        buffer.lines().size() > kMaxLines) {
        buffer.clear();
        buffer.save();
    }
    return true;
}
