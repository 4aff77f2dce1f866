#pragma once
// The cloud workspaces screen's wiring: its route and tour stops, and the
// sign-in panel's stop.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring workspacesScreens();

} // namespace Quenlark
