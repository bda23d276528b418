#pragma once
// The graphics driver the supervisor draws with now.
#include "gk/supervisor/supervisor.h"

// Null without a supervisor or a driver.
inline GKGL* CurrentDriver() { return g_supervisor ? g_supervisor->CurrentGKGL() : nullptr; }
