#pragma once
// The diagnostics area's wiring: the log viewer's route and tour stop, and
// the developer debug panel's stop.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring diagnosticsScreens();

} // namespace Quenlark
