#pragma once
// The runs area's wiring: the runs and run inspection routes, their tour
// stops, and the run snapshots sheet the window shows over any screen. The
// screens' hooks (live chat, inspection, snapshots, hijack and watch
// terminals, run tabs) go to the window.

#include "commands/ScreenWiring.h"

namespace Quenlark {

class RunSnapshotsViewModel;

ScreenWiring runsScreens();

// A fresh snapshots sheet of a run, parented to the window; closing it clears the window's sheet.
RunSnapshotsViewModel *makeRunSnapshotsSheet(ScreenWindow &window, const QString &runId);

} // namespace Quenlark
