#include "modem/AtResponse.h"

#include <algorithm>

#include "sms/SmsText.h"

namespace at_response {

namespace {

bool isLineEnd(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

// Whether word stands right after a line break; with untilLineEnd, also
// whether the line it starts has ended.
bool atLineStart(QStringView buffer, QLatin1String word, bool untilLineEnd) {
    for (qsizetype at = buffer.indexOf(word, 1); at > 0; at = buffer.indexOf(word, at + 1)) {
        if (!isLineEnd(buffer[at - 1])) continue;
        if (!untilLineEnd) return true;
        const QStringView rest = buffer.mid(at + word.size());
        if (std::any_of(rest.begin(), rest.end(), isLineEnd)) return true;
    }
    return false;
}

}  // namespace

bool hasFinalResult(QStringView buffer) {
    // The error number matters: a "+CMS ERROR" ends the wait once its line is whole.
    return atLineStart(buffer, QLatin1String("OK"), false) ||
           atLineStart(buffer, QLatin1String("ERROR"), false) ||
           atLineStart(buffer, QLatin1String("+CMS ERROR"), true);
}

bool hasNewMessageIndication(QStringView buffer) {
    return buffer.contains(QLatin1String("+CMTI:")) || buffer.contains(QLatin1String("+CDSI:"));
}

}  // namespace at_response

int DurataAsteptare(const QString& sx) {
    const qsizetype n = sx.size();
    // Thresholds in characters at which the wait grows by ten seconds.
    const int wide[] = {140, 210, 280, 350};
    const int plain[] = {320, 480, 640, 800};
    const int* steps = VerificaUnicode(sx) ? wide : plain;
    int ms = 20000;
    for (int i = 0; i < 4; ++i)
        if (n > steps[i]) ms = 30000 + i * 10000;
    return ms;
}
