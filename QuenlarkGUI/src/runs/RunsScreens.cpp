#include "runs/RunsScreens.h"

#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"
#include "runs/RunInspectViewModel.h"
#include "runs/RunSnapshotsViewModel.h"
#include "runs/RunsViewModel.h"

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// Hijack and watch open a terminal tab running the screen's command line.
TerminalCommandHook terminalCommandHook(ScreenWindow &window) {
    return [shown = ScreenWindowPointer(window)](const QString &commandLine, const QString &workingDirectory,
                                                 const QString &title) {
        if (shown)
            shown->openTerminalCommandTab(commandLine, workingDirectory, title);
    };
}

QObject *makeRunsScreenModel(const ScreenContext &context) {
    auto *model = new RunsViewModel(context.client, &context.window.appNotifications(), context.window.windowObject());
    ScreenWindowPointer shown(context.window);
    model->setOnOpenLiveChat([shown](const RunSummary &run, const std::optional<QString> &nodeId) {
        if (shown)
            shown->openRunTabForRun(run, nodeId);
    });
    model->setOnOpenRunInspector([shown](const RunSummary &run) {
        if (shown)
            shown->openRunInspect(QString::fromStdString(run.runId),
                                  QString::fromStdString(run.workflowName.value_or(std::string())));
    });
    model->setOnOpenRunSnapshots([shown](const RunSummary &run) {
        if (shown)
            shown->showRunSnapshots(QString::fromStdString(run.runId));
    });
    model->setTerminalCommandHook(terminalCommandHook(context.window));
    return model;
}

QObject *makeRunInspectScreenModel(const ScreenContext &context) {
    auto *model = new RunInspectViewModel(context.client, context.destination.first(),
                                          &context.window.appNotifications(), context.window.windowObject());
    ScreenWindowPointer shown(context.window);
    const std::optional<QString> workflowName = context.destination.optional();
    model->setOnOpenLiveChat([shown, workflowName](const QString &runId, const std::optional<QString> &nodeId) {
        if (shown)
            shown->openRunTab(runId, workflowName,
                              nodeId ? QStringLiteral("Node ") + *nodeId : QStringLiteral("Live run"), nodeId);
    });
    model->setOnRunSummaryRefreshed([shown](const RunSummary &run) {
        if (shown)
            shown->updateRunTab(run);
    });
    model->setOnClose([shown] {
        if (shown)
            shown->setDestination(NavDestination(Kind::runs));
    });
    model->setTerminalCommandHook(terminalCommandHook(context.window));
    return model;
}

std::optional<QString> runInspectKey(const NavDestination &destination, const ScreenPreselections &) {
    return QStringLiteral("run-inspect-") + destination.first();
}

// The runs screen with `action` applied to its model after the first load.
std::function<bool(TourContext &)> runsWith(std::function<void(RunsViewModel &)> action) {
    return [action](TourContext &c) {
        c.screen->closeRunSnapshots();
        c.screen->navigate(QStringLiteral("runs"));
        whenLoaded(qobject_cast<RunsViewModel *>(c.screen->screenModel()), action);
        return true;
    };
}

// The first listed run with this status, else the first run.
QString runWithStatus(const RunsViewModel &model, RunStatus status) {
    for (const auto &run : model.runs())
        if (run.status == status)
            return QString::fromStdString(run.runId);
    return model.runs().empty() ? QString() : QString::fromStdString(model.runs().front().runId);
}

// The inspection of the first run with `action` applied once it has loaded.
// Reopening the run already shown keeps its screen and its loaded inspection,
// so the action then runs at once.
std::function<bool(TourContext &)> inspectWith(std::function<void(RunInspectViewModel &)> action) {
    return [action](TourContext &c) {
        if (c.firstRunId.isEmpty())
            return false;
        c.screen->closeRunSnapshots();
        c.screen->openRunInspect(c.firstRunId, c.firstRunWorkflow);
        auto *model = qobject_cast<RunInspectViewModel *>(c.screen->screenModel());
        if (!model)
            return false;
        whenLoaded(model, action);
        return true;
    };
}

