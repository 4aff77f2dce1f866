#include "shell/DetailScreens.h"

#include "foundation/SoftAssert.h"
#include "gateway/QuenlarkClient.h"
#include "liverun/LiveRunScreens.h"
#include "shell/AppServices.h"
#include "shell/ShellWindow.h"
#include "shell/SnapshotsRouteViewModel.h"
#include "shell/TerminalScreenModel.h"

// Every screen area's wiring function, from the area's line in
// QuenlarkGUI/src/CMakeLists.txt (its WIRING), written at configure time.
#include "QuenlarkScreenAreas.h"

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// An area's wiring takes nothing, or (the live run's) the process's test switches.
ScreenWiring areaWiringOf(ScreenWiring (*wiring)(), const LiveRunScreenSwitches &) { return wiring(); }
ScreenWiring areaWiringOf(ScreenWiring (*wiring)(const LiveRunScreenSwitches &), const LiveRunScreenSwitches &liveRun) {
    return wiring(liveRun);
}

// Every area's table, in the order of the areas' lines (the tour's list and
// the router's destination order place each row and stop).
std::vector<ScreenWiring> areaWiring(const LiveRunScreenSwitches &liveRun) {
#define QUENLARK_WIRE_SCREEN_AREA(function) areaWiringOf(&function, liveRun),
    return {QUENLARK_SCREEN_AREAS(QUENLARK_WIRE_SCREEN_AREA)};
#undef QUENLARK_WIRE_SCREEN_AREA
}

QObject *makeSnapshotsRouteModel(const ScreenContext &context) {
    return new SnapshotsRouteViewModel(
        context.client,
        [shown = ScreenWindowPointer(context.window)](const RunSummary &run) {
            if (shown)
                shown->showRunSnapshots(QString::fromStdString(run.runId));
        },
        context.window.windowObject());
}

// The shell's own screens: home, the snapshots destination and the terminals.
std::vector<ScreenRoute> shellRoutes() {
    return {
        {Kind::home,
         "view.home",
         "HomeView",
         QUrl("qrc:/qt/qml/Quenlark/Shell/HomeView.qml"),
         [](const ScreenContext &context) { return context.shell ? context.shell->makeHomePalette() : nullptr; },
         {},
         [](const NavDestination &, const ScreenPreselections &) { return std::optional(QStringLiteral("home")); },
         "Home"},
        {Kind::snapshots,
         "view.snapshots",
         "SnapshotsRouteView",
         QUrl("qrc:/qt/qml/Quenlark/Shell/SnapshotsRouteView.qml"),
         &makeSnapshotsRouteModel,
         {},
         {},
         "Snapshots"},
        // A terminal tab shows in the window's terminal layer, which keeps every
        // tab's surfaces alive; the detail column has no screen of its own for it.
        {Kind::terminal,
         "view.terminal",
         "TerminalWorkspaceView",
         QUrl(),
         nullptr,
         {},
         [](const NavDestination &destination, const ScreenPreselections &) {
             return std::optional(destination.first());
         }},
        {Kind::terminalCommand,
         "view.terminalCommand.",
         "",
         QUrl("qrc:/qt/qml/Quenlark/Shell/TerminalScreen.qml"),
         [](const ScreenContext &context) { return makeTerminalScreenModel(context.window, context.destination); },
         {},
         [](const NavDestination &destination, const ScreenPreselections &) {
             return std::optional(destination.first() + u'-' + destination.second());
         }},
    };
}

// The screens that call the engine are built over a client of their own (over
// the window's), which goes with their view model, so that leaving a screen
// ends its reads and no other screen's. The live run keeps the window's
// client: its session, with its streams, outlives the screen while the run's
// tab is open; the others make no engine calls.
bool hasOwnClient(Kind kind) {
    switch (kind) {
    case Kind::home:
    case Kind::terminal:
    case Kind::terminalCommand:
    case Kind::liveRun:
    case Kind::logs:
    case Kind::settings: return false;
    default: return true;
    }
}

