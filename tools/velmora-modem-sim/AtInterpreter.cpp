/*
 * Answers the AT commands of a client, fed in as raw bytes. feed() hands each byte to the command
 * line or to the message body, depending on mode_; a CR takes the line through endOfLine(),
 * execute() and executeExtended(), and an accepted AT+CMGS switches to the body until Ctrl-Z or
 * ESC. Settings such as csmp_ and cscs_ outlive their command and are read when a body is sent.
 * The handlers answer through the sink themselves, so their callers must not add a second result
 * code.
 */
#include "AtInterpreter.h"

#include <algorithm>
#include <iterator>

#include "SimStorage.h"
#include "SimText.h"

namespace {

constexpr char kCtrlZ = 26;
constexpr char kEsc = 27;
constexpr char kBackspace = 8;

// What the modem answers to AT+CNMI? before any AT+CNMI: indications on, so that a
// simulator driven by hand announces what is injected.
constexpr int kDefaultCnmi[5] = {2, 1, 0, 2, 0};

const QByteArray kCharacterSets[] = {"GSM", "HEX", "IRA", "UCS2", "8859-1"};

// The command after "AT" with blanks removed and letters upper-cased, both outside
// quotes only: "AT e0" and "ATE0" are the same command, a quoted number keeps its form.
QByteArray normalized(const QByteArray& command) {
    QByteArray out;
    bool quoted = false;
    for (const char c : command) {
        if (c == '"') quoted = !quoted;
        if (quoted || c == '"') {
            out.append(c);
        } else if (c != ' ') {
            out.append(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
        }
    }
    return out;
}

// Comma-separated parameters; commas between quotes belong to the value.
QList<QByteArray> parameters(const QByteArray& text) {
    // Starts with one empty value, so even an empty text yields one parameter and callers may read
    // values[0] unchecked. The text "a,b",,3 with its quotes gives three values: "a,b" still
    // quoted, an empty one and 3.
    QList<QByteArray> result{QByteArray()};
    bool quoted = false;
    for (const char c : text) {
        if (c == '"') quoted = !quoted;
        if (c == ',' && !quoted) {
            result.append(QByteArray());
        } else {
            result.last().append(c);
        }
    }
    return result;
}

bool isQuoted(const QByteArray& v) {
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    return v.size() >= 2 && v.startsWith('"') && v.endsWith('"');
}

QByteArray unquoted(const QByteArray& v) {
    return isQuoted(v) ? v.mid(1, v.size() - 2) : v;
}

// Writes *value only on success, which lets callers pass a live setting directly: a refused
// command leaves it as it was. The digit check turns away signs and blanks that toInt() would
// accept.
bool readInt(const QByteArray& text, int low, int high, int* value) {
    if (text.isEmpty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    // A run of digits too long for an int passes the loop above and is caught by ok.
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < low || v > high) return false;
    *value = v;
    return true;
}

QByteArray cmsErrorText(int code) {
    return "\r\n+CMS ERROR: " + QByteArray::number(code) + "\r\n";
}

// The alphabet bits of a data coding scheme in the general coding group of 3GPP TS
// 23.038: 8 (UCS2) and 24 (UCS2, class 0) both carry a hexadecimal UCS2 body.
bool isUcs2Coding(int dcs) {
    // For 24 the top two bits are 0 and (24 >> 2) & 3 = 6 & 3 = 2, so it is UCS2; for 0 the same
    // bits give 0, so it is not.
    return (dcs & 0xC0) == 0 && ((dcs >> 2) & 3) == 2;
}

}  // namespace

AtInterpreter::AtInterpreter(SimStorage& storage, Sink& sink) : storage_(storage), sink_(sink) {
    powerCycle();
}

bool AtInterpreter::modeQueryFromName(QStringView name, ModeQuery* answer) {
    if (name == u"answer") {
        *answer = ModeQuery::Answer;
    } else if (name == u"ok") {
        *answer = ModeQuery::Ok;
    } else if (name == u"error") {
        *answer = ModeQuery::Error;
    } else {
        return false;
    }
    return true;
}

// Faults set from outside, such as deaf_, dropPrompt_ and refuseLeft_, and the records in
// commands_ and sent_ are left alone. The constructor relies on this method too, since cscs_,
// csmp_ and cnmi_ get their working values here.
void AtInterpreter::powerCycle() {
    mode_ = Mode::Command;
    line_.clear();
    lineOverflow_ = false;
    body_.clear();
    bodyOverflow_ = false;
    bodyUnanswered_ = false;
    echo_ = true;
    cmee_ = 0;
    cmgf_ = 0;
    cscs_ = "IRA";
    // In the order of AT+CSMP: fo, vp, pid, dcs. endOfBody() reads index 3 as a number, so the
    // list must keep its four values.
    csmp_ = {"17", "167", "0", "0"};
    std::copy(std::begin(kDefaultCnmi), std::end(kDefaultCnmi), std::begin(cnmi_));
}

// The mode is looked at for every byte because it can change inside one buffer: in AT+CMGS="0722",
// CR, hello, Ctrl-Z, the CR opens the body and the rest already belongs to it. Echo is gathered
// and handed over in blocks rather than byte by byte.
void AtInterpreter::feed(const QByteArray& bytes) {
    QByteArray echoed;
    for (const char c : bytes) {
        if (mode_ == Mode::Command) {
            feedCommand(c, echoed);
        } else {
            feedBody(c, echoed);
        }
    }
    if (!echoed.isEmpty()) sink_.echo(echoed);
}

void AtInterpreter::feedCommand(char c, QByteArray& echoed) {
    const bool echoing = echo_ && !deaf_;
    if (c == kEsc || c == kCtrlZ) {
        // Outside a message body these end whatever was typed, like a cancelled line.
        line_.clear();
        lineOverflow_ = false;
        return;
    }
    // Decided before the line is carried out, so the CR that ends ATE0 is still echoed.
    if (echoing) echoed.append(c);
    if (c == '\r') {
        // The echo of the whole line goes out before its answer.
        if (!echoed.isEmpty()) sink_.echo(echoed);
        echoed.clear();
        endOfLine();
    } else if (c == kBackspace) {
        // Chopping an empty line does nothing. lineOverflow_ stays set, because the bytes lost
        // past the cap cannot be typed back.
        line_.chop(1);
    } else if (c != '\n') {
        // LF is left out so that a client ending its lines with CR LF does not start the next one
        // with a stray LF.
        keep(line_, lineOverflow_, c);
    }
}

void AtInterpreter::feedBody(char c, QByteArray& echoed) {
    // Only these two bytes end a body; CR, LF and backspace are kept as part of it. The echo
    // gathered so far goes out first, so that it precedes the answer.
    if (c == kCtrlZ || c == kEsc) {
        if (!echoed.isEmpty()) sink_.echo(echoed);
        echoed.clear();
        mode_ = Mode::Command;
        // ESC abandons the submission without a word; Ctrl-Z sends it.
        if (c == kCtrlZ) endOfBody();
        // Cleared only after endOfBody(), which still reads it.
        body_.clear();
        return;
    }
    if (echo_ && !deaf_) echoed.append(c);
    keep(body_, bodyOverflow_, c);
}

// The overflow flag stays set until the buffer's owner resets it, so a cut line or body is refused
// as a whole instead of being used in part.
void AtInterpreter::keep(QByteArray& buffer, bool& overflow, char c) {
    if (buffer.size() >= kInputCap) {
        overflow = true;
        return;
    }
    buffer.append(c);
    inputPeak_ = std::max(inputPeak_, buffer.size());
}

void AtInterpreter::endOfLine() {
    // Copied and reset first, so the next line starts empty whichever return is taken below.
    const QByteArray line = line_;
    const bool overflow = lineOverflow_;
    line_.clear();
    lineOverflow_ = false;

    // A modem looks for the "AT" prefix; what comes before it is noise on the line.
    qsizetype start = -1;
    // Stops at the first match: "xxAT+CMGF=1" gives start 2 and is recorded as "AT+CMGF=1". A line
    // without the prefix is neither recorded nor answered.
    for (qsizetype i = 0; i + 1 < line.size() && start < 0; ++i) {
        if ((line[i] == 'A' || line[i] == 'a') && (line[i + 1] == 'T' || line[i + 1] == 't'))
            start = i;
    }
    if (start < 0) return;

    QString recorded = QString::fromLatin1(line.mid(start));
    // An overlong line is recorded by its first 64 characters only, so that commands_ does not
    // hold up to a megabyte for it.
    if (overflow) recorded = recorded.left(64) + QStringLiteral("...");
    commands_.append(recorded);
    sink_.command(recorded);

    // Comes before the refusal count, so lines sent to a deaf modem do not use up refusals.
    if (deaf_) return;
    if (overflow || refuseLeft_ > 0) {
        // An overlong line also takes one off the count; the max keeps it at 0 when there was none
        // left.
        refuseLeft_ = std::max(0, refuseLeft_ - 1);
        error();
        return;
    }
    execute(normalized(line.mid(start + 2)));
}

void AtInterpreter::execute(const QByteArray& command) {
    if (command.isEmpty()) return ok();
    // A bare ATE counts as ATE0 and switches echo off.
    if (command == "E" || command == "E0" || command == "E1") {
        echo_ = command == "E1";
        return ok();
    }
    if (command.startsWith('+')) {
        // Splits at the first "=" or "?": "+CMGF=1" becomes CMGF and "=1", "+CMGF?" becomes CMGF
        // and "?", and "+CMGL" leaves an empty rest.
        qsizetype end = 1;
        while (end < command.size() && command[end] != '=' && command[end] != '?') ++end;
        if (executeExtended(command.mid(1, end - 1), command.mid(end))) return;
    }
    error();
}

// rest is "" (action), "?" (read), "=?" (test) or "=<parameters>" (set). Returns false
// for a command or form the modem does not know.
bool AtInterpreter::executeExtended(const QByteArray& name, const QByteArray& rest) {
    const bool read = rest == "?";
    const bool test = rest == "=?";
    // "=?" also starts with "=", so the test form has to be excluded or it would be taken for a
    // set with the value "?".
    const bool set = rest.startsWith('=') && !test;
    const QByteArray args = set ? rest.mid(1) : QByteArray();

    if (name == "CMEE") {
        if (set) setCmee(args);
        if (read) information("+CMEE: " + QByteArray::number(cmee_));
        if (test) information("+CMEE: (0-2)");
        // True means that the form is known, not that it succeeded. A bad value has already been
        // answered by setCmee(), and returning false would make execute() send a second ERROR.
        return set || read || test;
    }
    if (name == "CSCS") {
        if (set) setCscs(args);
        if (read) information("+CSCS: \"" + cscs_ + '"');
        if (test) information("+CSCS: (\"GSM\",\"HEX\",\"IRA\",\"UCS2\",\"8859-1\")");
        return set || read || test;
    }
    if (name == "CSMP") {
        if (set) setCsmp(args);
        if (read) information("+CSMP: " + csmp_.join(','));
        if (test) ok();
        return set || read || test;
    }
    if (name == "CNMI") {
        if (set) setCnmi(args);
        if (read) {
            QList<QByteArray> values;
            for (const int v : cnmi_) values.append(QByteArray::number(v));
            information("+CNMI: " + values.join(','));
        }
        if (test) information("+CNMI: (0-3),(0-3),(0,2),(0-2),(0,1)");
        return set || read || test;
    }
    if (name == "CMGF") {
        if (set) setCmgf(args);
        if (read) {
            switch (modeQuery_) {
                case ModeQuery::Answer:
                    information("+CMGF: " + QByteArray::number(cmgf_));
                    break;
                case ModeQuery::Ok:
                    ok();
                    break;
                case ModeQuery::Error:
                    error();
                    break;
            }
        }
        if (test) information("+CMGF: (0,1)");
        return set || read || test;
    }
    if (name == "CMGS") {
        if (set) submit(args);
        if (test) ok();
        return set || test;
    }
    if (name == "CMGL") {
        // The action form has no "=", so args is empty and the default filter applies.
        if (set || rest.isEmpty()) listMessages(args);
        if (test) {
            information("+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")");
        }
        return set || test || rest.isEmpty();
    }
    if (name == "CMGD") {
        if (set) deleteMessage(args);
        if (test) information("+CMGD: (1-" + QByteArray::number(storage_.slots()) + "),(0-4)");
        return set || test;
    }
    return false;
}

void AtInterpreter::setCmee(const QByteArray& rest) {
    if (!readInt(rest, 0, 2, &cmee_)) return error();
    ok();
}

void AtInterpreter::setCscs(const QByteArray& rest) {
    const QByteArray name = unquoted(rest).toUpper();
    for (const QByteArray& known : kCharacterSets) {
        // The name must be quoted but may be in any case: "ucs2" in quotes selects UCS2, a bare
        // UCS2 is an error.
        if (isQuoted(rest) && name == known) {
            cscs_ = known;
            return ok();
        }
    }
    error();
}

// AT+CSMP=<fo>[,<vp>[,<pid>[,<dcs>]]]: omitted values keep what they were.
void AtInterpreter::setCsmp(const QByteArray& rest) {
    const QList<QByteArray> values = parameters(rest);
    if (values.size() > 4) return error();
    // Works on a copy so that the command applies as a whole or not at all: with 17,,0,300 the
    // last value is out of range and csmp_ keeps all its old values.
    QList<QByteArray> updated = csmp_;
    for (qsizetype i = 0; i < values.size(); ++i) {
        int v = 0;
        // The validity period may also be an absolute time stamp in quotes.
        const bool valid = readInt(values[i], 0, 255, &v) || (i == 1 && isQuoted(values[i]));
        // An omitted value fails readInt() too, so it has to be skipped before valid is looked at.
        if (values[i].isEmpty()) continue;
        if (!valid) return error();
        updated[i] = values[i];
    }
    csmp_ = updated;
    ok();
}

// AT+CNMI=[<mode>[,<mt>[,<bm>[,<ds>[,<bfr>]]]]]
void AtInterpreter::setCnmi(const QByteArray& rest) {
    static constexpr int kHighest[5] = {3, 3, 3, 2, 1};
    const QList<QByteArray> values = parameters(rest);
    if (values.size() > 5) return error();
    // Same all-or-nothing rule as in setCsmp(). After a power cycle, AT+CNMI=,0 keeps mode 2 and
    // sets the second value to 0, which turns new-message indications off.
    int updated[5];
    std::copy(std::begin(cnmi_), std::end(cnmi_), std::begin(updated));
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].isEmpty()) continue;
        if (!readInt(values[i], 0, kHighest[i], &updated[i])) return error();
    }
    std::copy(std::begin(updated), std::end(updated), std::begin(cnmi_));
    ok();
}

