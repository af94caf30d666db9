#pragma once

#include "launcher/StartPlan.h"

class ParamStore;

namespace start_plan {

// "Automatic" and "Delay" only when stored (the options dialog writes them),
// "Transparent" always with its default.
Settings readSettings(const ParamStore& params);

}  // namespace start_plan
