#pragma once
// The data area's wiring: the prompts, scores, memory, search and SQL browser
// routes and their tour stops.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring dataScreens();

} // namespace Quenlark
