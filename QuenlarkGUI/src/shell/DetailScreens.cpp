#include "shell/DetailScreens.h"

#include "dashboard/AgentsViewModel.h"
#include "dashboard/ApprovalsViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "data/MemoryViewModel.h"
#include "data/PromptsViewModel.h"
#include "data/SQLBrowserViewModel.h"
#include "data/ScoresViewModel.h"
#include "data/SearchViewModel.h"
#include "diagnostics/LogViewerModel.h"
#include "gateway/QuenlarkClient.h"
#include "hosted/IssuesViewModel.h"
#include "hosted/LandingsViewModel.h"
#include "hosted/PelloryWorkflowsViewModel.h"
#include "remote/WorkspacesViewModel.h"
#include "settings/SettingsViewModel.h"
#include "shell/AppServices.h"
#include "shell/ContentViewModel.h"
#include "shell/RunScreens.h"
#include "shell/SnapshotsRouteViewModel.h"
#include "shell/TerminalScreenModel.h"
#include "shell/WindowActions.h"
#include "shell/WindowTabs.h"
#include "terminal/NeovimSession.h"
#include "tickets/TicketsViewModel.h"
#include "vcs/ChangesViewModel.h"
#include "vcs/VCSDashboardViewModel.h"
#include "workflows/TriggersViewModel.h"
#include "workflows/WorkflowsViewModel.h"

#include <array>

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// The view model of a screen over the engine client it is handed.
using ModelFactory = QObject *(*)(ContentViewModel &, const NavDestination &, QuenlarkClient *);

struct Route {
    Kind kind;
    const char *objectName;
    const char *lifecycleName; // "" for no log line
    const char *source;        // nullptr: the router's empty state
    ModelFactory makeModel;
};

QObject *makeSnapshotsRouteModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new SnapshotsRouteViewModel(
        client,
        [window = QPointer<ContentViewModel>(&content)](const RunSummary &run) {
            if (window)
                window->showRunSnapshots(QString::fromStdString(run.runId));
        },
        &content);
}

// The dashboard adds run tabs for the active runs it loads, opens a run's
// live chat from its rows, and takes a workflow row to the workflows screen.
QObject *makeDashboardModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    QPointer<ContentViewModel> window(&content);
    return new DashboardViewModel(
        client,
        [window](const std::vector<RunSummary> &runs) {
            if (window && window->tabs())
                window->tabs()->syncRunTabs(runs);
        },
        [window](const RunSummary &run, const std::optional<QString> &nodeId) {
            if (window && window->actions())
                window->actions()->openRunTabForRun(run, nodeId);
        },
        [window](const Workflow &workflow) {
            if (!window)
                return;
            window->setWorkflowsInitialID(QString::fromStdString(workflow.id));
            window->navigate(QStringLiteral("workflows"));
        },
        content.services().modes().uiTesting, &content);
}

// The workflows screen selects the palette's or dashboard's workflow once it
// is listed; a launch opens a run tab and shows the live run, a run row opens
// the run inspector.
QObject *makeWorkflowsModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    QPointer<ContentViewModel> window(&content);
    WorkflowsViewModel::Callbacks callbacks;
    callbacks.runStarted = [window](const QString &runId, const QString &title) {
        if (window && window->actions())
            window->actions()->openRunTab(runId, title, QStringLiteral("Workflow run"), std::nullopt);
    };
    callbacks.openLiveRun = [window](const QString &runId) {
        if (window)
            window->openLiveRun(runId);
    };
    callbacks.openRunInspect = [window](const QString &runId, const QString &workflowName) {
        if (window)
            window->openRunInspect(runId, workflowName);
    };
    const auto &initial = content.workflowsInitialID();
    auto *model = new WorkflowsViewModel(client, std::move(callbacks),
                                         initial ? std::optional(initial->toStdString()) : std::nullopt, {}, &content);
    model->setUpVimMode(&content.services().settings(), content.services().terminal(), [] { return findNeovim(); });
    return model;
}

QObject *makeTriggersModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new TriggersViewModel(client, &content);
}

QObject *makeApprovalsModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new ApprovalsViewModel(client, &content.services().notifications(), {}, &content);
}

QObject *makeAgentsModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new AgentsViewModel(client, &content);
}

// The log viewer reads the log file the application writes; the file manager
// that reveals it is asked on the session bus.
QObject *makeLogViewerModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *) {
    return new LogViewerModel(content.services().log(), QDBusConnection::sessionBus(), &content);
}

// The settings screen over the process's settings and shortcut bindings;
// settings.json opens in the desktop's application for it.
QObject *makeSettingsModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *) {
    return new SettingsViewModel(content.services().settings(), content.services().shortcuts(),
                                 ShortcutSettingsCardModel::desktopOpener(), SettingsLookups::system(), &content);
}

// Neovim is looked up over the terminals' child environment, off the main
// thread.
QObject *makeTicketsModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new TicketsViewModel(
        client, &content.services().settings(), content.services().terminal(),
        []() -> std::optional<QString> {
            if (auto path = findNeovim())
                return QString::fromStdString(*path);
            return std::nullopt;
        },
        &content);
}

