#include "modem/AtResponse.h"

#include "modem/SmsText.h"

namespace at_response {

bool hasFinalResult(QStringView buffer) {
    for (const char* word : {"OK", "+CMS ERROR", "ERROR"}) {
        const QString w = QLatin1String(word);
        if (buffer.contains(QLatin1Char('\r') + w) || buffer.contains(QLatin1Char('\n') + w))
            return true;
    }
    return false;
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