bool runSnapshotsSheet(TourContext &c) {
    if (c.firstRunId.isEmpty())
        return false;
    c.screen->navigate(QStringLiteral("runs"));
    c.screen->showRunSnapshots(c.firstRunId);
    return true;
}

bool firstRunInspect(TourContext &c) {
    if (c.firstRunId.isEmpty())
        return false;
    c.screen->openRunInspect(c.firstRunId, c.firstRunWorkflow);
    return true;
}

// A run's Watch: a terminal tab running `pellory run watch` on a run that is
// still going, so the watch (and its tab) stays open for the picture.
bool runWatchTerminal(TourContext &c) {
    if (c.liveRunId.isEmpty())
        return false;
    c.screen->openRunInspect(c.liveRunId, c.liveRunWorkflow);
    auto *model = qobject_cast<RunInspectViewModel *>(c.screen->screenModel());
    if (!model)
        return false;
    model->setDefer([](std::function<void()> work) { work(); });
    model->watchRun();
    if (c.screen->destination().kind() != Kind::terminal)
        return false;
    if (c.holdUntilTerminalText)
        c.holdUntilTerminalText(c);
    return true;
}

} // namespace

ScreenWiring runsScreens() {
    return {
        .routes =
            {
                {Kind::runs,
                 "view.runs",
                 "RunsView",
                 QUrl("qrc:/qt/qml/Quenlark/Runs/RunsView.qml"),
                 &makeRunsScreenModel,
                 {},
                 {},
                 "Runs"},
                {Kind::runInspect,
                 "view.runinspect",
                 "RunInspectView",
                 QUrl("qrc:/qt/qml/Quenlark/Runs/RunInspectView.qml"),
                 &makeRunInspectScreenModel,
                 {},
                 &runInspectKey},
            },
        .tourStops =
            {
                {"runs", navigateTo("runs")},
                {"runs-expanded-gate",
                 runsWith([](RunsViewModel &m) { m.toggleExpansion(runWithStatus(m, RunStatus::waitingApproval)); })},
                {"runs-cancel-dialog",
                 runsWith([](RunsViewModel &m) { m.requestCancel(runWithStatus(m, RunStatus::running)); })},
                // The demo's runs numbered past 9,999, each id whole (the stop
                // before leaves its cancel question open).
                {"runs-long-ids", runsWith([](RunsViewModel &m) {
                     m.dismissCancel();
                     m.setSearchText(QStringLiteral("run-1000"));
                 }),
                 [](TourContext &c) {
                     if (auto *model = qobject_cast<RunsViewModel *>(c.screen->screenModel()))
                         model->setSearchText(QString());
                 }},
                {"run-snapshots-sheet", runSnapshotsSheet},
                {"run-inspect", firstRunInspect},
                {"run-inspect-dag", inspectWith([](RunInspectViewModel &m) {
                     m.setMode(QStringLiteral("DAG"));
                     m.setSelectedTaskIndex(1);
                 })},
                {"run-inspect-node-sheet", inspectWith([](RunInspectViewModel &m) {
                     m.setMode(QStringLiteral("List"));
                     m.inspectTask(1);
                 })},
                {"run-watch-terminal", runWatchTerminal},
            },
    };
}

RunSnapshotsViewModel *makeRunSnapshotsSheet(ScreenWindow &window, const QString &runId) {
    // Over an engine client of its own: the sheet's reads end when it goes.
    auto *sheet = buildWithOwnClient(window.client(), [&](QuenlarkClient *client) {
        return new RunSnapshotsViewModel(client, runId, std::nullopt, &window.appNotifications(),
                                         window.windowObject());
    });
    ScreenWindowPointer shown(window);
    sheet->setOnClose([shown] {
        if (shown)
            shown->closeRunSnapshots();
    });
    return sheet;
}

} // namespace Quenlark
