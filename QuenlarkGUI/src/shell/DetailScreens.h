#pragma once
// The detail router's table: for each destination its screen's QML file
// (none while the screen is not part of the application: the router's empty
// state shows instead), its objectName ("view.runs"), the name its
// appearing and disappearing are logged under ("RunsView"), the builder of
// its view model and its identity key: a new key builds the screen anew, an
// unchanged one keeps it.

#include "commands/NavDestination.h"

#include <QUrl>

#include <optional>

namespace Quenlark {

class ContentViewModel;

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

// The view model of the destination's screen, parented to `content`; null for
// a screen without one. A screen that calls the engine gets a client of its
// own over the window's, so that its reads end when it goes.
QObject *makeDetailScreenModel(ContentViewModel &content, const NavDestination &destination);

} // namespace Quenlark
