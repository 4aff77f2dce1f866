#include "workflows/WorkflowsScreens.h"

#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/SaveFailureNotice.h"
#include "terminal/NeovimSession.h"
#include "terminal/TerminalServices.h"
#include "workflows/TriggersViewModel.h"
#include "workflows/WorkflowDoctorSection.h"
#include "workflows/WorkflowLaunchSection.h"
#include "workflows/WorkflowSourceSection.h"
#include "workflows/WorkflowsViewModel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// The workflows screen selects the palette's or dashboard's workflow once it
// is listed; a launch opens a run tab and shows the live run, a run row opens
// the run inspector. A save that fails is told in a toast as well as on the
// screen.
QObject *makeWorkflowsModel(const ScreenContext &context) {
    ScreenWindowPointer shown(context.window);
    WorkflowsViewModel::Callbacks callbacks;
    callbacks.runStarted = [shown](const QString &runId, const QString &title) {
        if (shown)
            shown->openRunTab(runId, title, QStringLiteral("Workflow run"), std::nullopt);
    };
    callbacks.openLiveRun = [shown](const QString &runId) {
        if (shown)
            shown->openLiveRun(runId);
    };
    callbacks.openRunInspect = [shown](const QString &runId, const QString &workflowName) {
        if (shown)
            shown->openRunInspect(runId, workflowName);
    };
    const auto &initial = context.window.workflowsInitialID();
    auto *model = new WorkflowsViewModel(context.client, std::move(callbacks),
                                         initial ? std::optional(initial->toStdString()) : std::nullopt, {},
                                         context.window.windowObject());
    WorkflowSourceSection *source = model->source();
    source->setUpVimMode(&context.window.appSettings(), context.window.terminalServices(), [] { return findNeovim(); });
    // The screen keeps the edits for the user's next save.
    auto notice = std::make_shared<SaveFailureNotice>(
        &context.window.appNotifications(), QStringLiteral("Workflow source"), SaveFailureNotice::Retry::userSaves);
    QObject::connect(source, &WorkflowSourceSection::savingChanged, source, [source, notice] {
        if (!source->isSaving())
            notice->finished(source->saveErrorText());
    });
    return model;
}

QObject *makeTriggersModel(const ScreenContext &context) {
    return new TriggersViewModel(context.client, context.window.windowObject());
}

std::optional<QString> workflowsKey(const NavDestination &, const ScreenPreselections &chosen) {
    return chosen.workflowsInitialID.value_or(QStringLiteral("workflows-default"));
}

// The workflows screen with workflow `id` selected; `action` runs on its
// model once the list and that workflow's details have loaded. Each stop
// names another workflow, so each gets a screen of its own.
std::function<bool(TourContext &)> workflowsWith(const QString &id, std::function<void(WorkflowsViewModel &)> action) {
    return [id, action](TourContext &c) {
        c.screen->closeRunSnapshots();
        c.screen->setWorkflowsInitialID(id);
        if (!c.screen->navigate(QStringLiteral("workflows")))
            return false;
        auto *model = qobject_cast<WorkflowsViewModel *>(c.screen->screenModel());
        if (!model)
            return false;
        whenSettled(model, &WorkflowsViewModel::busyChanged,
                    std::function<bool(const WorkflowsViewModel &)>(
                        [](const WorkflowsViewModel &m) { return !m.busy() && m.hasSelection(); }),
                    action);
        return true;
    };
}

// deploy's launch form walked by Tab from its first JSON field: the keyboard
// is on the field after it (a JSON field passes Tab on).
std::function<bool(TourContext &)> launchFormTabOrder() {
    return [](TourContext &c) {
        QPointer<QQuickWindow> window(c.window);
        return workflowsWith(QStringLiteral("deploy"), [window](WorkflowsViewModel &m) {
            m.setTab(QStringLiteral("Launch"));
            // Once the tab has laid out its form.
            QTimer::singleShot(0, &m, [window] {
                if (!window)
                    return;
                QQuickItem *services =
                    findTourItem(window->contentItem(), QStringLiteral("workflows.launchField.services"));
                if (!services)
                    return;
                services->forceActiveFocus(Qt::MouseFocusReason);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(window, &press);
                QCoreApplication::sendEvent(window, &release);
            });
        })(c);
    };
}

// The triggers screen with its create form open and filled in.
bool triggersCreate(TourContext &c) {
    if (!c.screen->navigate(QStringLiteral("triggers")))
        return false;
    auto *model = qobject_cast<TriggersViewModel *>(c.screen->screenModel());
    if (!model)
        return false;
    model->toggleCreateForm();
    model->setNewPattern(QStringLiteral("30 6 * * 1-5"));
    model->setNewWorkflowPath(QStringLiteral(".quenlark/workflows/review.tsx"));
    return true;
}

void triggersCreateDone(TourContext &c) {
    if (auto *model = qobject_cast<TriggersViewModel *>(c.screen->screenModel()))
        model->cancelCreate();
}

} // namespace

ScreenWiring workflowsScreens() {
    return {
        .routes =
            {
                {Kind::workflows,
                 "view.workflows",
                 "WorkflowsView",
                 QUrl("qrc:/qt/qml/Quenlark/Workflows/WorkflowsView.qml"),
                 &makeWorkflowsModel,
                 {},
                 &workflowsKey,
                 "Workflows"},
                {Kind::triggers,
                 "view.triggers",
                 "TriggersView",
                 QUrl("qrc:/qt/qml/Quenlark/Workflows/TriggersView.qml"),
                 &makeTriggersModel,
                 {},
                 {},
                 "Triggers"},
            },
        .tourStops =
            {
                {"workflows", workflowsWith(QStringLiteral("release-notes"), [](WorkflowsViewModel &) {})},
                {"workflows-launch", workflowsWith(QStringLiteral("deploy"),
                                                   [](WorkflowsViewModel &m) {
                                                       m.setTab(QStringLiteral("Launch"));
                                                       m.launch()->setInput(QStringLiteral("environment"),
                                                                            QStringLiteral("staging"));
                                                       m.doctor()->start();
                                                   })},
                {"launch-form-tab-order", launchFormTabOrder()},
                {"workflows-runs", workflowsWith(QStringLiteral("review"),
                                                 [](WorkflowsViewModel &m) { m.setTab(QStringLiteral("Runs")); })},
                {"workflows-app", workflowsWith(QStringLiteral("status-board"),
                                                [](WorkflowsViewModel &m) { m.setTab(QStringLiteral("App")); })},
                {"triggers", navigateTo("triggers")},
                {"triggers-create", triggersCreate, triggersCreateDone},
            },
    };
}

} // namespace Quenlark
