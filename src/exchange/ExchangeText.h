#pragma once

#include <QString>
#include <optional>

// The clipboard form of messages, as spreadsheets and text editors paste it:
// one message per line, the fields phone, name and text separated by TAB, the
// text between double quotes. A quoted text may run over several lines (a
// message with line breaks) and stands a quote as two ("" is "), as
// spreadsheets write a cell. Lines are separated by CR LF, or a bare CR or LF.
namespace message_exchange {

// One message read from the text.
struct Record {
    enum Problem {
        None,
        NoPhone,           // no line so far gave a phone number
        NoText,            // the text is empty
        ControlCharacters  // binary data pasted by mistake
    };
    int line = 0;  // where the message starts, from 1
    QString phone, name, text;
    Problem problem = None;
};

// Reads messages one at a time, so that a long text is worked through in
// steps. A line that holds a TAB sets the phone (the text before it); a second
// TAB sets the name likewise; a field a line does not give keeps the previous
// line's value, so a column of texts under one phone and name goes to them.
// Blank lines are skipped. A line that begins with the column titles of phone
// and name (headerStart) is the header and is skipped, unless it is the only
// line left: then it is a message like any other.
class Reader {
public:
    Reader(QString text, QString headerStart);

    std::optional<Record> next();
    // Lines of the whole text; a line break at its very end opens no new line.
    int lines() const { return lines_; }

private:
    qsizetype lineEnd(qsizetype from) const;
    qsizetype afterBreak(qsizetype at) const;
    bool onlyBlanksFrom(qsizetype from) const;
    // The quoted text that opens at `quote`, and where the text after its
    // closing quote's line continues; nothing when it is not closed, and then
    // where the search gave up.
    std::optional<QString> quoted(qsizetype quote, qsizetype* resume, int* breaks,
                                  qsizetype* givenUpAt) const;

    QString text_;
    QString headerStart_;
    int lines_ = 0;
    qsizetype pos_ = 0;
    int line_ = 1;
    QString phone_, name_;
    // Where the search for the last unclosed quote gave up: a quote before it
    // cannot be closed either (it would find the same line), so it is not
    // looked for again; else a text of many such lines would be read over
    // and over.
    qsizetype unclosedUntil_ = 0;
};

// Whether the text can be messages at all: it is not empty and holds no NUL
// (a picture or a file copied by mistake).
bool isText(const QString& text);

// One message as an exported line, without its line end: phone, TAB, name,
// TAB, the text between double quotes. The text loses its TABs and LFs and its
// line breaks (CR) are written as LF; a quote in it is doubled. A TAB or a line
// break in the phone or name would shift the fields and is written as a blank.
QString exportLine(const QString& phone, const QString& name, const QString& text);

}  // namespace message_exchange
