#pragma once

#include <QIcon>
#include <QList>
#include <QString>

class Translator;

// What the tray icon tells at a glance: whether sending and receiving run,
// and for each modem in use whether it answers. Drawn as a dot per modem
// over the program's icon, and said in words in the tooltip.
struct TrayState {
    enum class Modem { Off, NotAsked, Answering, Silent };
    bool running = false;
    QList<Modem> modems;  // modem 1 first

    bool operator==(const TrayState&) const = default;
};

namespace tray_state {

// The dot's colour for a modem; invalid for a modem not in use (no dot).
QColor dotColour(TrayState::Modem m);
// The picture at the given size: the icon, dimmed when nothing runs, with a
// dot per modem in use along its bottom edge.
QPixmap picture(const QIcon& icon, const TrayState& s, int size);
QIcon icon(const QIcon& base, const TrayState& s);
// In words, for the tooltip: a line on the engines and one per modem in use.
QString hint(const TrayState& s, const Translator& t);

}  // namespace tray_state
