#pragma once
// The workflows area's wiring: the workflows and triggers routes and their
// tour stops.

#include "commands/ScreenWiring.h"

namespace Quenlark {

ScreenWiring workflowsScreens();

} // namespace Quenlark
