#pragma once

#include <QString>

// The pseudo-terminal that stands in for a modem's serial line. The simulator holds the
// master side; clients open the slave device by its path. The simulator keeps a slave
// descriptor of its own open, so the device stays usable before a client opens it and
// after a client closes it, and the master never reads a hang-up in between.
class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Opens a raw pseudo-terminal with a non-blocking master, on a device path other than
    // avoid when that is given. On failure returns false and says why in *error.
    bool open(QString* error, const QString& avoid = {});
    // Closes both sides: a client's port then reads a hang-up, as when a USB modem is
    // pulled out.
    void close();

    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    QString slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slavePath_;
};

// A symbolic link at linkPath to target, replacing an earlier link (never another kind
// of file). Returns false and says why in *error.
bool pointLink(const QString& linkPath, const QString& target, QString* error);
// Removes the link at linkPath when it still points to target.
void removeLink(const QString& linkPath, const QString& target);
