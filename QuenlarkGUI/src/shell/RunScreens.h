#pragma once
// The run screens as the window's router builds them: the runs screen, the
// run inspection screen, the live run screen and the run snapshots sheet, each
// wired to the window's navigation.

#include "commands/NavDestination.h"

#include <QString>
#include <QUrl>

#include <optional>

class QObject;

namespace Quenlark {

class ContentViewModel;
class QuenlarkClient;
class RunSnapshotsViewModel;

// Over `client`, the screen's own engine client.
QObject *makeRunsScreenModel(ContentViewModel &content, const NavDestination &destination, QuenlarkClient *client);
QObject *makeRunInspectScreenModel(ContentViewModel &content, const NavDestination &destination,
                                   QuenlarkClient *client);
// The live run of the destination's run (and node); under UI tests whose
// switches ask for it (QUENLARK_GUI_UITEST_TREE=1) the fixture-fed harness in its place.
QObject *makeLiveRunScreenModel(ContentViewModel &content, const NavDestination &destination);
// The harness's view when `model` is the harness the factory built; else none
// (the route's LiveRunView).
std::optional<QUrl> liveRunScreenSource(const QObject *model);
// A fresh snapshots sheet of a run over an engine client of its own (its
// reads end when the sheet goes); closing it clears the window's sheet.
RunSnapshotsViewModel *makeRunSnapshotsSheet(ContentViewModel &content, const QString &runId);

} // namespace Quenlark
