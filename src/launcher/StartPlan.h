#pragma once

#include <QStringList>
#include <optional>

// What the launcher decides before its window shows: how long to count down,
// whether to start anything at all, and how see-through its window is.
namespace start_plan {

// Countdown before any setting is read, and without a database.
constexpr int kDefaultCountdown = 120;

// Settings the launcher reads; an absent optional was not stored.
struct Settings {
    std::optional<bool> automatic;
    std::optional<int> delay;
    int transparent = 2;
};

struct Countdown {
    bool endAtOnce = false;  // automatic start is off: start nothing
    int seconds = kDefaultCountdown;
};

// The countdown a restart of the main program asks for ("RESTART" N, the
// program's own arguments without its name), or none for a start at logon or
// by hand. Only the exact upper-case word counts, and only with a number after it.
std::optional<int> restartCountdown(const QStringList& args);

// A restart always counts down its own length and ignores the automatic-start
// settings; any other start honours "Automatic" and "Delay" when they are stored.
Countdown countdownFor(const QStringList& args, const Settings& settings);

// Window opacity on the scale 0 (invisible) to 255 (opaque) for a transparency
// level, which is limited to 0..10 first: level 0 is opaque, 10 is the most
// see-through the window gets while staying readable.
int opacityFor(int transparent);

}  // namespace start_plan
