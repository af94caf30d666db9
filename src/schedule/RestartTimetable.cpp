/*
 * Moves the weekly restart plan between the parameter store, the current settings and memory, and
 * tells whether a given hour is chosen. Both readers pass a lookup function to from(), which
 * builds the keys and corrects the values; write() and applyTo() correct them again on the way
 * out, so a plan changed in memory is covered as well.
 */
#include "schedule/RestartTimetable.h"

#include <algorithm>

#include "settings/CurrentSettings.h"
#include "store/ParamStore.h"

namespace {
const QString kActive = QStringLiteral("Restart active");
const QString kDelay = QStringLiteral("Restart delay");
const QString kLock = QStringLiteral("Workstation lock");
}  // namespace

// Position 4 gives "03:00:00". Positions outside 1 to 24 give an empty text.
QString RestartTimetable::hourText(int position) {
    if (position < 1 || position > 24) return {};
    return QStringLiteral("%1:00:00").arg(position - 1, 2, 10, QLatin1Char('0'));
}

QString RestartTimetable::dayKey(int day) {
    return QStringLiteral("Restart Day%1").arg(day);
}

QString RestartTimetable::hourKey(int day, int list) {
    return QStringLiteral("Restart Time%1Day%2").arg(list).arg(day);
}

bool RestartTimetable::VerificaRestart(int day, const QString& hourText) const {
    // An empty text has to be refused here, because an unused list also has an empty hour text and
    // would match it.
    if (day < 1 || day > kDays || hourText.isEmpty()) return false;
    const Day& d = days[day - 1];
    // Whole texts are compared: a search in the joined texts would also find
    // "3:00:00" inside "13:00:00".
    return d.ticked && std::any_of(d.hours.begin(), d.hours.end(), [&](int position) {
               return RestartTimetable::hourText(position) == hourText;
           });
}

// Clamps first, then rounds to the nearest step: 12 gives 14 / 5 = 2 and so 10, 13 gives 15, and
// 200 gives 90.
int RestartTimetable::fitDelay(int seconds) {
    const int near = (std::clamp(seconds, kMinDelay, kMaxDelay) + kDelayStep / 2) / kDelayStep;
    return near * kDelayStep;
}

int RestartTimetable::fitHour(int position) {
    return position >= 0 && position <= 24 ? position : 0;
}

RestartTimetable RestartTimetable::from(const Getter& get) {
    RestartTimetable t;
    t.active = get(kActive, false).toBool();
    t.delay = fitDelay(get(kDelay, 30).toInt());
    t.lock = get(kLock, false).toBool();
    for (int day = 1; day <= kDays; ++day) {
        Day& d = t.days[day - 1];
        d.ticked = get(dayKey(day), false).toBool();
        for (int list = 1; list <= kLists; ++list)
            d.hours[list - 1] = fitHour(get(hourKey(day, list), 0).toInt());
    }
    return t;
}

RestartTimetable RestartTimetable::fromSettings(const CurrentSettings& settings) {
    return from([&](const QString& key, const QVariant&) { return settings.value(key); });
}

RestartTimetable RestartTimetable::read(const ParamStore& params) {
    return from([&](const QString& key, const QVariant& initial) -> QVariant {
        // The type of the initial value selects the store call, so the defaults in from() must be
        // bool for switches and int for numbers.
        if (initial.typeId() == QMetaType::Bool)
            return params.GetParam_Boolean(key, initial.toBool());
        return params.GetParam_Integer(key, initial.toInt());
    });
}

bool RestartTimetable::write(ParamStore& params) const {
    bool all = true;
    for (int day = 1; day <= kDays; ++day) {
        const Day& d = days[day - 1];
        // With &= the call is made whatever the earlier result was; && would skip the remaining
        // writes after a failure.
        all &= params.SetParam_Boolean(dayKey(day), d.ticked);
        for (int list = 1; list <= kLists; ++list)
            all &= params.SetParam_Integer(hourKey(day, list), fitHour(d.hours[list - 1]));
    }
    all &= params.SetParam_Boolean(kLock, lock);
    all &= params.SetParam_Boolean(kActive, active);
    all &= params.SetParam_Integer(kDelay, fitDelay(delay));
    return all;
}

void RestartTimetable::applyTo(CurrentSettings& settings) const {
    for (int day = 1; day <= kDays; ++day) {
        const Day& d = days[day - 1];
        settings.set(dayKey(day), d.ticked);
        for (int list = 1; list <= kLists; ++list)
            settings.set(hourKey(day, list), fitHour(d.hours[list - 1]));
    }
    settings.set(kLock, lock);
    settings.set(kActive, active);
    settings.set(kDelay, fitDelay(delay));
}
