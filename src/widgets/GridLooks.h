#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

class CurrentSettings;

// How one cell is painted: its font, text colour and background.
struct CellLook {
    QFont font;
    QColor text;
    QColor background;
    bool operator==(const CellLook&) const = default;
};

// The two options that choose how the grid colours its rows.
struct DisplayModes {
    bool staticLook = false;  // "Display static"
    bool colors = false;      // "Display colors"
};

// The grid's looks: four groups (received; sent and delivered; failed and
// cancelled; being edited) read from the settings, the fixed colours, and
// the two blink looks that queued rows alternate between.
class GridLooks {
public:
    // Fixed colours, as Windows colour values.
    static constexpr int kSelectedBackground = 11135998;
    static constexpr int kSelectedText = 8388608;  // navy
    static constexpr int kOddBackground = 15588041;
    static constexpr int kEvenBackground = 16116706;

    // A Windows colour value: red in the low byte, blue in the high byte; a
    // system colour (high byte 0xFF or 0x80) is taken from the palette.
    static QColor fromWindowsColor(qint64 value, const QPalette& palette = QPalette());

    // Groups 1 to 4 from "Name Font1".."Color Background4" (every look is
    // empty until then); the grid's own look is group 1's font and colour on
    // the palette's base colour. Blink A starts as group 4, blink B as group 2.
    void load(const CurrentSettings& settings, const QPalette& palette = QPalette());

    const CellLook& group(int number) const { return groups_[number - 1]; }
    const CellLook& gridLook() const { return grid_; }
    const CellLook& blinkA() const { return blinkA_; }
    const CellLook& blinkB() const { return blinkB_; }

    // One blink step (every 500 ms). With colours on, A alternates between
    // groups 1 and 4 and B between groups 2 and 4; otherwise only their
    // backgrounds alternate, A between the two row colours and B between
    // group 2's background and the odd-row colour.
    void blinkTick(bool displayColors);

    // The look of a cell. recordNumber counts from 1 (odd and even rows);
    // modem is C12, which picks blink A (0 or less) or blink B for queued rows.
    CellLook cellLook(DisplayModes modes, int state, int modem, int recordNumber,
                      bool selected) const;

private:
    QColor alternating(int recordNumber) const;

    CellLook groups_[4];
    CellLook grid_;
    CellLook blinkA_;
    CellLook blinkB_;
    bool blinkPhase_ = false;  // false: the starting looks
};
