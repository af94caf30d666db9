/*
 * Turns lines on standard input into calls on the modem and prints the answers. A socket notifier
 * wakes readInput(), which gathers bytes in pending_, cuts them at line feeds and hands each
 * non-empty line to execute(). execute() does no input or output on the standard streams itself;
 * it returns the answer lines, and readInput() prints and flushes them. Everything runs on the
 * event loop, so reads must not block, or a simulator sharing the thread would stall with them.
 */
#include "SimConsole.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdio>

#include "ModemSimulator.h"
#include "SimText.h"

namespace {

// Longer control lines are not commands anyone types; they are cut.
constexpr qsizetype kMaxLine = 64 * 1024;

// A text on one answer line: backslash, TAB, CR and LF written as \\, \t, \r and \n,
// other control characters as \xNN.
QString escaped(const QString& text) {
    // The backslash is doubled so that a typed \n and a real line feed stay distinct in the
    // output. A character with code 7 comes out as \x07.
    QString out;
    for (const QChar c : text) {
        if (c == u'\\') {
            out += QStringLiteral("\\\\");
        } else if (c == u'\t') {
            out += QStringLiteral("\\t");
        } else if (c == u'\r') {
            out += QStringLiteral("\\r");
        } else if (c == u'\n') {
            out += QStringLiteral("\\n");
        } else if (c.unicode() < 32) {
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

// One sent message: reference, destination and text, separated by TABs.
QString sentLine(const SentMessage& m) {
    // Destination and text go in through one arg() call, which does not scan inserted values
    // again. With separate calls, a %3 inside the destination would be taken for a place marker.
    return QStringLiteral("%1\t%2\t%3").arg(m.reference).arg(m.destination, escaped(m.text));
}

// Leaves *value untouched and returns false for any other word. Callers test it in their
// condition, so "prompt maybe" falls through to the unknown-command answer.
bool onOff(const QString& word, bool* value) {
    if (word != u"on" && word != u"off") return false;
    *value = word == u"on";
    return true;
}

const char kHelp[] =
    "sms <sender> <text...> | sms-ucs2 <sender> <hex> | report <reference> <status> "
    "<recipient> | delay <ms> | submit-delay <ms> | prompt on|off | cms <n>|off | silent on|off | "
    "cmgf-read answer|ok|error | refuse <commands> | vanish | replug | "
    "restart | commands | flood <bytes> | sent | stored | quit";

}  // namespace

SimConsole::SimConsole(ModemSimulator& modem, QObject* parent) : QObject(parent), modem_(modem) {
    // The flag is added to those already set. It belongs to the open file description, so
    // processes sharing this standard input see it too.
    const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
    if (flags >= 0) ::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
    input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input_, &QSocketNotifier::activated, this, &SimConsole::readInput);
}

void SimConsole::readInput() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        // A descriptor at end of input stays readable, so an enabled notifier would fire without
        // pause.
        input_->setEnabled(false);  // end of input: keep simulating
        return;
    }
    if (n < 0) return;
    pending_.append(buffer, n);
    qsizetype end;
    // One read may bring several commands or only part of one. Complete lines are run in order,
    // and an unfinished tail waits in pending_ for the next read. trimmed() also takes off the CR
    // of a CR LF ending.
    while ((end = pending_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
        pending_.remove(0, end + 1);
        if (line.isEmpty()) continue;
        for (const QString& answer : execute(line))
            std::printf("%s\n", answer.toUtf8().constData());
        // Standard output is fully buffered when it is a pipe, so without the flush a script
        // waiting for its answer would hang.
        std::fflush(stdout);
    }
    // Only an unfinished line can be left here, so the limit does not touch commands already run
    // in this call.
    if (pending_.size() > kMaxLine) pending_.clear();
}

// Each command but help tests its word count along with its verb, so a known verb with too few or
// too many words ends at the last return and gets the help text. Checks on values come inside the
// branch and answer with an error of their own.
QStringList SimConsole::execute(const QString& line) {
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    const int count = words.size();
    bool ok = false;
    bool flag = false;

    if (verb == u"sms" && count >= 3) {
        // Everything from the third word on is the text, blanks included: "sms +100 hello world"
        // stores "hello world".
        const QString text = line.section(u' ', 2, -1, QString::SectionSkipEmpty);
        const int index = modem_.injectSms(words[1], text, false);
        // Slots count from 1 and a full SIM gives -1, so a positive index means success.
        return {index > 0 ? QStringLiteral("ok %1").arg(index) : QStringLiteral("error: SIM full")};
    }
    if (verb == u"sms-ucs2" && count == 3) {
        // A character outside Latin-1 becomes "?" here and fails the check below. The digits are
        // stored as the body itself, without going through text, so injectRawSms() is used.
        const QByteArray hex = words[2].toLatin1().toUpper();
        if (!SimText::isUcs2Hex(hex)) return {QStringLiteral("error: not UCS2 hexadecimal")};
        const int index = modem_.injectRawSms(words[1], hex);
        return {index > 0 ? QStringLiteral("ok %1").arg(index) : QStringLiteral("error: SIM full")};
    }
    if (verb == u"report" && count == 4) {
        // Each toInt() overwrites its flag, so two are needed; with one, a valid status would hide
        // a bad reference.
        bool refOk = false;
        const int reference = words[1].toInt(&refOk);
        const int status = words[2].toInt(&ok);
        if (!refOk || !ok || reference < 0 || reference > 255 || status < 0 || status > 255) {
            return {QStringLiteral("error: reference and status are 0 to 255")};
        }
        const int index = modem_.injectStatusReport(reference, status, words[3]);
        return {index > 0 ? QStringLiteral("ok %1").arg(index) : QStringLiteral("error: SIM full")};
    }
    if (verb == u"delay" && count == 2) {
        const int ms = words[1].toInt(&ok);
        // The modem's setter turns a negative delay into 0, so it is refused here to let the user
        // see the mistake.
        if (!ok || ms < 0) return {QStringLiteral("error: delay is milliseconds")};
        modem_.setAnswerDelayMs(ms);
        return {QStringLiteral("ok")};
    }
    if (verb == u"submit-delay" && count == 2) {
        const int ms = words[1].toInt(&ok);
        if (!ok || ms < 0) return {QStringLiteral("error: submit-delay is milliseconds")};
        modem_.setSubmitAnswerDelayMs(ms);
        return {QStringLiteral("ok")};
    }
    if (verb == u"prompt" && count == 2 && onOff(words[1], &flag)) {
        // The command says whether the prompt is given, the setter whether it is dropped, hence
        // the negation.
        modem_.setDropPrompt(!flag);
        return {QStringLiteral("ok")};
    }
    if (verb == u"cms" && count == 2) {
        // "off" is passed on as 0, which is why a typed 0 is refused. toInt() does not run for
        // "off", so ok stays false and the check must leave that word out.
        const int code = words[1] == u"off" ? 0 : words[1].toInt(&ok);
        if (words[1] != u"off" && (!ok || code <= 0)) return {QStringLiteral("error: cms <n>|off")};
        modem_.setSubmitError(code);
        return {QStringLiteral("ok")};
    }
    if (verb == u"silent" && count == 2 && onOff(words[1], &flag)) {
        modem_.setSilent(flag);
        return {QStringLiteral("ok")};
    }
    if (verb == u"cmgf-read" && count == 2) {
        AtInterpreter::ModeQuery answer;
        if (!AtInterpreter::modeQueryFromName(words[1], &answer))
            return {QStringLiteral("error: cmgf-read answer|ok|error")};
        modem_.setModeQuery(answer);
        return {QStringLiteral("ok")};
    }
    if (verb == u"vanish" && count == 1) {
        modem_.vanish();
        return {QStringLiteral("ok")};
    }
    if (verb == u"replug" && count == 1) {
        if (!modem_.plugBack()) return {QStringLiteral("error: ") + modem_.errorString()};
        // The path is part of the answer because the line comes back under another one, which the
        // client has to open.
        return {QStringLiteral("ok ") + modem_.devicePath()};
    }
    if (verb == u"refuse" && count == 2) {
        const int commands = words[1].toInt(&ok);
        if (!ok || commands < 0) return {QStringLiteral("error: refuse <commands>")};
        modem_.refuseCommands(commands);
        return {QStringLiteral("ok")};
    }
    if (verb == u"commands" && count == 1) {
        // Answers only how many commands were received, not the commands themselves.
        return {QStringLiteral("ok %1").arg(modem_.commands().size())};
    }
    if (verb == u"restart" && count == 1) {
        if (!modem_.restart()) return {QStringLiteral("error: ") + modem_.errorString()};
        return {QStringLiteral("ok ") + modem_.devicePath()};
    }
    if (verb == u"flood" && count == 2) {
        // Parsed as 64 bits, so a flood may exceed the 2147483647 an int can hold.
        const qint64 bytes = words[1].toLongLong(&ok);
        if (!ok || bytes <= 0) return {QStringLiteral("error: flood <bytes>")};
        modem_.flood(bytes);
        return {QStringLiteral("ok")};
    }
    if (verb == u"sent" && count == 1) {
        QStringList lines;
        for (const SentMessage& m : modem_.sent()) lines.append(sentLine(m));
        // The closing count is on the "ok" line, which also tells a reader where the list ends.
        lines.append(QStringLiteral("ok %1").arg(modem_.sent().size()));
        return lines;
    }
    if (verb == u"stored" && count == 1) {
        QStringList lines;
        for (const StoredMessage& m : modem_.stored()) {
            const bool sms = m.kind == StoredMessage::Kind::Sms;
            // The last column depends on the kind: a body for an SMS, reference and status for a
            // report, such as "5 0". Bodies are shown as stored, not decoded, so UCS2 stays
            // hexadecimal and GSM code 0, the "@", appears as \x00.
            lines.append(QStringLiteral("%1\t%2\t%3\t%4")
                             .arg(m.index)
                             .arg(sms ? QStringLiteral("sms") : QStringLiteral("report"), m.address,
                                  sms ? escaped(QString::fromLatin1(m.body))
                                      : QStringLiteral("%1 %2").arg(m.reference).arg(m.status)));
        }
        lines.append(QStringLiteral("ok %1").arg(modem_.stored().size()));
        return lines;
    }
    if (verb == u"quit" && count == 1) {
        // The signal goes out before readInput() prints the "ok", so a directly connected slot
        // runs ahead of the answer.
        Q_EMIT quitRequested();
        return {QStringLiteral("ok")};
    }
    if (verb == u"help") return {QString::fromLatin1(kHelp), QStringLiteral("ok")};
    return {QStringLiteral("error: unknown command; ") + QString::fromLatin1(kHelp)};
}