void AtInterpreter::setCmgf(const QByteArray& rest) {
    if (!readInt(rest, 0, 1, &cmgf_)) return error();
    ok();
}

// AT+CMGS="<da>"[,<toda>] in text mode: the prompt, then the body up to Ctrl-Z.
void AtInterpreter::submit(const QByteArray& rest) {
    if (cmgf_ != 1) return cmsError(302);  // PDU mode takes a length, not a number
    const QList<QByteArray> values = parameters(rest);
    int toda = 0;
    // The address type is checked but not kept; only the number goes into the message.
    if (values.size() > 2 || (values.size() == 2 && !readInt(values[1], 0, 255, &toda))) {
        return error();
    }
    const QByteArray number = unquoted(values[0]);
    if (number.isEmpty()) return error();
    destination_ = QString::fromLatin1(number);
    // Body mode begins before the prompt is handed over, so a client that writes on without
    // waiting for it still has its bytes taken as the body.
    mode_ = Mode::Body;
    body_.clear();
    bodyOverflow_ = false;
    // Fixed for this submission here, so changing the fault while the body is being typed has no
    // effect on it.
    bodyUnanswered_ = dropPrompt_;
    if (!bodyUnanswered_) sink_.reply("\r\n> ");
}

void AtInterpreter::endOfBody() {
    // Such a body leaves no trace: nothing goes into sent_ and the reference is not used up. The
    // same holds for the two refusals below.
    if (bodyUnanswered_ || deaf_) return;
    // The modem refuses an overlong body itself, at once; any other refusal is the network's.
    if (bodyOverflow_) return cmsError(305);
    if (submitError_ > 0) return sink_.networkReply(cmsErrorText(submitError_));

    SentMessage message;
    message.reference = nextReference_;
    // The reference is one byte wide: 255 is followed by 0, so references repeat after 256
    // messages.
    nextReference_ = (nextReference_ + 1) & 0xFF;
    message.destination = destination_;
    message.body = body_;
    message.dataCoding = csmp_[3].toInt();
    // The data coding scheme alone decides how the body is read; the character set is merely noted
    // in the message. With dcs 8 the body is taken as hexadecimal UCS2.
    message.text =
        isUcs2Coding(message.dataCoding) ? SimText::fromUcs2Hex(body_) : SimText::fromGsm(body_);
    message.parameters = QString::fromLatin1(csmp_.join(','));
    message.characterSet = QString::fromLatin1(cscs_);
    message.sentAt = QDateTime::currentDateTime();
    sent_.append(message);
    // Announced before the answer is handed over, so a listener knows the message before the
    // client can learn its reference.
    sink_.submitted(message);
    sink_.networkReply("\r\n+CMGS: " + QByteArray::number(message.reference) + "\r\n\r\nOK\r\n");
}

