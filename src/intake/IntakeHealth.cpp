/*
 * Acts only on a change: successes before the first failure pass silently.
 */
#include "intake/IntakeHealth.h"

void IntakeHealth::report(bool written) {
    if (written == ok_) return;
    ok_ = written;
    events_.unlabelled(written ? QStringLiteral("ID0507") : QStringLiteral("ID0506"));
    changed(ok_);
}
