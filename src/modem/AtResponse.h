#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Pure readings of what a modem says. A modem answers line by line; a result
// code is a whole line that is exactly that code, so "TOKEN" or a text that
// happens to hold "OK" is never taken for success.
namespace at_response {

enum class LineKind {
    Ok,
    Error,
    CmsError,    // "+CMS ERROR: <n>"
    CmeError,    // "+CME ERROR: <n>"
    Indication,  // unsolicited "+CMTI:" / "+CDSI:": never part of an answer
    Other,       // information, echo, or anything else
};

// What a whole line (without its CR/LF) is.
LineKind classify(QStringView line);
inline bool isFinal(LineKind k) {
    return k == LineKind::Ok || k == LineKind::Error || k == LineKind::CmsError ||
           k == LineKind::CmeError;
}
// The "> " prompt of a text submission: a line the modem began and did not end.
inline bool isPrompt(QStringView unfinishedLine) {
    return unfinishedLine.trimmed().startsWith(QLatin1Char('>'));
}

}  // namespace at_response

// The answer to one command.
struct AtReply {
    enum class End {
        Ok,
        Error,
        CmsError,
        CmeError,
        Prompt,    // the submission prompt came
        TimedOut,  // no result in time
        LineLost,  // the port closed or could not be written
        Closing,   // the program is closing
    };
    End end = End::TimedOut;
    QStringList lines;  // the lines before the result, echo included
    QString result;     // the result line itself

    bool ok() const { return end == End::Ok; }
    // The modem itself ended the wait (with a result or the prompt).
    bool answered() const {
        return end != End::TimedOut && end != End::LineLost && end != End::Closing;
    }
    // The text after marker on the first line that starts with it, trimmed
    // ("+CMGS:" gives the message reference, "+CMS ERROR:" its number).
    std::optional<QString> after(QLatin1String marker) const;
};

// Milliseconds to wait for the network's answer to a submitted body: longer
// texts take longer to go out.
int DurataAsteptare(const QString& sx);