// The router shows the memory screen without a workflow scope.
QObject *makeMemoryModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new MemoryViewModel(client, std::nullopt, &content);
}

QObject *makePromptsModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new PromptsViewModel(
        client, &content.services().settings(), content.services().terminal(),
        []() -> std::optional<QString> {
            if (auto path = findNeovim())
                return QString::fromStdString(*path);
            return std::nullopt;
        },
        &content);
}

// The changes screen preselects the dashboard's change once it is listed.
QObject *makeChangesModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    const auto &initial = content.changesInitialID();
    return new ChangesViewModel(client, initial ? std::optional(initial->toStdString()) : std::nullopt,
                                ChangesViewModel::Mode::changes, &content);
}

// A change row of the version-control dashboard opens it on the changes screen.
QObject *makeVCSDashboardModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    QPointer<ContentViewModel> window(&content);
    return new VCSDashboardViewModel(
        client,
        [window](const PelloryChange &change) {
            if (!window)
                return;
            window->setChangesInitialID(QString::fromStdString(change.changeID));
            window->navigate(QStringLiteral("changes"));
        },
        content.services().modes().uiTesting, &content);
}

QObject *makeSQLBrowserModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new SQLBrowserViewModel(client, &content);
}

// The router opens the scores screen on the first listed run.
QObject *makeScoresModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new ScoresViewModel(client, std::nullopt, &DataText::CostClock::system, &content);
}

QObject *makeSearchModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new SearchViewModel(client, &content);
}

QObject *makeIssuesModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new IssuesViewModel(client, &content);
}

QObject *makeLandingsModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new LandingsViewModel(client, &content);
}

QObject *makePelloryWorkflowsModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new PelloryWorkflowsViewModel(client, currentDate, &content);
}

// The live run screen works over its run's session, which keeps the window's
// client and its streams while the run's tab is open, past the screen.
QObject *makeLiveRunModel(ContentViewModel &content, const NavDestination &destination, QuenlarkClient *) {
    return makeLiveRunScreenModel(content, destination);
}

QObject *makeTerminalCommandModel(ContentViewModel &content, const NavDestination &destination, QuenlarkClient *) {
    return makeTerminalScreenModel(content, destination);
}

QObject *makeHomeModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *) {
    return content.makeHomePalette();
}

// The workspaces screen follows the process's remote mode: its boot gate,
// phase and remote tabs.
QObject *makeWorkspacesModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    return new WorkspacesViewModel(client, content.remoteMode(), &content);
}

