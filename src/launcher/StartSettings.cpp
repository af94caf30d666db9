/*
 * Fills the launcher's start settings from the parameter store.
 */
#include "launcher/StartSettings.h"

#include "store/ParamStore.h"

namespace start_plan {

Settings readSettings(const ParamStore& params) {
    Settings s;
    // Left unset, the value lets countdownFor count down; storing the false default here would
    // make it start nothing.
    if (params.Param_Exists(QStringLiteral("Automatic")))
        s.automatic = params.GetParam_Boolean(QStringLiteral("Automatic"), false);
    if (params.Param_Exists(QStringLiteral("Delay")))
        s.delay = params.GetParam_Integer(QStringLiteral("Delay"), kDefaultCountdown);
    s.transparent = params.GetParam_Integer(QStringLiteral("Transparent"), s.transparent);
    return s;
}

}  // namespace start_plan
