#include "settings/SettingCheck.h"

#include <optional>

#include "modem/PortSettings.h"

namespace settings {
namespace {

QString quoted(const Key& key) {
    return QLatin1Char('"') + key.name + QLatin1Char('"');
}

// Plain decimal digits only: no sign, blank or service name.
std::optional<int> digits(const QString& text, int maxDigits) {
    if (text.isEmpty() || text.size() > maxDigits) return std::nullopt;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    return text.toInt();
}

QString rangeRefusal(const Key& key, int v) {
    if (!key.hasRange()) return {};
    const bool offStep = key.step > 1 && v % key.step != 0;
    if (v >= key.minimum && v <= key.maximum && !offStep) return {};
    QString why = QStringLiteral("%1 takes a whole number from %2 to %3")
                      .arg(quoted(key))
                      .arg(key.minimum)
                      .arg(key.maximum);
    if (key.step > 1) why += QStringLiteral(" in steps of %1").arg(key.step);
    return why;
}

QString languageRefusal(const Key& key, int v, const QStringList& languages) {
    if (v >= 0 && v < languages.size()) return {};
    if (languages.isEmpty())
        return QStringLiteral("%1: the interface texts name no language").arg(quoted(key));
    QStringList choices;
    for (qsizetype n = 0; n < languages.size(); ++n)
        choices << QStringLiteral("%1 %2").arg(n).arg(languages[n]);
    return QStringLiteral("%1 takes the number of a language: %2")
        .arg(quoted(key), choices.join(QStringLiteral(", ")));
}

}  // namespace

QString refusal(const Key& key, const QVariant& value, const CheckContext& context) {
    switch (key.rule) {
        case Rule::None:
            return key.kind == Kind::Integer ? rangeRefusal(key, value.toInt()) : QString();
        case Rule::Language:
            return languageRefusal(key, value.toInt(), context.languages);
        case Rule::Port: {
            const std::optional<int> port = digits(value.toString(), 5);
            if (port && *port >= 1 && *port <= 65535) return {};
            return QStringLiteral("%1 takes a port number from 1 to 65535").arg(quoted(key));
        }
        case Rule::PartLength: {
            const std::optional<int> length = digits(value.toString(), 4);
            if (length && *length >= 1 && *length <= 1000) return {};
            return QStringLiteral("%1 takes a number of characters from 1 to 1000")
                .arg(quoted(key));
        }
        case Rule::LineSettings:
            if (PortParams::read(value.toString())) return {};
            return QStringLiteral(
                       "%1 takes 17 digits: port number (4), speed 00-15 (07 is 9600), "
                       "data bits 0-4 (4 is 8 bits), parity 0-4, stop bits 0-2, DTR 0-2, "
                       "RTS 0-3, then six handshake flags of 0 or 1; for example %2")
                .arg(quoted(key), QLatin1String(PortParams::kDefault));
    }
    return {};
}

}  // namespace settings
