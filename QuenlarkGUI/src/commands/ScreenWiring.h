#pragma once
// What a screen area hands the window, from one file of its own
// (tickets/TicketsScreens.cpp): its route rows (the destination's QML file,
// objectName, lifecycle name, identity key and view-model factory, and the
// hidden navigation button of user-interface tests) and its tour stops. The
// shell collects every area's table; nothing here knows a screen.
//
// A screen reaches the window only through ScreenWindow: its engine client,
// the process's services and the window's navigation, tabs and panels. The
// services are named here, not included: an area that uses one includes its
// header. The shell's own rows and stops see more of the same window
// (shell/ShellWindow.h), which the contexts below carry for them.

#include "commands/NavDestination.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;
class QQuickWindow;

namespace Quenlark {

class AppNotifications;
class AppSettings;
class FileLogWriter;
class KeyboardShortcutSettings;
class LiveRunSessionRegistry;
class QuenlarkClient;
class RemoteModeStatus;
class ShellWindow;
enum class ShortcutAction;
struct RunSummary;
struct TerminalServices;

// One main window as a screen area's factories and tour stops see it.
class ScreenWindow {
public:
    virtual ~ScreenWindow() = default;

    // The window's object: the parent of the screens' view models; its
    // lifetime is the window's (ScreenWindowPointer follows it).
    virtual QObject *windowObject() = 0;

    // --- Services ---------------------------------------------------------
    virtual QuenlarkClient *client() const = 0;
    virtual QString workspacePath() const = 0;
    virtual AppSettings &appSettings() = 0;
    virtual KeyboardShortcutSettings &shortcutSettings() = 0;
    virtual AppNotifications &appNotifications() = 0;
    virtual TerminalServices terminalServices() = 0;
    virtual FileLogWriter &logFile() = 0;
    virtual LiveRunSessionRegistry &liveRunSessions() = 0;
    // The process's remote mode as this window sees it.
    virtual RemoteModeStatus *remoteMode() const = 0;
    // Started for user-interface tests (the composition root decided).
    virtual bool uiTesting() const = 0;

    // --- Navigation -------------------------------------------------------
    virtual const NavDestination &destination() const = 0;
    virtual void setDestination(const NavDestination &destination) = 0;
    // A payload-free destination by case name ("runs"); false when unknown.
    virtual bool navigate(const QString &caseName) = 0;
    virtual void openLiveRun(const QString &runId, const QString &nodeId = {}) = 0;
    virtual void openRunInspect(const QString &runId, const QString &workflowName = {}) = 0;
    virtual void showRunSnapshots(const QString &runId) = 0;
    virtual void closeRunSnapshots() = 0;
    // The view model of the shown screen (null for a screen without one).
    virtual QObject *screenModel() const = 0;
    // Preselections of the workflows and changes screens (part of their identity keys).
    virtual const std::optional<QString> &workflowsInitialID() const = 0;
    virtual void setWorkflowsInitialID(const std::optional<QString> &id) = 0;
    virtual const std::optional<QString> &changesInitialID() const = 0;
    virtual void setChangesInitialID(const std::optional<QString> &id) = 0;

    // --- Tabs -------------------------------------------------------------
    // A run tab for the run, its status, node and elapsed time as its preview, then its live run.
    virtual void openRunTabForRun(const RunSummary &run, const std::optional<QString> &nodeId) = 0;
    virtual void openRunTab(const QString &runId, const std::optional<QString> &title,
                            const std::optional<QString> &preview, const std::optional<QString> &nodeId) = 0;
    // A terminal tab running a screen's command line.
    virtual void openTerminalCommandTab(const QString &binary, const QString &workingDirectory,
                                        const QString &name) = 0;
    // Run tabs for the active runs of a list; a run's tab brought up to date.
    virtual void syncRunTabs(const std::vector<RunSummary> &runs) = 0;
    virtual void updateRunTab(const RunSummary &run) = 0;

