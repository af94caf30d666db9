/*
 * Builds the grid's looks from the settings and picks one for a cell. load has to come first,
 * since it fills the four groups and the grid and blink looks taken from them. After that
 * blinkTick flips one phase and rewrites the two blink looks, while cellLook only reads them, so a
 * tick shows once the queued cells are painted again.
 */
#include "widgets/GridLooks.h"

#include <QApplication>

#include "settings/CurrentSettings.h"
#include "store/MessageRow.h"

namespace {

// Windows system colour indexes that a colour value can name.
QPalette::ColorRole systemRole(int index) {
    switch (index) {
        case 5:  // window
            return QPalette::Base;
        case 8:  // window text
            return QPalette::Text;
        case 13:  // highlight
            return QPalette::Highlight;
        case 14:  // highlighted text
            return QPalette::HighlightedText;
        case 15:  // button face
            return QPalette::Button;
        case 18:  // button text
            return QPalette::ButtonText;
        case 23:  // info-tip text
            return QPalette::ToolTipText;
        case 24:  // info-tip background
            return QPalette::ToolTipBase;
        default:
            return QPalette::Base;
    }
}

// An empty face name or a size of 0 or less leaves the application font's own value in place.
CellLook readGroup(const CurrentSettings& s, int n, const QPalette& palette) {
    const QString N = QString::number(n);
    QFont font = QApplication::font();
    const QString face = s.string(QStringLiteral("Name Font") + N);
    if (!face.isEmpty()) font.setFamily(face);
    const int size = s.integer(QStringLiteral("Size Font") + N);
    if (size > 0) font.setPointSize(size);
    font.setBold(s.boolean(QStringLiteral("Bold Font") + N));
    font.setItalic(s.boolean(QStringLiteral("Italic Font") + N));
    return {font,
            GridLooks::fromWindowsColor(s.value(QStringLiteral("Color Font") + N).toLongLong(),
                                        palette),
            GridLooks::fromWindowsColor(
                s.value(QStringLiteral("Color Background") + N).toLongLong(), palette)};
}

}  // namespace

QColor GridLooks::fromWindowsColor(qint64 value, const QPalette& palette) {
    // Keeping the low 32 bits lets a negative number name a system colour: -2147483643 becomes
    // 0x80000005, whose high byte 0x80 selects the palette and whose low byte 5 gives Base. A
    // plain 15588041 (0xEDDAC9) gives red 201, green 218, blue 237.
    const auto v = quint32(value);
    const quint32 high = v >> 24;
    if (high == 0xFF || high == 0x80) return palette.color(systemRole(int(v & 0xFF)));
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

void GridLooks::load(const CurrentSettings& settings, const QPalette& palette) {
    for (int n = 1; n <= 4; ++n) groups_[n - 1] = readGroup(settings, n, palette);
    grid_ = {groups_[0].font, groups_[0].text, palette.color(QPalette::Base)};
    blinkA_ = groups_[3];
    blinkB_ = groups_[1];
    blinkPhase_ = false;
}

void GridLooks::blinkTick(bool displayColors) {
    blinkPhase_ = !blinkPhase_;
    if (displayColors) {
        // The first tick after load makes the phase true, so A takes group 1 and B group 4; the
        // next tick restores 4 and 2.
        blinkA_ = blinkPhase_ ? group(1) : group(4);
        blinkB_ = blinkPhase_ ? group(4) : group(2);
        return;
    }
    // Fonts and text colours keep their last values, which does not show: with colours off,
    // cellLook takes only the background.
    blinkA_.background = fromWindowsColor(blinkPhase_ ? kOddBackground : kEvenBackground);
    blinkB_.background = blinkPhase_ ? fromWindowsColor(kOddBackground) : group(2).background;
}

QColor GridLooks::alternating(int recordNumber) const {
    return fromWindowsColor(recordNumber % 2 != 0 ? kOddBackground : kEvenBackground);
}

CellLook GridLooks::cellLook(DisplayModes modes, int c7n, int c12, int recordNumber,
                             bool selected) const {
    // The order of the checks is their precedence: selection beats both modes, and the static look
    // beats colours, so queued rows do not blink in it.
    if (selected)
        return {grid_.font, fromWindowsColor(kSelectedText), fromWindowsColor(kSelectedBackground)};
    const bool queued = c7n == state::SmsQueued || c7n == state::MailQueued;
    const CellLook& blink = c12 <= 0 ? blinkA_ : blinkB_;
    if (modes.staticLook) return {grid_.font, grid_.text, alternating(recordNumber)};
    if (!modes.colors) {
        // Queued rows stand out by their blinking background alone.
        return {grid_.font, grid_.text, queued ? blink.background : alternating(recordNumber)};
    }
    switch (c7n) {
        case state::SmsSent:
        case state::SmsDelivered:
        case state::MailSent:
            return group(2);
        case state::SmsReceived:
        case state::MailReceived:
            return group(1);
        case state::SmsCancelled:
        case state::SmsFailed:
        case state::SmsNotDelivered:
        case state::MailFailed:
            return group(3);
        case state::SmsEditing:
        case state::MailEditing:
            return group(4);
        case state::SmsQueued:
        case state::MailQueued:
            return blink;
        default:
            // Other states get the plain base background, not a row colour.
            return grid_;
    }
}
