#pragma once

#include <QTextStream>
#include <functional>

class UserStore;

// "velmora --add-user": makes an Administrator from a terminal, for scripted
// installations. It asks for the login name, the full name and the password
// twice; the password is read with echo off when the input is a terminal.
namespace add_user_command {

// Turns the terminal's echo on or off; empty when the input is not a terminal.
using EchoSwitch = std::function<void(bool on)>;
EchoSwitch terminalEcho();

// Returns the process exit status: 0 created, 1 refused (the reason is on err).
// remote: the Administrator may also log in from a remote client, which a
// gateway without its window has no other way to allow.
int run(UserStore& users, QTextStream& in, QTextStream& out, QTextStream& err,
        const EchoSwitch& echo = {}, bool remote = false);

}  // namespace add_user_command
