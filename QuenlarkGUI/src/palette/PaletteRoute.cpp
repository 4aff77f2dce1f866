#include "palette/PaletteRoute.h"

#include <array>

namespace Quenlark {

namespace {

struct RouteRow {
    const char *destination;
    const char *title;
    const char *icon;
};

constexpr std::array<RouteRow, 26> routeRows{{
    {"terminal", "Terminal", "terminal.fill"},
    {"liveRun", "Live Run", "dot.radiowaves.left.and.right"},
    {"runInspector", "Run Inspector", "magnifyingglass.circle"},
    {"home", "Home", "house"},
    {"dashboard", "Dashboard", "square.grid.2x2"},
    {"vcsDashboard", "VCS Dashboard", "chart.bar.doc.horizontal"},
    {"agents", "Agents", "person.2"},
    {"changes", "Changes", "arrow.triangle.pull"},
    {"runs", "Runs", "play.circle"},
    {"snapshots", "Snapshots", "camera"},
    {"workflows", "Workflows", "arrow.triangle.branch"},
    {"triggers", "Triggers", "bolt"},
    {"pelloryWorkflows", "Quenlark Workflows", "arrow.triangle.merge"},
    {"approvals", "Approvals", "checkmark.shield"},
    {"prompts", "Prompts", "text.bubble"},
    {"scores", "Scores", "chart.bar"},
    {"memory", "Memory", "brain"},
    {"search", "Search", "magnifyingglass"},
    {"sqlBrowser", "SQL Browser", "tablecells"},
    {"landings", "Landings", "airplane.arrival"},
    {"tickets", "Tickets", "ticket"},
    {"issues", "Issues", "exclamationmark.circle"},
    {"workspaces", "Workspaces", "square.stack"},
    {"logs", "Logs", "doc.plaintext"},
    {"settings", "Settings", "gearshape"},
    {"terminalCommand", "Terminal", "terminal"},
}};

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
    return row ? row->title : destination;
}

std::string PaletteRoute::icon() const {
    const RouteRow *row = find(destination);
    return row ? row->icon : "questionmark.circle";
}

const std::vector<PaletteRoute> &paletteDestinations() {
    static const std::vector<PaletteRoute> list = {
        PaletteRoute::to("dashboard"),  PaletteRoute::to("vcsDashboard"), PaletteRoute::to("agents"),
        PaletteRoute::terminal(),       PaletteRoute::to("runs"),         PaletteRoute::to("snapshots"),
        PaletteRoute::to("workflows"),  PaletteRoute::to("triggers"),     PaletteRoute::to("approvals"),
        PaletteRoute::to("prompts"),    PaletteRoute::to("search"),       PaletteRoute::to("memory"),
        PaletteRoute::to("scores"),     PaletteRoute::to("sqlBrowser"),   PaletteRoute::to("logs"),
        PaletteRoute::to("workspaces"), PaletteRoute::to("changes"),      PaletteRoute::to("pelloryWorkflows"),
        PaletteRoute::to("landings"),   PaletteRoute::to("tickets"),      PaletteRoute::to("issues"),
        PaletteRoute::to("settings"),
    };
    return list;
}

} // namespace Quenlark
