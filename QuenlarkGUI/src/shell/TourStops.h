#pragma once
// The stops of the screenshot tour (`scripts/demo --tour`), in the order of
// their pictures (NN-<name>.png). Each screen area names its own stops in its
// wiring (tickets/TicketsScreens.cpp); the shell's own stops (home, palette,
// sidebar, terminal tabs, the window's panels) are in TourStops.cpp, whose
// list puts every stop in its place. To add a stop, add it to its area's
// table and its name to that list (a stop the list leaves out is a soft
// assertion, and goes last). The tour then waits until the window has drawn
// and every visible item with a true `loading`, `isLoading` or `busy`
// property (and every running BusyIndicator) has settled before it saves the
// picture.

#include "commands/ScreenWiring.h"

#include <vector>

namespace Quenlark {

std::vector<TourStop> tourStops();

} // namespace Quenlark
