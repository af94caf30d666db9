#pragma once

#include <QString>
#include <QStringList>

// What becomes of a message's text on its way into the queue, whichever road
// it came by: the sender's signature is added, and a text too long for one
// SMS is cut into numbered parts, each queued as a message of its own.
namespace message_body {

// Two CRs, the sender's name and "." when the option is on and the name is known.
QString Semnatura_user(const QString& name, bool sendUserName);

struct Parts {
    QStringList texts;
    bool cutShort = false;  // ten parts were made: the rest was dropped
    int leftOver = 0;       // characters dropped after the tenth part
};
// Splits a body longer than the part size into numbered parts ("Part 1" + CR +
// text ...), at most maxParts of them (0: as many as the text needs).
constexpr int kMaxParts = 10;
Parts splitBody(const QString& body, int partSize, const QString& partWord,
                int maxParts = kMaxParts);

}  // namespace message_body
