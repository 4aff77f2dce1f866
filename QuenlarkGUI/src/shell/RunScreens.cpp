#include "shell/RunScreens.h"

#include "gateway/QuenlarkClient.h"
#include "runs/RunInspectViewModel.h"
#include "runs/RunSnapshotsViewModel.h"
#include "runs/RunsViewModel.h"
#include "shell/ContentViewModel.h"

#include <QPointer>

namespace Quenlark {

// The terminal-command hook stays unset until the window can open command
// tabs; until then the screens say that the hook is unavailable.

QObject *makeRunsScreenModel(ContentViewModel &content, const NavDestination &) {
    auto *model = new RunsViewModel(content.client(), nullptr, &content);
    QPointer<ContentViewModel> window(&content);
    model->setOnOpenLiveChat([window](const RunSummary &run, const std::optional<QString> &nodeId) {
        if (window)
            window->openLiveRun(QString::fromStdString(run.runId), nodeId.value_or(QString()));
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
    return model;
}

QObject *makeRunInspectScreenModel(ContentViewModel &content, const NavDestination &destination) {
    auto *model = new RunInspectViewModel(content.client(), destination.first(), nullptr, &content);
    QPointer<ContentViewModel> window(&content);
    model->setOnOpenLiveChat([window](const QString &runId, const std::optional<QString> &nodeId) {
        if (window)
            window->openLiveRun(runId, nodeId.value_or(QString()));
    });
    model->setOnClose([window] {
        if (window)
            window->goBack();
    });
    return model;
}

RunSnapshotsViewModel *makeRunSnapshotsSheet(ContentViewModel &content, const QString &runId) {
    auto *sheet = new RunSnapshotsViewModel(content.client(), runId, std::nullopt, nullptr, &content);
    QPointer<ContentViewModel> window(&content);
    sheet->setOnClose([window] {
        if (window)
            window->closeRunSnapshots();
    });
    return sheet;
}

} // namespace Quenlark