    // --- Actions and panels -------------------------------------------------
    // The window's action for a shortcut, as its keys perform it.
    virtual void performShortcutAction(ShortcutAction action) = 0;
    // The developer debug panel's model while the panel shows, else null.
    virtual QObject *developerDebugPanel() const = 0;
};

// A window held by a screen's hooks: null once the window is gone.
class ScreenWindowPointer {
public:
    ScreenWindowPointer() = default;
    explicit ScreenWindowPointer(ScreenWindow &window) : m_object(window.windowObject()), m_window(&window) {}
    ScreenWindow *get() const { return m_object ? m_window : nullptr; }
    ScreenWindow *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    QPointer<QObject> m_object;
    ScreenWindow *m_window = nullptr;
};

// What a screen's view-model factory builds from: the window (its services,
// navigation and tabs; the parent of the model), the engine client the
// screen's calls go through and the destination shown. `client` is the
// screen's own client over the window's where the router gave it one, so a
// factory takes it from here, never from `window`.
struct ScreenContext {
    ScreenWindow &window;
    QuenlarkClient *client;
    const NavDestination &destination;
    // The same window as the shell's own rows see it (the areas cannot include
    // its header); null where no shell built the context.
    ShellWindow *shell = nullptr;
};

// The window's preselections a screen's identity key may carry.
struct ScreenPreselections {
    std::optional<QString> workflowsInitialID;
    std::optional<QString> changesInitialID;
};

// One destination's row in the window's router.
struct ScreenRoute {
    NavDestination::Kind kind;
    // "view." followed by the destination ("view.runinspect"); a command terminal adds its name.
    QString objectName;
    // The name its appearing and disappearing are logged under ("RunsView"); empty: not logged.
    QString lifecycleName;
    // The screen's QML file; empty: the router's empty state.
    QUrl source;
    // Builds the screen's view model, parented to the window; null: a screen without one.
    std::function<QObject *(const ScreenContext &)> makeModel;
    // The view of a built model where the factory chose among views; none: `source`.
    std::function<std::optional<QUrl>(const QObject *model)> sourceFor = {};
    // The identity key (a new key builds the screen anew); null or none: the
    // screen keeps its state while its case stays the same.
    std::function<std::optional<QString>(const NavDestination &, const ScreenPreselections &)> identityKey = {};
    // The label of the hidden navigation button of user-interface tests
    // ("Quenlark Workflows": objectName "nav.QuenlarkWorkflows"); empty: none.
    QString testButton = {};
};

// The places the tour reaches: the window, its screens, the runs it found.
struct TourContext {
    QQuickWindow *window = nullptr;
    ScreenWindow *screen = nullptr;
    // The same window as the shell's own stops see it (the areas cannot include its header).
    ShellWindow *shell = nullptr;
    // Holds the picture until the terminal tab the window shows has drawn some
    // text, or has closed (its program ended), at most 15 s: the shell's, which
    // draws the terminals, for the stops that open one.
    std::function<void(TourContext &)> holdUntilTerminalText;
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

// A screen area's table.
struct ScreenWiring {
    std::vector<ScreenRoute> routes;
    std::vector<TourStop> tourStops;
};

// --- What tour stops share ---------------------------------------------------

// A stop action that shows a payload-free destination by its case name.
std::function<bool(TourContext &)> navigateTo(const QString &caseName);

// `quiet` stretched by the machine's load: times the one-minute load average
// per core, when that is above one.
std::chrono::milliseconds scaledTourLimit(std::chrono::milliseconds quiet);

// The first item at or under `item` with that objectName.
QQuickItem *findTourItem(QQuickItem *item, const QString &objectName);
// The first visible item at or under `item` whose objectName starts with `prefix`.
QQuickItem *findTourItemNamedFrom(QQuickItem *item, const QString &prefix);

// Holds the picture (a hidden busy item) until `ready` holds, at most 60 s
// (longer on a loaded machine).
void holdTourUntil(TourContext &c, std::function<bool(QQuickItem *root)> ready);

// Runs `action` on the model once `settled` holds: at once when it already
// does (a screen already shown keeps its model), else on the first `signal`
// after which it does.
template <typename Model, typename Signal>
void whenSettled(Model *model, Signal signal, std::function<bool(const Model &)> settled,
                 std::function<void(Model &)> action) {
    if (!model)
        return;
    if (settled(*model)) {
        action(*model);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(model, signal, model, [model, settled, action, connection] {
        if (!*connection || !settled(*model))
            return;
        QObject::disconnect(*connection);
        *connection = {};
        action(*model);
    });
}

// Runs `action` on the screen's model once its load has ended (at once when it already has).
template <typename Model> void whenLoaded(Model *model, std::function<void(Model &)> action) {
    whenSettled(model, &Model::isLoadingChanged,
                std::function<bool(const Model &)>([](const Model &m) { return !m.isLoading(); }), std::move(action));
}

} // namespace Quenlark
