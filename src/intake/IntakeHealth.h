#pragma once

#include <functional>

#include "modem/ModemEvents.h"

// Whether what the intake takes in reaches the disk. Every write of the
// intake (a buffer saved, the rows of a submission) reports here; the first
// failure and the first success after it are recorded as events, and the
// owner is told, so that submitters are turned away while their text could
// only be kept in memory.
class IntakeHealth {
public:
    explicit IntakeHealth(ModemEvents& events) : events_(events) {}

    void report(bool written);
    bool ok() const { return ok_; }
    std::function<void(bool ok)> changed = [](bool) {};

private:
    ModemEvents& events_;
    bool ok_ = true;
};
