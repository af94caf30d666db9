/*
 * Converts between the 17-digit settings string and the fields of PortParams, each field having a
 * fixed position. fromString() accepts any text and replaces what it cannot read, field by field;
 * read() first rejects whatever would need that, then uses fromString() for the values. toString()
 * writes the same positions back.
 */
#include "settings/PortParams.h"

#include <algorithm>
#include <array>

namespace {

// The position in this table is the baud index that gets stored, so reordering or inserting a rate
// would change the meaning of saved strings.
constexpr std::array<int, 16> kBaudRates{0,     110,   300,   600,   1200,  2400,   4800,   9600,
                                         14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};

int number(const QString& s, qsizetype from, qsizetype width, int fallback) {
    bool ok = false;
    const int v = s.mid(from, width).toInt(&ok);
    // Only plain digits count; a sign or blank would not have been written by us.
    const QString part = s.mid(from, width);
    // A string that ends early gives a short part: "001" for a width of 4 converts to 1 but still
    // takes the fallback.
    if (!ok || part.size() != width) return fallback;
    for (QChar c : part)
        if (!c.isDigit()) return fallback;
    return v;
}

bool flag(const QString& s, qsizetype at) {
    return s.mid(at, 1) == QLatin1String("1");
}

}  // namespace

PortParams PortParams::fromString(const QString& s) {
    PortParams p;
    p.port = number(s, 0, 4, 1);
    p.baudIndex = number(s, 4, 2, 7);
    p.dataBitsIndex = number(s, 6, 1, 4);
    p.parity = number(s, 7, 1, 0);
    p.stopBits = number(s, 8, 1, 0);
    p.dtr = number(s, 9, 1, 0);
    p.rts = number(s, 10, 1, 0);
    p.dsrSensitivity = flag(s, 11);
    p.ctsOutFlow = flag(s, 12);
    p.dsrOutFlow = flag(s, 13);
    p.txContinueOnXoff = flag(s, 14);
    p.xonXoffIn = flag(s, 15);
    p.xonXoffOut = flag(s, 16);
    return p;
}

std::optional<PortParams> PortParams::read(const QString& s) {
    if (s.size() != 17) return std::nullopt;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    // fromString() would quietly read a flag of "2" as off, so it has to be refused here.
    for (qsizetype at = 11; at < 17; ++at)
        if (s[at] > QLatin1Char('1')) return std::nullopt;
    const PortParams p = fromString(s);
    // Upper bounds are enough, since a string of digits cannot give a negative value.
    if (p.baudIndex >= int(kBaudRates.size()) || p.dataBitsIndex > 4 || p.parity > 4 ||
        p.stopBits > 2 || p.dtr > 2 || p.rts > 3)
        return std::nullopt;
    return p;
}

QString PortParams::toString() const {
    // A number wider than its field would shift every later position, so the whole default string
    // is returned instead. The one-digit fields are clamped to 0-9.
    if (port < 0 || port > 9999 || baudIndex < 0 || baudIndex > 99)
        return QString::fromLatin1(kDefault);
    const auto digit = [](int v) { return QString::number(std::clamp(v, 0, 9)); };
    const auto bit = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    return QStringLiteral("%1%2")
               .arg(port, 4, 10, QLatin1Char('0'))
               .arg(baudIndex, 2, 10, QLatin1Char('0')) +
           digit(dataBitsIndex) + digit(parity) + digit(stopBits) + digit(dtr) + digit(rts) +
           bit(dsrSensitivity) + bit(ctsOutFlow) + bit(dsrOutFlow) + bit(txContinueOnXoff) +
           bit(xonXoffIn) + bit(xonXoffOut);
}

int PortParams::baudRate() const {
    // An index outside the table gives 0 too, the same answer as index 0.
    return baudIndex >= 0 && baudIndex < int(kBaudRates.size()) ? kBaudRates[size_t(baudIndex)] : 0;
}

QString devicePath(const QString& deviceSetting, int port) {
    // With port 3, "/dev/ttyS%d" becomes "/dev/ttyS3"; a setting without "%d" comes back
    // unchanged.
    QString path = deviceSetting;
    return path.replace(QLatin1String("%d"), QString::number(port));
}
