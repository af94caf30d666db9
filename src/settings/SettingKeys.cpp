#include "settings/SettingKeys.h"

#include <QHash>

namespace settings {
namespace {

using K = Kind;

Key b(const char* name, bool v) {
    return {QLatin1String(name), K::Boolean, v};
}
Key i(const char* name, int v) {
    return {QLatin1String(name), K::Integer, v};
}
Key i(const char* name, int v, int minimum, int maximum, int step = 0) {
    return {QLatin1String(name), K::Integer, v, minimum, maximum, step};
}
Key s(const char* name, const char* v = "") {
    return {QLatin1String(name), K::String, QString::fromUtf8(v)};
}
Key ruled(Key key, Rule rule) {
    key.rule = rule;
    return key;
}
// The initial "0" of the server ports means "none chosen yet": it is never
// stored by the settings command, which takes a real port only.
Key port(const char* name, const char* v) {
    return ruled(s(name, v), Rule::Port);
}
// A 24-bit colour number of the grid looks.
Key colour(const QString& name, int v) {
    return {name, K::Integer, v, 0, 0xFFFFFF};
}

QList<Key> build() {
    QList<Key> keys{
        // Options dialog: look of the grid, archive, coding, start and closing.
        b("Display colors", false),
        b("Display static", false),
        i("Buffer", 100, 0, 999, 5),
        i("Message CDS", 0, 0, 4),  // ASCII, GSM, HEX, UCS2, FLASH
        b("Open in TrayIcons", false),
        b("Close with password", false),
        b("Delivery confirmation", true),
        b("Authentification", true),
        b("Send user name", true),
        b("Import Export", true),
        b("Close GSM line", false),
        b("Automatic", false),
        i("Delay", 120, 1, 300, 5),
        // Modems and polling.
        b("Modem GSM1", false),
        b("Modem GSM2", false),
        // The modems' conversation shows message texts unless a site must not show them.
        b("Hide texts in modem conversation", false),
        // Some networks or modems refuse submissions that come too close together.
        i("Minimum gap between messages (ms)", 0, 0, 60000),
        b("Read SMS", false),
        i("Check SMS", 60, 10, 999, 5),
        i("Check Mail", 30, 10, 999, 5),
        // Unconditional mode, phone numbers and part lengths.
        b("Send all messages", false),
        s("Send to number"),
        i("Send message after", 15, 1, 999),
        ruled(s("Country code"), Rule::CountryCode),
        b("Length SMS", false),
        ruled(s("Length SMS1", "160"), Rule::PartLength),
        ruled(s("Length SMS2", "70"), Rule::PartLength),
        // The mail account.
        b("MessageMail", false),
        s("MessageMail1"),
        s("MessageMail2"),
        s("MessageMail3"),
        s("MessageMail4"),
        port("MessageMail5", "110"),
        port("MessageMail6", "25"),
        s("MessageMail7"),
        s("MessageMail8"),
        s("MessageMail9"),
        b("MessageMail10", false),
        b("MessageMail11", false),
        b("MessageMail12", false),
        b("MessageMail13", true),
        s("Mail CA file"),
        // Network, remote clients, serial line and files.
        b("MessageSocket", false),
        port("MessageSocket1", "0"),
        s("MessageSocket3"),
        // The submission server's address (empty: every interface), how many
        // senders it serves at once and how many of them one address may hold,
        // and the seconds a submission has from its first line to its end.
        ruled(s("Listen address"), Rule::ListenAddress),
        i("Max connections", 100, 1, 10000),
        i("Max connections per address", 10, 1, 10000),
        i("Submission deadline", 60, 10, 3600),
        b("MessageUsers", false),
        port("MessageSocket2", "0"),
        b("MessageSerial", false),
        b("MessageFile", false),
        s("MessageFile1"),
        s("MessageFile2"),
        s("MessageFile3"),
        b("MessageFile4", false),
        // Serial line parameters (port, speed, bits, parity, stop bits, flow control).
        ruled(s("Settings Serial", "00010740011000000"), Rule::LineSettings),
        ruled(s("Settings GSM1", "00010740011000000"), Rule::LineSettings),
        ruled(s("Settings GSM2", "00010740011000000"), Rule::LineSettings),
        // Device of each line: a whole path, or a pattern where "%d" is the port number.
        ruled(s("Device GSM1", "/dev/ttyUSB%d"), Rule::Device),
        ruled(s("Device GSM2", "/dev/ttyUSB%d"), Rule::Device),
        ruled(s("Device Serial", "/dev/ttyS%d"), Rule::Device),
        // Kept by the launcher, the language window and the restart window.
        i("Transparent", 2, 0, 10),
        ruled(i("Language", 0), Rule::Language),
        b("Right alignment", false),
        b("Force right to left", false),
        b("Restart active", false),
        i("Restart delay", 30, 10, 90, 5),
        b("Workstation lock", false),
        {QStringLiteral("Last restart"), K::DateTime, QVariant()},
    };
    // Grid looks, four styles: received, sent, error and cancelled, processing.
    struct Look {
        int font, background;
    };
    const Look looks[] = {
        {16711680, 16777215}, {8388608, 65280}, {65535, 255}, {16711680, 14811135}};
    for (int n = 1; n <= 4; ++n) {
        const QString N = QString::number(n);
        keys << Key{QStringLiteral("Name Font") + N, K::String, QStringLiteral("Tahoma")}
             << Key{QStringLiteral("Size Font") + N, K::Integer, 10}
             << colour(QStringLiteral("Color Font") + N, looks[n - 1].font)
             << Key{QStringLiteral("Bold Font") + N, K::Boolean, false}
             << Key{QStringLiteral("Italic Font") + N, K::Boolean, false}
             << colour(QStringLiteral("Color Background") + N, looks[n - 1].background);
    }
    const int widths[] = {11, 9, 25, 30, 30, 20, 15, 10, 15};
    for (int n = 1; n <= 9; ++n)
        keys << Key{QStringLiteral("Column%1").arg(n), K::Integer, widths[n - 1], 0, 50};
    // Restart hours: 0 is none; 1 to 24 stand for 00:00 to 23:00.
    for (int day = 1; day <= 7; ++day) {
        keys << Key{QStringLiteral("Restart Day%1").arg(day), K::Boolean, false};
        for (int list = 1; list <= 4; ++list)
            keys << Key{QStringLiteral("Restart Time%1Day%2").arg(list).arg(day), K::Integer, 0, 0,
                        24};
    }
    return keys;
}

}  // namespace

const QList<Key>& allKeys() {
    static const QList<Key> keys = build();
    return keys;
}

const Key* find(const QString& name) {
    static const QHash<QString, const Key*> byName = [] {
        QHash<QString, const Key*> map;
        for (const Key& k : allKeys()) map.insert(k.name.toUpper(), &k);
        return map;
    }();
    return byName.value(name.toUpper(), nullptr);
}

}  // namespace settings
