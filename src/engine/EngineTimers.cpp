/*
 * Gives each timer a name and a first interval in milliseconds, and hands out pointers to them in
 * two lists; nothing is started here.
 */
#include "engine/EngineTimers.h"

namespace {
void setUp(QTimer& t, const char* name, int intervalMs) {
    t.setObjectName(QLatin1String(name));
    t.setInterval(intervalMs);
}
}  // namespace

EngineTimers::EngineTimers() {
    setUp(Timer2, "Timer2", 500);
    setUp(Timer4, "Timer4", 10000);
    setUp(Timer51, "Timer51", 3000);
    setUp(Timer52, "Timer52", 3000);
    setUp(Timer6, "Timer6", 30000);
    setUp(Timer7, "Timer7", 60000);
    // Only the first wait: Gateway::Timer8Timer raises it to an hour when it first fires.
    setUp(Timer8, "Timer8", 60000);
    setUp(Timer11, "Timer11", 5000);
    setUp(Timer12, "Timer12", 5000);
    setUp(TMCheck, "TMCheck", 10000);
    setUp(TMClienti, "TMClienti", 100);
    setUp(TMRestCom1, "TMRestCom1", 300000);
    setUp(TMRestCom2, "TMRestCom2", 300000);
    setUp(TMRestartTimer, "TMRestartTimer", 60000);
    // They repeat until their handler stops them (the idle-close timers too:
    // they fire again every period until restarted).
}

// A subset: Gateway::FormClose stops TMCheck separately, before closing the ports.
QList<QTimer*> EngineTimers::engineTimers() {
    return {&Timer2, &Timer4, &Timer51, &Timer52, &Timer6, &Timer7, &Timer8, &TMRestartTimer};
}

// The pointers lead to members and are valid only while this object lives.
QList<QTimer*> EngineTimers::all() {
    return {&Timer2,  &Timer4,  &Timer51, &Timer52,   &Timer6,     &Timer7,     &Timer8,
            &Timer11, &Timer12, &TMCheck, &TMClienti, &TMRestCom1, &TMRestCom2, &TMRestartTimer};
}
