#pragma once
// The stops of the screenshot tour (`scripts/demo --tour`). Each stop has a
// name (the picture is NN-<name>.png) and an action that brings the main
// window to it. To add a stop, add one line to the list in TourStops.cpp:
//     {"runs", navigateTo("runs")},
// or, for a stop that needs more than a destination, a lambda over the
// TourContext. The tour then waits until the window has drawn and every
// visible item with a true `loading`, `isLoading` or `busy` property (and
// every running BusyIndicator) has settled before it saves the picture.

#include <QString>

#include <functional>
#include <vector>

class QQuickWindow;

namespace Quenlark {

class ContentViewModel;

struct TourContext {
    QQuickWindow *window = nullptr;
    ContentViewModel *content = nullptr;
    QString workspacePath;
    // The first run the engine lists for the workspace; empty when none.
    QString firstRunId;
    QString firstRunWorkflow;
    // A run that does not end while the tour runs (waiting for approval, else
    // running); the first run when none is.
    QString liveRunId;
    QString liveRunWorkflow;
    // A run that has ended (finished, else failed or cancelled); empty when none.
    QString endedRunId;
};

struct TourStop {
    QString name;
    // Brings the window to the stop; false when the stop cannot be shown.
    std::function<bool(TourContext &)> go;
    // Runs once the stop's picture is taken (or the stop failed); may be empty.
    std::function<void(TourContext &)> done = {};
    // Shown by a second start of the application on the same files and session daemon
    // (scripts/demo restarts it for these), so a whole tour leaves it out.
    bool afterRestart = false;
};

// A stop action that shows a payload-free destination by its case name.
std::function<bool(TourContext &)> navigateTo(const QString &caseName);

std::vector<TourStop> tourStops();

} // namespace Quenlark
