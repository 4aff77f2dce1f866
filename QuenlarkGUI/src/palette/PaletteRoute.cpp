/*
 * Gives palette destinations their titles and icons and lists those the palette offers. title and
 * icon look the destination up in one constant table and fall back when it has no row. The list is
 * separate from the table, so a new screen needs a row for its texts and, if the palette should
 * offer it, an entry in the list.
 */
#include "palette/PaletteRoute.h"

#include <array>

namespace Quenlark {

namespace {

struct RouteRow {
    const char *destination;
    const char *title;
    const char *icon;
};

// Keep the size equal to the number of rows: extra rows do not compile, and missing ones leave
// null names that find would compare against.
constexpr std::array<RouteRow, 26> routeRows{{
    {"home", "Home", "house"},
    {"dashboard", "Dashboard", "square.grid.2x2"},
    {"vcsDashboard", "VCS Dashboard", "point.3.connected.trianglepath.dotted"},
    {"agents", "Agents", "person.2"},
    {"changes", "Changes", "point.3.connected.trianglepath.dotted"},
    {"runs", "Runs", "play.circle"},
    {"snapshots", "Snapshots", "camera"},
    {"workflows", "Workflows", "arrow.triangle.branch"},
    {"triggers", "Triggers", "clock.arrow.circlepath"},
    {"pelloryWorkflows", "Quenlark Workflows", "point.3.filled.connected.trianglepath.dotted"},
    {"approvals", "Approvals", "checkmark.shield"},
    {"prompts", "Prompts", "doc.text"},
    {"scores", "Scores", "chart.bar"},
    {"memory", "Memory", "brain"},
    {"search", "Search", "magnifyingglass"},
    {"sql", "SQL Browser", "tablecells"},
    {"landings", "Landings", "arrow.down.to.line"},
    {"tickets", "Tickets", "ticket"},
    {"issues", "Issues", "exclamationmark.circle"},
    {"terminal", "Terminal", "terminal.fill"},
    {"terminalCommand", "Terminal", "terminal.fill"},
    {"liveRun", "Live Run", "dot.radiowaves.left.and.right"},
    {"runInspect", "Run Inspector", "sidebar.right"},
    {"workspaces", "Workspaces", "desktopcomputer"},
    {"logs", "Logs", "doc.text.below.ecg"},
    {"settings", "Settings", "gearshape"},
}};

// The match is exact and case-sensitive, and the result points into the constant table, so it
// stays valid.
const RouteRow *find(const std::string &destination) {
    for (const auto &row : routeRows) {
        if (destination == row.destination)
            return &row;
    }
    return nullptr;
}

} // namespace

std::string PaletteRoute::title() const {
    const RouteRow *row = find(destination);
    // An unknown destination is shown under its own name, so "foo" has the title "foo".
    return row ? row->title : destination;
}

std::string PaletteRoute::icon() const {
    const RouteRow *row = find(destination);
    return row ? row->icon : "questionmark.circle";
}

const std::vector<PaletteRoute> &paletteDestinations() {
    // Built on the first call and shared by later ones. The order here is the order callers
    // receive, and the terminal entry carries the id "default".
    static const std::vector<PaletteRoute> list = {
        PaletteRoute::to("dashboard"),  PaletteRoute::to("vcsDashboard"), PaletteRoute::to("agents"),
        PaletteRoute::terminal(),       PaletteRoute::to("runs"),         PaletteRoute::to("snapshots"),
        PaletteRoute::to("workflows"),  PaletteRoute::to("triggers"),     PaletteRoute::to("approvals"),
        PaletteRoute::to("prompts"),    PaletteRoute::to("search"),       PaletteRoute::to("memory"),
        PaletteRoute::to("scores"),     PaletteRoute::to("sql"),          PaletteRoute::to("logs"),
        PaletteRoute::to("workspaces"), PaletteRoute::to("changes"),      PaletteRoute::to("pelloryWorkflows"),
        PaletteRoute::to("landings"),   PaletteRoute::to("tickets"),      PaletteRoute::to("issues"),
        PaletteRoute::to("settings"),
    };
    return list;
}

} // namespace Quenlark
