#include "shell/RunScreens.h"

#include "shell/AppServices.h"

#include "gateway/QuenlarkClient.h"
#include "liverun/LiveRunTreeUITestHarnessModel.h"
#include "liverun/RunInspectorHost.h"
#include "runs/RunInspectViewModel.h"
#include "runs/RunSnapshotsViewModel.h"
#include "runs/RunsViewModel.h"
#include "shell/ContentViewModel.h"
#include "shell/WindowActions.h"
#include "shell/WindowTabs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace Quenlark {

namespace {

// Hijack and watch open a terminal tab running the screen's command line.
TerminalCommandHook terminalCommandHook(ContentViewModel &content) {
    return [window = QPointer<ContentViewModel>(&content)](const QString &commandLine, const QString &workingDirectory,
                                                           const QString &title) {
        if (window && window->actions())
            window->actions()->openTerminalCommandTab(commandLine, workingDirectory, title);
    };
}

} // namespace

QObject *makeRunsScreenModel(ContentViewModel &content, const NavDestination &, QuenlarkClient *client) {
    auto *model = new RunsViewModel(client, &content.services().notifications(), &content);
    QPointer<ContentViewModel> window(&content);
    model->setOnOpenLiveChat([window](const RunSummary &run, const std::optional<QString> &nodeId) {
        if (window && window->actions())
            window->actions()->openRunTabForRun(run, nodeId);
    });
    model->setOnOpenRunInspector([window](const RunSummary &run) {
        if (window)
            window->openRunInspect(QString::fromStdString(run.runId),
                                   QString::fromStdString(run.workflowName.value_or(std::string())));
    });
    model->setOnOpenRunSnapshots([window](const RunSummary &run) {
        if (window)
            window->showRunSnapshots(QString::fromStdString(run.runId));
    });
    model->setTerminalCommandHook(terminalCommandHook(content));
    return model;
}

QObject *makeRunInspectScreenModel(ContentViewModel &content, const NavDestination &destination,
                                   QuenlarkClient *client) {
    auto *model = new RunInspectViewModel(client, destination.first(), &content.services().notifications(), &content);
    QPointer<ContentViewModel> window(&content);
    const std::optional<QString> workflowName = destination.optional();
    model->setOnOpenLiveChat([window, workflowName](const QString &runId, const std::optional<QString> &nodeId) {
        if (window && window->actions())
            window->actions()->openRunTab(
                runId, workflowName, nodeId ? QStringLiteral("Node ") + *nodeId : QStringLiteral("Live run"), nodeId);
    });
    model->setOnRunSummaryRefreshed([window](const RunSummary &run) {
        if (window && window->tabs())
            window->tabs()->updateRunTab(run);
    });
    model->setOnClose([window] {
        if (window)
            window->setDestination(NavDestination(NavDestination::Kind::runs));
    });
    model->setTerminalCommandHook(terminalCommandHook(content));
    return model;
}

// One tree expansion store for every live run tree of the process.
LiveRunTreeExpansionStore &liveRunTreeExpansion() {
    static LiveRunTreeExpansionStore store;
    return store;
}

QObject *makeLiveRunScreenModel(ContentViewModel &content, const NavDestination &destination) {
    QPointer<ContentViewModel> window(&content);
    const QString runId = destination.first();
    const auto onClose = [window] {
        if (window)
            window->setDestination(NavDestination(NavDestination::Kind::runs));
    };
    const AppModes &modes = content.services().modes();
    if (modes.uiTesting && modes.uiTest.liveRunTreeHarness) {
        LiveRunTreeUITestHarnessModel::Options options;
        options.fixture = modes.uiTest.liveRunFixture;
        options.uiTesting = modes.uiTesting;
        options.forcedLayout = modes.uiTest.liveRunLayout;
        options.settings = &content.services().settings();
        options.expansionStore = &liveRunTreeExpansion();
        return new LiveRunTreeUITestHarnessModel(content.client(), runId, onClose, options, &content);
    }

    LiveRunHooks hooks;
    hooks.onOpenTerminalCommand = terminalCommandHook(content);
    hooks.onOpenWorkflow = [window](const QString &workflow) {
        if (!window)
            return;
        window->setWorkflowsInitialID(workflow);
        window->navigate(QStringLiteral("workflows"));
    };
    hooks.onOpenPrompt = [window] {
        if (window)
            window->navigate(QStringLiteral("prompts"));
    };
    hooks.onRunSummaryRefreshed = [window](const RunSummary &run) {
        if (window && window->tabs())
            window->tabs()->updateRunTab(run);
    };
    // "Open History": the audit row's id on the clipboard, then the approvals screen.
    hooks.onOpenAuditHistory = [window](const QString &rowId) {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(rowId);
        }
        if (window)
            window->navigate(QStringLiteral("approvals"));
    };
    hooks.onClose = onClose;
    LiveRunServices services;
    services.settings = &content.services().settings();
    services.expansionStore = &liveRunTreeExpansion();
    services.uiTesting = modes.uiTesting;
    services.forcedLayout = modes.uiTest.liveRunLayout;
    services.defaultDirectory = content.workspacePath();
    const RunInspectorHost host(content.services().liveRuns(), content.client(), std::move(hooks), services);
    return host.makeScreen(runId, destination.optional(), &content);
}

std::optional<QUrl> liveRunScreenSource(const QObject *model) {
    if (!qobject_cast<const LiveRunTreeUITestHarnessModel *>(model))
        return std::nullopt;
    return QUrl(QStringLiteral("qrc:/qt/qml/Quenlark/LiveRun/LiveRunTreeUITestHarnessView.qml"));
}

RunSnapshotsViewModel *makeRunSnapshotsSheet(ContentViewModel &content, const QString &runId) {
    auto *sheet = buildWithOwnClient(content.client(), [&](QuenlarkClient *client) {
        return new RunSnapshotsViewModel(client, runId, std::nullopt, &content.services().notifications(), &content);
    });
    QPointer<ContentViewModel> window(&content);
    sheet->setOnClose([window] {
        if (window)
            window->closeRunSnapshots();
    });
    return sheet;
}

} // namespace Quenlark
