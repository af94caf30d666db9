#pragma once

#include <QString>

#include "i18n/Translator.h"

// The few texts of the launcher's window, in the language the main program
// was left in.
struct StartTexts {
    QString start;    // hint of the button that starts the program at once
    QString pause;    // hint of the pause button while counting
    QString close;    // hint of the button that ends without starting
    QString hide;     // hint of the button that hides the window
    QString resume;   // hint of the pause button while paused
    QString caption;  // the label above the bar
};

// Interface texts looked up as the main program looks them up. With "Force
// right to left" on, each text is reversed: the launcher's texts are single
// lines drawn without the bidirectional layout of the main program's windows.
class LauncherTexts {
public:
    // Reads "Language" and "Force right to left" from the connection and opens
    // its "Translate"; a closed connection gives empty texts.
    explicit LauncherTexts(const QString& connectionName);

    QString text(const QString& id) const;
    StartTexts startTexts() const;

    int language() const { return translator_.language(); }
    bool rightToLeft() const { return rightToLeft_; }

    // Reverses by user-perceived characters, so that accents stay on their
    // letters and characters outside the basic plane stay whole.
    static QString reversed(const QString& text);

private:
    Translator translator_;
    bool rightToLeft_ = false;
};
