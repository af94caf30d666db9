/*
 * Decides whether a value may be stored under a key, and in which form. refusal() picks a check by
 * the key's rule and returns a sentence for the user that names the key, or an empty string when
 * the value is accepted. storedForm() then gives the text to keep, which differs from the input
 * for country codes alone. Both rely on countryPrefixForm(), so what is accepted and what is
 * rewritten cannot drift apart. Nothing is written to the store here.
 */
#include "settings/SettingCheck.h"

#include <optional>

#include "core/HostAddress.h"
#include "settings/PortParams.h"

namespace settings {
namespace {

QString quoted(const Key& key) {
    return QLatin1Char('"') + key.name + QLatin1Char('"');
}

// Plain decimal digits only: no sign, blank or service name.
std::optional<int> digits(const QString& text, int maxDigits) {
    // The length limit also keeps toInt() from overflowing, as the callers pass at most 5. Leading
    // zeros count towards it: with a limit of 5, "00080" reads as 80 but "000080" is refused.
    if (text.isEmpty() || text.size() > maxDigits) return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return text.toInt();
}

// Multiples of a step count from zero, so the values a stepped key takes run
// from the first multiple at or above its minimum to the last at or below its
// maximum; the refusal names those two, as "1 to 300 in steps of 5" would
// wrongly promise 1.
QString rangeRefusal(const Key& key, int v) {
    if (!key.hasRange()) return {};
    // Taking steps of 0 and 1 here also keeps a zero step away from the divisions below.
    if (key.step <= 1) {
        if (v >= key.minimum && v <= key.maximum) return {};
        return QStringLiteral("%1 takes a whole number from %2 to %3, not %4")
            .arg(quoted(key))
            .arg(key.minimum)
            .arg(key.maximum)
            .arg(v);
    }
    // Integer division in C++ rounds towards zero, so a negative value with a remainder needs one
    // less: -7 by 5 gives -2, not -1. The divisor must be positive.
    const auto floorDiv = [](int a, int b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); };
    // Negating before and after turns rounding down into rounding up. For a range of 1 to 300 in
    // steps of 5, floorDiv(-1, 5) is -1, so the lowest value is 5; the highest is 60 * 5 = 300.
    const int lowest = -floorDiv(-key.minimum, key.step) * key.step;
    const int highest = floorDiv(key.maximum, key.step) * key.step;
    if (v >= lowest && v <= highest && v % key.step == 0) return {};
    return QStringLiteral("%1 takes a multiple of %2 from %3 to %4, not %5")
        .arg(quoted(key))
        .arg(key.step)
        .arg(lowest)
        .arg(highest)
        .arg(v);
}

QString languageRefusal(const Key& key, int v, const QStringList& languages) {
    // The value is an index into the list, so two languages allow 0 and 1, and an empty list
    // refuses every number.
    if (v >= 0 && v < languages.size()) return {};
    if (languages.isEmpty())
        return QStringLiteral("%1: the interface texts name no language").arg(quoted(key));
    QStringList choices;
    for (qsizetype n = 0; n < languages.size(); ++n)
        choices << QStringLiteral("%1 %2").arg(n).arg(languages[n]);
    return QStringLiteral("%1 takes the number of a language: %2")
        .arg(quoted(key), choices.join(QStringLiteral(", ")));
}

QString listenAddressRefusal(const Key& key, const QString& value) {
    const QString host = value.trimmed();
    if (host.isEmpty()) return {};
    // Zero means the address can be used. The two codes tested below have their own message, and
    // any other code is reported as a name without an IPv4 address.
    const int problem = host_address::listenProblem(host);
    if (problem == 0) return {};
    if (problem == 10047)
        return QStringLiteral(
                   "%1 takes an IPv4 address or host name of this machine, or nothing for every "
                   "interface: the server listens on IPv4 only (127.0.0.1 instead of ::1)")
            .arg(quoted(key));
    if (problem == 10049)
        return QStringLiteral(
                   "%1: %2 is not an address of this machine; give one of its own addresses "
                   "(127.0.0.1 for this machine only), or nothing for every interface")
            .arg(quoted(key), host);
    return QStringLiteral("%1: the host name %2 has no IPv4 address").arg(quoted(key), host);
}

// The serial library opens a bare name under /dev and a path from "/" as it
// is; a relative path would be looked for under /dev ("tmp/modem") or in
// whatever folder the program was started from ("./modem"), which nobody means.
QString deviceRefusal(const Key& key, const QString& device) {
    if (device.isEmpty())
        return QStringLiteral(
                   "%1 is empty: give the device's whole path (/dev/ttyUSB0) or its "
                   "name in /dev (ttyUSB0)")
            .arg(quoted(key));
    // "." and ".." contain no slash but name folders, so they are excluded by hand.
    const bool bareName = !device.contains(QLatin1Char('/')) && device != QLatin1String(".") &&
                          device != QLatin1String("..");
    if (device.startsWith(QLatin1Char('/')) || bareName) return {};
    return QStringLiteral(
               "%1: %2 is a relative path; give a whole path starting with / "
               "(/dev/ttyUSB0, /dev/serial/by-id/...) or a device name in /dev "
               "(ttyUSB0)")
        .arg(quoted(key), device);
}

}  // namespace