LiveRunScreenSwitches liveRunSwitches(const AppModes &modes) {
    return {.treeHarness = modes.uiTest.liveRunTreeHarness,
            .fixture = modes.uiTest.liveRunFixture,
            .forcedLayout = modes.uiTest.liveRunLayout};
}

} // namespace

DetailRoutes::DetailRoutes(const AppModes &modes) {
    std::vector<ScreenRoute> rows = shellRoutes();
    for (ScreenWiring &area : areaWiring(liveRunSwitches(modes)))
        std::move(area.routes.begin(), area.routes.end(), std::back_inserter(rows));
    m_rows.resize(NavDestination::kindCount, ScreenRoute{Kind::home, {}, {}, {}, nullptr});
    std::vector<bool> seen(NavDestination::kindCount, false);
    for (ScreenRoute &row : rows) {
        const auto index = static_cast<std::size_t>(row.kind);
        QL_ASSERT(!seen[index], {});
        if (seen[index])
            continue;
        seen[index] = true;
        m_rows[index] = std::move(row);
    }
    // A destination without a row shows the router's empty state under "view.".
    for (std::size_t i = 0; i < seen.size(); ++i) {
        QL_ASSERT(seen[i], {});
        if (!seen[i])
            m_rows[i] = ScreenRoute{static_cast<Kind>(i), QStringLiteral("view."), {}, {}, nullptr};
    }
}

const DetailRoutes &DetailRoutes::standard() {
    static const DetailRoutes routes{AppModes{}};
    return routes;
}

QUrl DetailRoutes::source(Kind kind, const QObject *model) const {
    const ScreenRoute &row = route(kind);
    if (row.sourceFor)
        if (auto chosen = row.sourceFor(model))
            return *chosen;
    return row.source;
}

QString DetailRoutes::objectName(const NavDestination &destination) const {
    QString name = route(destination.kind()).objectName;
    if (destination.kind() == Kind::terminalCommand)
        name += destination.third();
    return name;
}

std::optional<QString> DetailRoutes::identityKey(const NavDestination &destination,
                                                 const ScreenPreselections &chosen) const {
    const ScreenRoute &row = route(destination.kind());
    return row.identityKey ? row.identityKey(destination, chosen) : std::nullopt;
}

QObject *DetailRoutes::makeModel(ShellWindow &window, const NavDestination &destination) const {
    const ScreenRoute &row = route(destination.kind());
    if (!row.makeModel)
        return nullptr;
    if (!hasOwnClient(destination.kind()))
        return row.makeModel(ScreenContext{window, window.client(), destination, &window});
    return buildWithOwnClient(window.client(), [&](QuenlarkClient *client) {
        return row.makeModel(ScreenContext{window, client, destination, &window});
    });
}

std::vector<std::pair<QString, NavDestination>> DetailRoutes::testButtons() const {
    std::vector<std::pair<QString, NavDestination>> buttons;
    for (const ScreenRoute &row : m_rows)
        if (!row.testButton.isEmpty())
            buttons.emplace_back(row.testButton, NavDestination(row.kind));
    return buttons;
}

std::vector<TourStop> screenTourStops() {
    std::vector<TourStop> stops;
    for (ScreenWiring &area : areaWiring({}))
        std::move(area.tourStops.begin(), area.tourStops.end(), std::back_inserter(stops));
    return stops;
}

QUrl detailScreenSource(Kind kind, const QObject *model) { return DetailRoutes::standard().source(kind, model); }

QString detailScreenObjectName(const NavDestination &destination) {
    return DetailRoutes::standard().objectName(destination);
}

QString detailLifecycleName(Kind kind) { return DetailRoutes::standard().lifecycleName(kind); }

std::optional<QString> detailIdentityKey(const NavDestination &destination,
                                         const std::optional<QString> &workflowsInitialID,
                                         const std::optional<QString> &changesInitialID) {
    return DetailRoutes::standard().identityKey(destination, {workflowsInitialID, changesInitialID});
}

} // namespace Quenlark
