#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

class ModemSimulator;
class QSocketNotifier;

// The program's control channel: one command per line on standard input, one or more
// lines of answer on standard output, the last of them "ok ..." or "error: ...".
// End of input leaves the modem running, so the program can run in the background.
class SimConsole : public QObject {
    Q_OBJECT
public:
    SimConsole(ModemSimulator& modem, QObject* parent = nullptr);

    // Runs one command line and returns the lines it answers.
    QStringList execute(const QString& line);

Q_SIGNALS:
    void quitRequested();

private:
    void readInput();

    ModemSimulator& modem_;
    QSocketNotifier* input_ = nullptr;
    QByteArray pending_;
};
