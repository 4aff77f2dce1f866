#pragma once
// The run screens as the window's router builds them: the runs screen, the
// run inspection screen, the live run screen and the run snapshots sheet, each over the window's
// engine client and wired to the window's navigation.

#include "commands/NavDestination.h"

#include <QString>
#include <QUrl>

#include <optional>

class QObject;

namespace Quenlark {

class ContentViewModel;
class RunSnapshotsViewModel;

QObject *makeRunsScreenModel(ContentViewModel &content, const NavDestination &destination);
QObject *makeRunInspectScreenModel(ContentViewModel &content, const NavDestination &destination);
// The live run of the destination's run (and node); under UI tests whose
// switches ask for it (QUENLARK_GUI_UITEST_TREE=1) the fixture-fed harness in its place.
QObject *makeLiveRunScreenModel(ContentViewModel &content, const NavDestination &destination);
// The harness's view when `model` is the harness the factory built; else none
// (the route's LiveRunView).
std::optional<QUrl> liveRunScreenSource(const QObject *model);
// A fresh snapshots sheet of a run; closing it clears the window's sheet.
RunSnapshotsViewModel *makeRunSnapshotsSheet(ContentViewModel &content, const QString &runId);

} // namespace Quenlark
