#pragma once
// PaletteRoute: a screen of the main window as the palette and the chords name
// it: the destination's case name ("runs", "vcsDashboard", "sql", "terminal", ...) and,
// for a terminal, its id. The shell turns it into its own navigation value by
// that name (NavDestination's case names). Titles and icons are those of
// the main window's destinations.

#include <string>
#include <vector>

namespace Quenlark {

struct PaletteRoute {
    std::string destination;
    std::string terminalId; // only for "terminal"

    static PaletteRoute to(std::string destination) { return {std::move(destination), {}}; }
    static PaletteRoute terminal(std::string id = "default") { return {"terminal", std::move(id)}; }

    // "Runs", "VCS Dashboard", "Quenlark Workflows", ...
    std::string title() const;
    // The symbol name of the destination ("terminal.fill", "square.grid.2x2", ...).
    std::string icon() const;

    friend bool operator==(const PaletteRoute &, const PaletteRoute &) = default;
};

// The destinations the palette lists, in its order (home, live run, run
// inspector and terminal commands have no entry).
const std::vector<PaletteRoute> &paletteDestinations();

} // namespace Quenlark
