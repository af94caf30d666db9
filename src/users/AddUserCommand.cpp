/*
 * Runs the dialogue that creates one Administrator: prompts go to out, answers are read line by
 * line from in, and a refusal is written to err with exit status 1. The echo switch is handed in,
 * so run() works on any streams and leaves echo alone when the switch is empty. Apart from the
 * early look for a taken login and the comparison of the two passwords, the checks are left to
 * UserStore::addUser.
 */
#include "users/AddUserCommand.h"

#include <termios.h>
#include <unistd.h>

#include "users/UserStore.h"

namespace add_user_command {

EchoSwitch terminalEcho() {
    if (!::isatty(STDIN_FILENO)) return {};
    return [](bool on) {
        // The current settings are read on each call and only the ECHO bit is changed, so the
        // terminal's other modes survive.
        termios t{};
        if (::tcgetattr(STDIN_FILENO, &t) != 0) return;
        if (on)
            t.c_lflag |= ECHO;
        else
            t.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
    };
}

int run(UserStore& users, QTextStream& in, QTextStream& out, QTextStream& err,
        const EchoSwitch& echo, bool remote) {
    const auto ask = [&](const char* prompt, bool secret) {
        out << prompt << Qt::flush;
        if (secret && echo) echo(false);
        const QString answer = in.readLine();
        if (secret && echo) {
            echo(true);
            // With echo off the Enter key does not show either, so the line break is written here.
            out << '\n';
        }
        return answer;
    };
    const QString login = ask("Login name: ", false);
    // Told before any password is typed for nothing.
    if (!login.trimmed().isEmpty() && users.loginTaken(login)) {
        err << "No user was created: " << users.nameTakenText() << " (\"" << login.trimmed()
            << "\").\n";
        return 1;
    }
    const QString fullName = ask("Full name: ", false);
    const QString password = ask("Password: ", true);
    const QString again = ask("Password again: ", true);
    if (password != again) {
        err << "The two passwords differ; no user was created.\n";
        return 1;
    }
    QString reason;
    // An empty login or password gets this far and is refused by addUser, which also trims the
    // login.
    if (!users.addUser({login, {}, QStringLiteral("Administrator"), fullName, {}, remote, {}},
                       password, &reason)) {
        err << "No user was created: " << reason << ".\n";
        return 1;
    }
    out << "Administrator \"" << login.trimmed() << "\" created"
        << (remote ? ", who may also log in from a remote client" : "") << ".\n";
    return 0;
}

}  // namespace add_user_command
