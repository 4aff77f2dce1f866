#pragma once
// The detail router's table, collected from every screen area's wiring
// (tickets/TicketsScreens.cpp) and the shell's own screens (home, snapshots,
// the command terminal): for each destination its screen's QML file (none:
// the router's empty state), its objectName ("view.runs"), the name its
// appearing and disappearing are logged under ("RunsView"), the builder of
// its view model, its identity key (a new key builds the screen anew, an
// unchanged one keeps it) and its hidden navigation button under UI tests.

#include "commands/ScreenWiring.h"

#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace Quenlark {

class ShellWindow;
struct AppModes;

class DetailRoutes {
public:
    // The rows for a process started in `modes` (the live run's test switches).
    explicit DetailRoutes(const AppModes &modes);
    // The rows without test switches: what every process's rows show alike.
    static const DetailRoutes &standard();

    const ScreenRoute &route(NavDestination::Kind kind) const { return m_rows[static_cast<std::size_t>(kind)]; }
    QUrl source(NavDestination::Kind kind, const QObject *model = nullptr) const;
    QString objectName(const NavDestination &destination) const;
    QString lifecycleName(NavDestination::Kind kind) const { return route(kind).lifecycleName; }
    std::optional<QString> identityKey(const NavDestination &destination, const ScreenPreselections &chosen) const;
    // The view model of the destination's screen, parented to the window;
    // null for a screen without one. A screen that calls the engine gets a
    // client of its own over the window's, so that its reads end when it goes.
    QObject *makeModel(ShellWindow &window, const NavDestination &destination) const;
    // The hidden navigation buttons of UI tests: label and destination, in destination order.
    std::vector<std::pair<QString, NavDestination>> testButtons() const;

private:
    std::vector<ScreenRoute> m_rows; // one per destination, in the order of the cases
};

// Every screen area's tour stops (the shell's own are in TourStops.cpp).
std::vector<TourStop> screenTourStops();

// The screen's QML file, or an empty URL for the router's empty state; the
// view of `model`, the screen's built view model, where its factory chose
// among views (the live run's UI-test harness).
QUrl detailScreenSource(NavDestination::Kind kind, const QObject *model = nullptr);

// "view." followed by the destination ("view.runinspect" for the run
// inspector; a command terminal adds its name: "view.terminalCommand.agent").
QString detailScreenObjectName(const NavDestination &destination);

// The lifecycle name ("RunsView"); empty for the command terminal, which is
// not logged.
QString detailLifecycleName(NavDestination::Kind kind);

// The identity key; none for screens that keep their state while their case
// stays the same.
std::optional<QString> detailIdentityKey(const NavDestination &destination,
                                         const std::optional<QString> &workflowsInitialID,
                                         const std::optional<QString> &changesInitialID);

} // namespace Quenlark
