#pragma once
// The live run's wiring: its route and tour stops. Under user-interface
// tests whose switches ask for it the route builds the fixture-fed harness in
// the live run's place (with the harness's own view).

#include "commands/ScreenWiring.h"
#include "liverun/LiveRunFixtureDevToolsProvider.h"

#include <optional>

namespace Quenlark {

// The live run's test switches, decided by the composition root.
struct LiveRunScreenSwitches {
    // The route shows the fixture-fed harness, with these frames, stream and rewind failure.
    bool treeHarness = false;
    LiveRunFixtureConfiguration fixture;
    // The layout mode ("wide" or "narrow") whatever the width.
    std::optional<QString> forcedLayout;
};

ScreenWiring liveRunScreens(const LiveRunScreenSwitches &switches);

} // namespace Quenlark