// AT+CMGL[="<stat>"]; without a value the unread messages are listed.
void AtInterpreter::listMessages(const QByteArray& rest) {
    if (cmgf_ != 1) return cmsError(302);
    SimStorage::Filter filter = SimStorage::Filter::RecUnread;
    if (!rest.isEmpty() &&
        !(isQuoted(rest) && SimStorage::filterFromName(unquoted(rest).toUpper(), &filter))) {
        return error();
    }
    const QByteArray entries = storage_.list(filter);
    // An empty list is answered with a plain OK and no blank information line.
    sink_.reply(entries.isEmpty() ? QByteArray("\r\nOK\r\n") : "\r\n" + entries + "\r\nOK\r\n");
}

// AT+CMGD=<index>[,<delflag>]
void AtInterpreter::deleteMessage(const QByteArray& rest) {
    const QList<QByteArray> values = parameters(rest);
    int index = 0;
    int flag = 0;
    if (values.size() > 2 || !readInt(values[0], 0, 65535, &index) ||
        (values.size() == 2 && !readInt(values[1], 0, 4, &flag))) {
        return error();
    }
    // With a flag above 0 the index no longer matters, though it must still be a valid number: 1,4
    // removes by flag 4 and does not look at slot 1 on its own.
    if (flag > 0) {
        storage_.removeByFlag(flag);
        return ok();
    }
    if (!storage_.remove(index)) return cmsError(321);  // invalid memory index
    ok();
}

void AtInterpreter::ok() {
    sink_.reply("\r\nOK\r\n");
}

void AtInterpreter::error() {
    sink_.reply("\r\nERROR\r\n");
}

void AtInterpreter::cmsError(int code) {
    sink_.reply(cmsErrorText(code));
}

// The line and its OK go out as one reply, so no other output can come between them. Callers must
// not add ok().
void AtInterpreter::information(const QByteArray& line) {
    sink_.reply("\r\n" + line + "\r\n\r\nOK\r\n");
}
