#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// The lines two copies of the program exchange over the instance socket, one
// step per line: "VELMORA <step>" or "VELMORA <step> <number>". Anything else
// on the socket is not from a copy of this program and ends the exchange.
namespace presence {

enum Step : int {
    Query = 10,       // a new copy asks whether anybody is there
    Answer = 11,      // the running copy is there
    Confirm = 12,     // the new copy asks again, to be sure it is a live copy
    Confirmed = 13,   // the running copy answers with its process id
    ComeForward = 14  // the new copy asks the running one to show its window
};

// Longer than any line of the exchange; a peer sending more without a line
// end is not one of ours.
constexpr int kMaxLine = 64;

struct Line {
    Step step = Query;
    qint64 number = 0;
};

QByteArray line(Step step, qint64 number = 0);
// The step of one line without its line end, or nothing when it is not a line
// of the exchange.
std::optional<Line> parse(QByteArrayView text);

}  // namespace presence
