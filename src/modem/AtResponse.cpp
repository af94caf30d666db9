#include "modem/AtResponse.h"

#include "sms/SmsText.h"

namespace at_response {

LineKind classify(QStringView line) {
    // Some modems pad their lines; the code itself must stand alone.
    const QStringView l = line.trimmed();
    if (l == u"OK") return LineKind::Ok;
    if (l == u"ERROR") return LineKind::Error;
    if (l.startsWith(u"+CMS ERROR:")) return LineKind::CmsError;
    if (l.startsWith(u"+CME ERROR:")) return LineKind::CmeError;
    if (l.startsWith(u"+CMTI:") || l.startsWith(u"+CDSI:")) return LineKind::Indication;
    return LineKind::Other;
}

}  // namespace at_response

std::optional<QString> AtReply::after(QLatin1String marker) const {
    for (const QString& line : lines + QStringList{result}) {
        const QStringView l = QStringView(line).trimmed();
        if (l.startsWith(marker)) return l.mid(marker.size()).trimmed().toString();
    }
    return std::nullopt;
}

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
