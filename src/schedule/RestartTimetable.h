#pragma once

#include <QString>
#include <array>
#include <functional>

class CurrentSettings;
class ParamStore;
class QVariant;

// The weekly restart plan: for each day up to four whole hours at which the
// program hands over to the launcher, the launcher's wait before it starts the
// program again, and whether the session is locked after every start. Values
// read from anywhere are brought into range, so a hand-edited database can
// never produce an hour or a delay the window could not show.
struct RestartTimetable {
    static constexpr int kDays = 7;   // 1 Monday ... 7 Sunday
    static constexpr int kLists = 4;  // hours per day
    static constexpr int kMinDelay = 10;
    static constexpr int kMaxDelay = 90;
    static constexpr int kDelayStep = 5;

    struct Day {
        bool ticked = false;
        // Positions in an hour list: 0 is none, 1 to 24 are 00:00:00 to 23:00:00.
        std::array<int, kLists> hours{};
        bool operator==(const Day&) const = default;
    };

    bool active = false;
    int delay = 30;  // seconds
    bool lock = false;
    std::array<Day, kDays> days{};

    bool operator==(const RestartTimetable&) const = default;

    // The text of a position in an hour list: empty for 0, "hh:00:00" otherwise.
    static QString hourText(int position);
    // The setting keys of a day (1..7) and of its list (1..4).
    static QString dayKey(int day);
    static QString hourKey(int day, int list);

    // Whether the day (1 Monday ... 7 Sunday) is ticked and one of its lists
    // holds the hour text ("03:00:00").
    bool VerificaRestart(int day, const QString& hourText) const;

    static RestartTimetable fromSettings(const CurrentSettings& settings);
    static RestartTimetable read(const ParamStore& params);
    // Stores the days with their hours, then the lock, the switch and the
    // delay. False when a value could not be written; the others still are.
    bool write(ParamStore& params) const;
    // Makes the plan the one in force without reading the store again.
    void applyTo(CurrentSettings& settings) const;

    // A delay in range and on a step; an hour position of 0 to 24.
    static int fitDelay(int seconds);
    static int fitHour(int position);

private:
    using Getter = std::function<QVariant(const QString& key, const QVariant& initial)>;
    static RestartTimetable from(const Getter& get);
};
