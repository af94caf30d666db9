/*
 * Hands out one replaceable, unowned clock, falling back to the system's.
 */
#include "core/Clock.h"

namespace {
Clock systemClock;
Clock* installed = nullptr;
}  // namespace

Clock& Clock::instance() {
    return installed ? *installed : systemClock;
}

void Clock::install(Clock* clock) {
    installed = clock;
}
