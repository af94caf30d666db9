#pragma once

// The broadcaster is an outward channel of core; the main window still
// includes it under this name.
#include "core/RemoteBroadcaster.h"
