#pragma once

#include <QString>
#include <QStringList>

// What the program is asked to do by its arguments. It is decided before any
// application object exists, so that the terminal commands, the help and the
// refusal of a wrong option need no display.
struct CommandLine {
    enum class Action {
        Start,     // the gateway: with its window, or --headless (optionally --quit-after-start)
        Help,      // usage on standard output
        Version,   // version on standard output
        Settings,  // --list, --get, --set
        AddUser,   // --add-user
        Report,    // --report: a report written to a file
        Refused,   // arguments it does not understand; problem says which
    };

    Action action = Action::Start;
    bool quitAfterStart = false;
    // The gateway without a window (--headless, or the headless program itself).
    bool headless = false;
    // Whether the terminal command may store anything (--set, --add-user). One
    // that only reads has nothing to put in a new database, so a folder
    // without one is more likely a mistyped VELMORA_HOME than a new installation.
    bool writes = false;
    // --add-user --remote: the new Administrator may also watch from a remote client.
    bool remoteUser = false;
    QString problem;
    // --database URI, as typed: the PostgreSQL database to work on instead of
    // the SQLite files. It goes with any of the actions.
    QString database;
    // --workstation NAME: the name of this workstation in a shared database.
    QString workstation;
    // --report and its options, as typed; the report command checks them.
    struct ReportOptions {
        QString report, from, to, state, phone, name, text, format, output;
    } report;

    static CommandLine parse(const QStringList& args);
};

// Every option, one per line, for --help and for a refused command line.
QString usageText();