QString refusal(const Key& key, const QVariant& value, const CheckContext& context) {
    switch (key.rule) {
        case Rule::None:
            // Only whole numbers have a range to check; under this rule other kinds are accepted
            // as they are.
            return key.kind == Kind::Integer ? rangeRefusal(key, value.toInt()) : QString();
        case Rule::Language:
            return languageRefusal(key, value.toInt(), context.languages);
        case Rule::Port: {
            const std::optional<int> port = digits(value.toString(), 5);
            // Five digits still allow 0 and values up to 99999, so the range has to be tested as
            // well.
            if (port && *port >= 1 && *port <= 65535) return {};
            return QStringLiteral("%1 takes a port number from 1 to 65535").arg(quoted(key));
        }
        case Rule::PartLength: {
            const std::optional<int> length = digits(value.toString(), 4);
            if (length && *length >= 1 && *length <= 1000) return {};
            return QStringLiteral("%1 takes a number of characters from 1 to 1000")
                .arg(quoted(key));
        }
        case Rule::ListenAddress:
            return listenAddressRefusal(key, value.toString());
        case Rule::Device:
            return deviceRefusal(key, value.toString());
        case Rule::CountryCode:
            // This tests whether there is a result, not whether it has text: a blank entry gives
            // an empty prefix, which is accepted and means no country code.
            if (countryPrefixForm(value.toString())) return {};
            return QStringLiteral(
                       "%1 takes a country calling code of 1 to 3 digits, written 40, +40 or "
                       "0040 (kept as 0040), or nothing for none, not %2")
                .arg(quoted(key), value.toString());
        case Rule::LineSettings:
            // The strict reader is needed here, because fromString() replaces bad positions and
            // would let any text through.
            if (PortParams::read(value.toString())) return {};
            return QStringLiteral(
                       "%1 takes 17 digits: port number (4), speed 00-15 (07 is 9600), "
                       "data bits 0-4 (4 is 8 bits), parity 0-4, stop bits 0-2, DTR 0-2, "
                       "RTS 0-3, then six handshake flags of 0 or 1; for example %2")
                .arg(quoted(key), QLatin1String(PortParams::kDefault));
    }
    return {};
}

QVariant storedForm(const Key& key, const QVariant& value) {
    // A text that is no calling code comes back unchanged and without an error, so refusal() has
    // to be asked first.
    if (key.rule == Rule::CountryCode)
        return countryPrefixForm(value.toString()).value_or(value.toString());
    return value;
}

std::optional<QString> countryPrefixForm(const QString& typed) {
    const QString text = typed.trimmed();
    if (text.isEmpty()) return QString();
    QString code = text;
    // Only one prefix is removed. "+40" and "0040" both leave "40" and give "0040", so a stored
    // form passes through unchanged. "+0040" leaves "0040", which is too long, and "040" keeps its
    // leading zero; both are refused, as is "+" alone, which leaves nothing.
    if (code.startsWith(QLatin1Char('+')))
        code.remove(0, 1);
    else if (code.startsWith(QLatin1String("00")))
        code.remove(0, 2);
    // Calling codes are one to three digits and never start with 0.
    if (!digits(code, 3) || code.startsWith(QLatin1Char('0'))) return std::nullopt;
    return QStringLiteral("00") + code;
}

}  // namespace settings
