#include "app/MainTimers.h"

namespace {
void setUp(QTimer& t, const char* name, int intervalMs) {
    t.setObjectName(QLatin1String(name));
    t.setInterval(intervalMs);
}
}  // namespace

MainTimers::MainTimers() {
    setUp(TMStart, "TMStart", 100);
    setUp(Timer3, "Timer3", 100);
    setUp(Timer1, "Timer1", 500);
    setUp(TMRefresh, "TMRefresh", 10000);
    // One-shot by design; the others repeat until their handler stops them.
    TMStart.setSingleShot(false);
    Timer3.setSingleShot(true);
    TMRefresh.setSingleShot(true);
}

QList<QTimer*> MainTimers::windowTimers() {
    return {&Timer1, &Timer3};
}
