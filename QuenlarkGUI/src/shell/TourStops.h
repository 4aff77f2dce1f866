#pragma once
// The stops of the screenshot tour (`scripts/demo --tour`), in the order of
// their pictures (NN-<name>.png). Each screen area names its own stops in its
// wiring (tickets/TicketsScreens.cpp); the shell's own stops (home, palette,
// sidebar, terminal tabs, the operator sidebar) are in TourStops.cpp, whose
// list puts every stop in its place, and reach the window as ShellWindow. To add a stop, add it to its area's
// table and its name to that list (a stop the list leaves out is a soft
// assertion, and goes last). The tour then waits until the window has drawn
// and every visible item with a true `loading`, `isLoading` or `busy`
// property (and every running BusyIndicator) has settled before it saves the
// picture.

#include "commands/ScreenWiring.h"

#include <vector>

namespace Quenlark {

std::vector<TourStop> tourStops();

// Holds the picture (a hidden busy item) until the active tab's terminal has
// drawn some text, or the tab has closed (its program ended), at most 15 s:
// what the tour's runner lends the areas' stops as TourContext::holdUntilTerminalText.
void holdUntilShownTerminalText(TourContext &c);

} // namespace Quenlark
