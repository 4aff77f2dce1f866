#pragma once
// The hosted repository's wiring: the repository workflows, landings and
// issues routes and their tour stops.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring hostedScreens();

} // namespace Quenlark
