#pragma once
// The version-control area's wiring: the version-control dashboard and
// changes routes and their tour stops.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring vcsScreens();

} // namespace Quenlark
