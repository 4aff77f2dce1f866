#pragma once
// The dashboard area's wiring: the dashboard, agents and approvals routes and
// their tour stops.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring dashboardScreens();

} // namespace Quenlark
