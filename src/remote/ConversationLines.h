#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "modem/AtTranscript.h"

// A modem's conversation as the remote clients read it. A client asks with
// "^C_CONVERSATIE_[1]modem[2]" or, to follow it, with the count the last
// answer ended with: "^C_CONVERSATIE_[1]modem[2]count[3]". The answer is one
// "^C_CONVERSATIE_" line per line of the modem's ring, oldest first:
// [1] modem, [2] the line's number (counted since the program started),
// [3] time "hh:mm:ss.zzz", [4] "->" sent, "<-" received or "--" a note,
// [5] the text; then "^C_SFARSITCONVERSATIE_[1]modem[2]count[3]", where
// count is the number to ask with next time to get only newer lines.
namespace remote_conversation {

struct Request {
    int modem = 0;
    quint64 from = 0;
};

// The question a line asks; nothing when the line is malformed.
std::optional<Request> parse(const QString& line);
QString requestLine(const Request& r);

QString arrow(AtTranscript::Direction d);

// The whole answer with its line ends, never longer than `budget` bytes when
// the closing line alone fits: when the lines do not all fit, the oldest are
// left out, which the client sees by their numbers.
QByteArray answer(const AtTranscript& ring, const Request& r, qsizetype budget);

}  // namespace remote_conversation
