#include "schedule/RestartCheck.h"

#include <utility>

#include "schedule/RestartTimetable.h"

namespace {

// An hour of a day, the unit the plan is written in, as the wall clock reads
// it: "Last restart" is stored that way, and an hour that comes twice when
// summer time ends is still one hour of the plan.
std::pair<QDate, int> hourOf(const QDateTime& t) {
    return {t.date(), t.time().hour()};
}

}  // namespace

RestartCheck::RestartCheck(const QDateTime& lastRestart, const QDateTime& startedAt)
    : served_(lastRestart.isValid() && lastRestart > startedAt ? lastRestart : startedAt) {}

bool RestartCheck::due(const RestartTimetable& plan, const QDateTime& now) const {
    if (!plan.active) return false;
    const auto hour = hourOf(now);
    if (served_.isValid()) {
        const auto servedHour = hourOf(served_);
        if (served_ <= now.addDays(kCredibleFutureDays) ? hour <= servedHour : hour == servedHour)
            return false;
    }
    return plan.VerificaRestart(now.date().dayOfWeek(),
                                now.toString(QStringLiteral("hh")) + QStringLiteral(":00:00"));
}
