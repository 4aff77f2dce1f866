#pragma once
// The settings screen's wiring: its route and tour stops.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring settingsScreens();

} // namespace Quenlark
