#include "modem/AtTranscript.h"

#include <QMetaMethod>
#include <QRegularExpression>
#include <algorithm>

#include "core/Clock.h"
#include "modem/AtResponse.h"

namespace {

// Control characters are shown by name: a bare ESC or Ctrl-Z in a list of
// lines would be invisible, and they are exactly what an operator looks for.
QString visible(const QString& raw) {
    // Nearly every line has none: it is kept as it is, without a copy.
    if (std::none_of(raw.cbegin(), raw.cend(), [](QChar c) { return c.unicode() < 0x20; }))
        return raw;
    QString out;
    out.reserve(raw.size());
    for (QChar c : raw) {
        const char16_t u = c.unicode();
        if (u == 0x1b)
            out += QLatin1String("<ESC>");
        else if (u == 0x1a)
            out += QLatin1String("<Ctrl-Z>");
        else if (u < 0x20)
            out += QStringLiteral("<%1>").arg(int(u), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

bool isMessageHeader(QStringView line) {
    const QStringView t = line.trimmed();
    return t.startsWith(u"+CMGL:") || t.startsWith(u"+CMGR:") || t.startsWith(u"+CMT:");
}

}  // namespace

AtTranscript::AtTranscript(QObject* parent) : QObject(parent), ring_(kCapacity) {
    notify_.setSingleShot(true);
    notify_.setInterval(kNotifyMs);
    connect(&notify_, &QTimer::timeout, this, &AtTranscript::grew);
}

QString AtTranscript::hiddenText(qsizetype characters) {
    return QStringLiteral("[text hidden, %1 characters]").arg(characters);
}

// The SIM's PIN and PUK, a facility lock's password and a password change
// all follow the '='. Everything after it goes, whatever its form: a modem
// that takes the PIN unquoted must not show it either.
QString AtTranscript::masked(const QString& command) {
    // Most lines are nothing of the kind: they are let through without the pattern.
    if (!command.contains(u"CP", Qt::CaseInsensitive) &&
        !command.contains(u"CLCK", Qt::CaseInsensitive))
        return command;
    static const QRegularExpression secret(
        QStringLiteral(R"(^(\s*AT\s*\+\s*(?:CPIN2?|CPUK|CPWD|CLCK)\s*=).*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = secret.match(command);
    if (!m.hasMatch()) return command;
    return m.captured(1) + QLatin1String("****");
}

void AtTranscript::sent(const QByteArray& bytes) {
    QByteArray command = bytes;
    while (command.endsWith('\r') || command.endsWith('\n')) command.chop(1);
    // A new command ends whatever text the last answer was carrying.
    inMessage_ = afterBody_ = false;
    add(Direction::Sent, masked(visible(QString::fromLatin1(command))));
}

void AtTranscript::sentBody(const QByteArray& body) {
    QByteArray text = body;
    if (text.endsWith('\x1a')) text.chop(1);
    inMessage_ = false;
    // A modem with echo on repeats the body before its answer.
    afterBody_ = true;
    add(Direction::Sent, hideTexts ? hiddenText(text.size()) + QLatin1String("<Ctrl-Z>")
                                   : visible(QString::fromLatin1(body)));
}

// Which received lines are a message's text follows the same rule the port
// reads a listing by: after a header, until a result that stands after an
// empty line. Where in doubt, a line counts as text and is hidden.
void AtTranscript::received(const QString& line) {
    const QStringView t = QStringView(line).trimmed();
    if (t.isEmpty()) {
        afterBlank_ = true;
        return;
    }
    const bool blankBefore = std::exchange(afterBlank_, false);
    const at_response::LineKind kind = at_response::classify(line);
    bool text = false;
    if (afterBody_) {
        if (at_response::isFinal(kind)) afterBody_ = false;
        text = !at_response::isFinal(kind) && !t.startsWith(u"+CMGS:") &&
               kind != at_response::LineKind::Indication;
    } else if (isMessageHeader(t)) {
        inMessage_ = true;
    } else if (inMessage_ && kind != at_response::LineKind::Indication) {
        if (at_response::isFinal(kind) && blankBefore)
            inMessage_ = false;
        else
            text = true;
    } else if (at_response::isFinal(kind)) {
        inMessage_ = false;
    }
    if (text && hideTexts) return add(Direction::Received, hiddenText(line.size()));
    // An echo of a command carries what the command did.
    add(Direction::Received, masked(visible(line)));
}

void AtTranscript::note(const QString& text) {
    add(Direction::Note, text);
}

void AtTranscript::add(Direction d, QString text) {
    Line& slot = ring_[recorded_ % kCapacity];
    slot.msecs = Clock::currentMsecs();
    slot.direction = d;
    slot.text = std::move(text);
    ++recorded_;
    announce();
}

void AtTranscript::announce() {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&AtTranscript::grew);
    if (!isSignalConnected(signal) || notify_.isActive()) return;
    notify_.start();
}

QList<AtTranscript::Line> AtTranscript::since(quint64 count) const {
    const quint64 oldest = recorded_ > quint64(kCapacity) ? recorded_ - kCapacity : 0;
    QList<Line> out;
    const quint64 from = std::max(count, oldest);
    out.reserve(qsizetype(recorded_ - std::min(from, recorded_)));
    for (quint64 n = from; n < recorded_; ++n) out.append(ring_[n % kCapacity]);
    return out;
}
