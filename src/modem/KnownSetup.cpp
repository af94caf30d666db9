/*
 * Each command is reduced to one spelling, then filed under its setting with the whole line as the
 * value. holds() and took() build key and value through the same two helpers, so lines that differ
 * just in case or blanks still match.
 */
#include "modem/KnownSetup.h"

#include <cctype>

namespace {

// Blanks and case do not change what a command sets.
QByteArray normalized(const QByteArray& command) {
    QByteArray out;
    bool quoted = false;
    for (const char c : command) {
        if (c == '"') quoted = !quoted;
        if (c == '\r' || c == '\n' || (!quoted && c == ' ')) continue;
        out.append(quoted ? c : char(std::toupper(static_cast<unsigned char>(c))));
    }
    return out;
}

}  // namespace

QByteArray KnownSetup::settingOf(const QByteArray& command) {
    const QByteArray line = normalized(command);
    const qsizetype equals = line.indexOf('=');
    // "at+csmp=17,167,0,0" is filed under "AT+CSMP".
    if (equals >= 0) return line.left(equals);
    // A basic command ends in its value: "ATE0".
    qsizetype end = line.size();
    while (end > 0 && line[end - 1] >= '0' && line[end - 1] <= '9') --end;
    return line.left(end);
}

bool KnownSetup::holds(const QByteArray& command) const {
    const auto it = commands_.constFind(settingOf(command));
    return it != commands_.cend() && *it == normalized(command);
}

void KnownSetup::took(const QByteArray& command) {
    commands_.insert(settingOf(command), normalized(command));
}

void KnownSetup::expireIfIdle() {
    // A timer that was never started counts as expired.
    if (!lastHeard_.isValid() || lastHeard_.hasExpired(idleLimitMs)) forget();
}
