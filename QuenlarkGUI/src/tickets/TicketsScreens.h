#pragma once
// The tickets area's wiring: the tickets route and its tour stops.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring ticketsScreens();

} // namespace Quenlark