// One row per destination, in the order of the destination cases.
constexpr std::array<Route, NavDestination::kindCount> routes{{
    {Kind::home, "view.home", "HomeView", "qrc:/qt/qml/Quenlark/Shell/HomeView.qml", &makeHomeModel},
    // The dashboard logs its own appearing and going away.
    {Kind::dashboard, "view.dashboard", "", "qrc:/qt/qml/Quenlark/Dashboard/DashboardView.qml", &makeDashboardModel},
    {Kind::vcsDashboard, "view.vcsDashboard", "VCSDashboardView", "qrc:/qt/qml/Quenlark/Vcs/VCSDashboardView.qml",
     &makeVCSDashboardModel},
    {Kind::agents, "view.agents", "AgentsView", "qrc:/qt/qml/Quenlark/Dashboard/AgentsView.qml", &makeAgentsModel},
    {Kind::changes, "view.changes", "ChangesView", "qrc:/qt/qml/Quenlark/Vcs/ChangesView.qml", &makeChangesModel},
    {Kind::runs, "view.runs", "RunsView", "qrc:/qt/qml/Quenlark/Runs/RunsView.qml", &makeRunsScreenModel},
    {Kind::snapshots, "view.snapshots", "SnapshotsRouteView", "qrc:/qt/qml/Quenlark/Shell/SnapshotsRouteView.qml",
     &makeSnapshotsRouteModel},
    {Kind::workflows, "view.workflows", "WorkflowsView", "qrc:/qt/qml/Quenlark/Workflows/WorkflowsView.qml",
     &makeWorkflowsModel},
    {Kind::triggers, "view.triggers", "TriggersView", "qrc:/qt/qml/Quenlark/Workflows/TriggersView.qml",
     &makeTriggersModel},
    {Kind::pelloryWorkflows, "view.pelloryWorkflows", "PelloryWorkflowsView",
     "qrc:/qt/qml/Quenlark/Hosted/PelloryWorkflowsView.qml", &makePelloryWorkflowsModel},
    {Kind::approvals, "view.approvals", "ApprovalsView", "qrc:/qt/qml/Quenlark/Dashboard/ApprovalsView.qml",
     &makeApprovalsModel},
    {Kind::prompts, "view.prompts", "PromptsView", "qrc:/qt/qml/Quenlark/Data/PromptsView.qml", &makePromptsModel},
    {Kind::scores, "view.scores", "ScoresView", "qrc:/qt/qml/Quenlark/Data/ScoresView.qml", &makeScoresModel},
    {Kind::memory, "view.memory", "MemoryView", "qrc:/qt/qml/Quenlark/Data/MemoryView.qml", &makeMemoryModel},
    {Kind::search, "view.search", "SearchView", "qrc:/qt/qml/Quenlark/Data/SearchView.qml", &makeSearchModel},
    {Kind::sql, "view.sql", "SQLBrowserView", "qrc:/qt/qml/Quenlark/Data/SQLBrowserView.qml", &makeSQLBrowserModel},
    {Kind::landings, "view.landings", "LandingsView", "qrc:/qt/qml/Quenlark/Hosted/LandingsView.qml",
     &makeLandingsModel},
    {Kind::tickets, "view.tickets", "TicketsView", "qrc:/qt/qml/Quenlark/Tickets/TicketsView.qml", &makeTicketsModel},
    {Kind::issues, "view.issues", "IssuesView", "qrc:/qt/qml/Quenlark/Hosted/IssuesView.qml", &makeIssuesModel},
    // A terminal tab shows in the window's terminal layer, which keeps every
    // tab's surfaces alive; the detail column has no screen of its own for it.
    {Kind::terminal, "view.terminal", "TerminalWorkspaceView", nullptr, nullptr},
    {Kind::terminalCommand, "view.terminalCommand.", "", "qrc:/qt/qml/Quenlark/Shell/TerminalScreen.qml",
     &makeTerminalCommandModel},
    // The factory may build the UI-test harness instead (liveRunScreenSource).
    {Kind::liveRun, "view.liveRun", "RunInspectorView", "qrc:/qt/qml/Quenlark/LiveRun/LiveRunView.qml",
     &makeLiveRunModel},
    {Kind::runInspect, "view.runinspect", "RunInspectView", "qrc:/qt/qml/Quenlark/Runs/RunInspectView.qml",
     &makeRunInspectScreenModel},
    {Kind::workspaces, "view.workspaces", "WorkspacesView", "qrc:/qt/qml/Quenlark/Remote/WorkspacesView.qml",
     &makeWorkspacesModel},
    {Kind::logs, "view.logs", "LogViewerView", "qrc:/qt/qml/Quenlark/Diagnostics/LogViewerView.qml",
     &makeLogViewerModel},
    {Kind::settings, "view.settings", "SettingsView", "qrc:/qt/qml/Quenlark/Settings/SettingsView.qml",
     &makeSettingsModel},
}};

const Route &route(Kind kind) { return routes[static_cast<std::size_t>(kind)]; }

// Whether the screen's view model gets an engine client of its own, whose
// reads are cancelled (their children killed) when the screen goes: every
// screen that calls the engine except the live run (see makeLiveRunModel).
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

static_assert([] {
    for (std::size_t i = 0; i < routes.size(); ++i)
        if (static_cast<std::size_t>(routes[i].kind) != i)
            return false;
    return true;
}());

} // namespace

QUrl detailScreenSource(NavDestination::Kind kind, const QObject *model) {
    if (kind == Kind::liveRun)
        if (auto harness = liveRunScreenSource(model))
            return *harness;
    const char *source = route(kind).source;
    return source ? QUrl(QString::fromLatin1(source)) : QUrl();
}

QString detailScreenObjectName(const NavDestination &destination) {
    QString name = QString::fromLatin1(route(destination.kind()).objectName);
    if (destination.kind() == Kind::terminalCommand)
        name += destination.third();
    return name;
}

QString detailLifecycleName(NavDestination::Kind kind) { return QString::fromLatin1(route(kind).lifecycleName); }

std::optional<QString> detailIdentityKey(const NavDestination &destination,
                                         const std::optional<QString> &workflowsInitialID,
                                         const std::optional<QString> &changesInitialID) {
    switch (destination.kind()) {
    case Kind::terminal: return destination.first();
    case Kind::terminalCommand: return destination.first() + u'-' + destination.second();
    case Kind::liveRun:
        return QStringLiteral("live-run-") + destination.first() + u'-' +
               destination.optional().value_or(QStringLiteral("all"));
    case Kind::runInspect: return QStringLiteral("run-inspect-") + destination.first();
    case Kind::home: return QStringLiteral("home");
    case Kind::changes: return changesInitialID.value_or(QStringLiteral("changes-default"));
    case Kind::workflows: return workflowsInitialID.value_or(QStringLiteral("workflows-default"));
    default: return std::nullopt;
    }
}

QObject *makeDetailScreenModel(ContentViewModel &content, const NavDestination &destination) {
    const Route &row = route(destination.kind());
    if (!row.makeModel)
        return nullptr;
    if (!hasOwnClient(destination.kind()))
        return row.makeModel(content, destination, content.client());
    return buildWithOwnClient(content.client(),
                              [&](QuenlarkClient *client) { return row.makeModel(content, destination, client); });
}

} // namespace Quenlark
