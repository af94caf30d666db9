/*
 * Turns a TrayState into the tray's picture and words. icon calls picture once per size, and
 * picture asks dotColour for each modem; hint builds the tooltip lines from the same state.
 */
#include "app/TrayState.h"

#include <QPainter>

#include "i18n/Translator.h"

namespace tray_state {

QColor dotColour(TrayState::Modem m) {
    switch (m) {
        case TrayState::Modem::Answering:
            return QColor(0x2E, 0xA0, 0x43);
        case TrayState::Modem::Silent:
            return QColor(0xD0, 0x2B, 0x2B);
        case TrayState::Modem::NotAsked:
            return QColor(0xE0, 0xA0, 0x20);
        case TrayState::Modem::Off:
            break;
    }
    return {};
}

QPixmap picture(const QIcon& icon, const TrayState& s, int size) {
    QPixmap out(size, size);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Stopped engines grey the icon out: the dots still say how the modems are.
    icon.paint(&p, out.rect(), Qt::AlignCenter, s.running ? QIcon::Normal : QIcon::Disabled);
    // At size 16 a dot takes 6 pixels, so two modems start at x 4 and 10; at size 64 it takes 24
    // and they start at 16 and 40.
    const int d = std::max(4, size * 3 / 8);
    // Each modem keeps its place, the last at the right edge, so a dot is
    // known by where it sits.
    for (qsizetype i = 0; i < s.modems.size(); ++i) {
        const QColor c = dotColour(s.modems[i]);
        // A modem that is off is skipped but still counts in the position, leaving its place
        // empty.
        if (!c.isValid()) continue;
        const int x = size - d * int(s.modems.size() - i);
        p.setPen(QPen(Qt::white, std::max(1, size / 32)));
        p.setBrush(c);
        p.drawEllipse(QRect(x, size - d, d - 1, d - 1));
    }
    return out;
}

QIcon icon(const QIcon& base, const TrayState& s) {
    QIcon out;
    for (int size : {16, 22, 24, 32, 48, 64}) out.addPixmap(picture(base, s, size));
    return out;
}

QString hint(const TrayState& s, const Translator& t) {
    QStringList lines{
        t.GetTranslation(s.running ? QStringLiteral("ID0824") : QStringLiteral("ID0825"))};
    for (qsizetype i = 0; i < s.modems.size(); ++i) {
        // Indexed by the enum's value, so the order must follow Off, NotAsked, Answering, Silent;
        // the null entry gives a modem that is off no line.
        static const char* const said[] = {nullptr, "ID0828", "ID0826", "ID0827"};
        const char* id = said[int(s.modems[i])];
        if (!id) continue;
        lines << t.GetTranslation(i == 0 ? QStringLiteral("ID0822") : QStringLiteral("ID0823")) +
                     QLatin1String(": ") + t.GetTranslation(QLatin1String(id));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace tray_state
