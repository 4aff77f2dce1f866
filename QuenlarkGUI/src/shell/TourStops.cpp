#include "shell/TourStops.h"

#include "shell/ContentViewModel.h"

namespace Quenlark {

std::function<bool(TourContext &)> navigateTo(const QString &caseName) {
    return [caseName](TourContext &context) { return context.content->navigate(caseName); };
}

namespace {

bool firstRunLive(TourContext &c) {
    if (c.firstRunId.isEmpty())
        return false;
    c.content->openLiveRun(c.firstRunId);
    return true;
}

bool firstRunInspect(TourContext &c) {
    if (c.firstRunId.isEmpty())
        return false;
    c.content->openRunInspect(c.firstRunId, c.firstRunWorkflow);
    return true;
}

} // namespace

std::vector<TourStop> tourStops() {
    return {
        {"home", navigateTo("home")},
        {"dashboard", navigateTo("dashboard")},
        {"vcs-dashboard", navigateTo("vcsDashboard")},
        {"agents", navigateTo("agents")},
        {"changes", navigateTo("changes")},
        {"runs", navigateTo("runs")},
        {"snapshots", navigateTo("snapshots")},
        {"workflows", navigateTo("workflows")},
        {"triggers", navigateTo("triggers")},
        {"pellory-workflows", navigateTo("pelloryWorkflows")},
        {"approvals", navigateTo("approvals")},
        {"prompts", navigateTo("prompts")},
        {"scores", navigateTo("scores")},
        {"memory", navigateTo("memory")},
        {"search", navigateTo("search")},
        {"sql", navigateTo("sql")},
        {"landings", navigateTo("landings")},
        {"tickets", navigateTo("tickets")},
        {"issues", navigateTo("issues")},
        {"terminal", [](TourContext &c) { return c.content->openTerminal("default"), true; }},
        {"terminal-command",
         [](TourContext &c) { return c.content->openTerminalCommand("bash", c.workspacePath, "Shell"), true; }},
        {"live-run", firstRunLive},
        {"run-inspect", firstRunInspect},
        {"workspaces", navigateTo("workspaces")},
        {"logs", navigateTo("logs")},
        {"settings", navigateTo("settings")},
    };
}

} // namespace Quenlark
