#include "exchange/ExchangeText.h"

#include "intake/SubmissionText.h"

namespace message_exchange {

namespace {

bool isBreak(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Characters no typed or pasted text holds: controls other than TAB and the
// line breaks, and the mark a decoder leaves for bytes that were no text.
bool hasControlCharacters(QStringView s) {
    for (QChar c : s) {
        if (c == QLatin1Char('\t') || isBreak(c)) continue;
        if (c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter) return true;
    }
    return false;
}

// The quotes of a text that is not read as a quoted field: a leading quote
// goes, and a closing one when it is the only other quote.
QString dropQuotes(QString t) {
    if (t.startsWith(QLatin1Char('"'))) t.remove(0, 1);
    if (t.endsWith(QLatin1Char('"')) && t.indexOf(QLatin1Char('"')) == t.size() - 1) t.chop(1);
    return t;
}

}  // namespace

Reader::Reader(QString text, QString headerStart)
    : text_(std::move(text)), headerStart_(std::move(headerStart)) {
    // Counted with the string's own fast search: a large paste is counted
    // before the first step and must not hold the window up.
    const QString& t = text_;
    lines_ = int(t.count(QLatin1Char('\n')) + t.count(QLatin1Char('\r')) -
                 t.count(QLatin1String("\r\n")));
    if (!t.isEmpty() && !isBreak(t.back())) ++lines_;
}

qsizetype Reader::lineEnd(qsizetype from) const {
    while (from < text_.size() && !isBreak(text_[from])) ++from;
    return from;
}

// The start of the next line after the break at `at` (CR LF counts as one).
qsizetype Reader::afterBreak(qsizetype at) const {
    if (at >= text_.size()) return text_.size();
    if (text_[at] == QLatin1Char('\r') && at + 1 < text_.size() &&
        text_[at + 1] == QLatin1Char('\n'))
        return at + 2;
    return at + 1;
}

bool Reader::onlyBlanksFrom(qsizetype from) const {
    for (; from < text_.size(); ++from)
        if (!text_[from].isSpace()) return false;
    return true;
}

// A quoted text ends at a quote followed by nothing but blanks up to the end of
// its line; a quote elsewhere in it is taken as it is, so a stray quote inside
// a text does not swallow the lines after it. Nor does a text that only begins
// with a quote: a later line that holds a TAB starts a message of its own
// (an exported text holds no TAB), so the quote is not closed.
std::optional<QString> Reader::quoted(qsizetype quote, qsizetype* resume, int* breaks,
                                      qsizetype* givenUpAt) const {
    QString out;
    int n = 0;
    const qsizetype size = text_.size();
    qsizetype i = quote + 1;
    qsizetype lineStart = 0;
    while (i < size) {
        const QChar c = text_[i];
        if (c == QLatin1Char('"')) {
            if (i + 1 < size && text_[i + 1] == QLatin1Char('"')) {
                out += c;
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < size && (text_[j] == QLatin1Char(' ') || text_[j] == QLatin1Char('\t'))) ++j;
            if (j >= size || isBreak(text_[j])) {
                *resume = afterBreak(j);
                *breaks = n;
                return out;
            }
            out += c;
            ++i;
        } else if (isBreak(c)) {
            out += QLatin1Char('\r');
            ++n;
            i = afterBreak(i);
            lineStart = i;
        } else if (c == QLatin1Char('\t') && n > 0) {
            *givenUpAt = lineStart;
            return std::nullopt;
        } else {
            out += c;
            ++i;
        }
    }
    *givenUpAt = size;
    return std::nullopt;
}

std::optional<Record> Reader::next() {
    while (pos_ < text_.size()) {
        const int startLine = line_;
        const qsizetype start = pos_;
        const qsizetype end = lineEnd(start);
        const QStringView line = QStringView(text_).mid(start, end - start);
        pos_ = afterBreak(end);
        ++line_;
        if (line.trimmed().isEmpty()) continue;
        if (!headerStart_.isEmpty() && line.startsWith(headerStart_) && !onlyBlanksFrom(pos_))
            continue;

        Record r;
        r.line = startLine;
        QString phone = phone_, name = name_;
        QStringView rest = line;
        qsizetype tab = rest.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            phone = rest.left(tab).trimmed().toString();
            rest = rest.mid(tab + 1);
            tab = rest.indexOf(QLatin1Char('\t'));
            if (tab >= 0) {
                name = rest.left(tab).trimmed().toString();
                rest = rest.mid(tab + 1);
            }
        }
        qsizetype lead = 0;
        while (lead < rest.size() && rest[lead].isSpace()) ++lead;

        QString body;
        bool read = false;
        const qsizetype quote = (rest.data() - text_.constData()) + lead;
        if (lead < rest.size() && rest[lead] == QLatin1Char('"') && quote >= unclosedUntil_) {
            qsizetype resume = 0;
            int breaks = 0;
            if (std::optional<QString> q = quoted(quote, &resume, &breaks, &unclosedUntil_)) {
                body = *q;
                pos_ = resume;
                line_ = startLine + breaks + 1;
                read = true;
            }
        }
        if (!read) body = dropQuotes(rest.trimmed().toString());
        // Junk sets nothing, not even the phone and name the next lines keep.
        if (hasControlCharacters(line) || hasControlCharacters(body)) {
            r.problem = Record::ControlCharacters;
            return r;
        }
        phone_ = phone;
        name_ = name;
        body.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        body.replace(QLatin1Char('|'), QLatin1Char('\r'));
        r.text = submission::cleanBody(body);
        r.phone = phone_;
        r.name = name_;
        if (r.phone.isEmpty())
            r.problem = Record::NoPhone;
        else if (r.text.isEmpty())
            r.problem = Record::NoText;
        return r;
    }
    return std::nullopt;
}

bool isText(const QString& text) {
    return !text.trimmed().isEmpty() && !text.contains(QChar(0));
}

QString exportLine(const QString& phone, const QString& name, const QString& text) {
    const auto flat = [](QString s) {
        for (QChar& c : s)
            if (c == QLatin1Char('\t') || isBreak(c)) c = QLatin1Char(' ');
        return s;
    };
    QString t = text;
    t.remove(QLatin1Char('\t'));
    t.remove(QLatin1Char('\n'));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    t.replace(QLatin1String("\""), QLatin1String("\"\""));
    return flat(phone) + QLatin1Char('\t') + flat(name) + QLatin1String("\t\"") + t +
           QLatin1Char('"');
}

}  // namespace message_exchange
