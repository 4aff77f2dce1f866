#include "dashboard/DashboardScreens.h"

#include "dashboard/AgentsViewModel.h"
#include "dashboard/ApprovalsViewModel.h"
#include "dashboard/DashboardViewModel.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/AppNotifications.h"

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// The dashboard adds run tabs for the active runs it loads, opens a run's
// live chat from its rows, and takes a workflow row to the workflows screen.
QObject *makeDashboardModel(const ScreenContext &context) {
    ScreenWindowPointer shown(context.window);
    return new DashboardViewModel(
        context.client,
        [shown](const std::vector<RunSummary> &runs) {
            if (shown)
                shown->syncRunTabs(runs);
        },
        [shown](const RunSummary &run, const std::optional<QString> &nodeId) {
            if (shown)
                shown->openRunTabForRun(run, nodeId);
        },
        [shown](const Workflow &workflow) {
            if (!shown)
                return;
            shown->setWorkflowsInitialID(QString::fromStdString(workflow.id));
            shown->navigate(QStringLiteral("workflows"));
        },
        context.window.uiTesting(), context.window.windowObject());
}

QObject *makeApprovalsModel(const ScreenContext &context) {
    return new ApprovalsViewModel(context.client, &context.window.appNotifications(), {},
                                  context.window.windowObject());
}

QObject *makeAgentsModel(const ScreenContext &context) {
    return new AgentsViewModel(context.client, context.window.windowObject());
}

// The dashboard with one of its tabs selected once its load has ended.
std::function<bool(TourContext &)> dashboardTab(const QString &tab) {
    return [tab](TourContext &c) {
        c.screen->closeRunSnapshots();
        if (!c.screen->navigate(QStringLiteral("dashboard")))
            return false;
        whenLoaded(qobject_cast<DashboardViewModel *>(c.screen->screenModel()),
                   std::function<void(DashboardViewModel &)>([tab](DashboardViewModel &m) { m.selectTab(tab); }));
        return true;
    };
}

// The approvals screen in the given list mode once its load has ended, then
// `action` on its model.
std::function<bool(TourContext &)> approvalsIn(bool history, std::function<void(ApprovalsViewModel &)> action) {
    return [history, action](TourContext &c) {
        c.screen->closeRunSnapshots();
        if (!c.screen->navigate(QStringLiteral("approvals")))
            return false;
        auto *model = qobject_cast<ApprovalsViewModel *>(c.screen->screenModel());
        whenLoaded(model, std::function<void(ApprovalsViewModel &)>([history, action](ApprovalsViewModel &m) {
                       if (m.showHistory() == history) {
                           action(m);
                           return;
                       }
                       m.toggleHistory();
                       whenLoaded(&m, action);
                   }));
        return model != nullptr;
    };
}

} // namespace

ScreenWiring dashboardScreens() {
    return {
        .routes =
            {
                // The dashboard logs its own appearing and going away.
                {Kind::dashboard,
                 "view.dashboard",
                 "",
                 QUrl("qrc:/qt/qml/Quenlark/Dashboard/DashboardView.qml"),
                 &makeDashboardModel,
                 {},
                 {},
                 "Dashboard"},
                {Kind::agents,
                 "view.agents",
                 "AgentsView",
                 QUrl("qrc:/qt/qml/Quenlark/Dashboard/AgentsView.qml"),
                 &makeAgentsModel,
                 {},
                 {},
                 "Agents"},
                {Kind::approvals,
                 "view.approvals",
                 "ApprovalsView",
                 QUrl("qrc:/qt/qml/Quenlark/Dashboard/ApprovalsView.qml"),
                 &makeApprovalsModel,
                 {},
                 {},
                 "Approvals"},
            },
        .tourStops =
            {
                {"dashboard", navigateTo("dashboard")},
                {"dashboard-runs", dashboardTab(QStringLiteral("Runs"))},
                {"dashboard-landings", dashboardTab(QStringLiteral("Landings"))},
                {"agents", navigateTo("agents")},
                {"approvals", navigateTo("approvals")},
                {"approvals-history", approvalsIn(true, [](ApprovalsViewModel &) {})},
                {"approvals-deny-dialog", approvalsIn(false, [](ApprovalsViewModel &m) { m.requestDenySelected(); }),
                 [](TourContext &c) {
                     if (auto *m = qobject_cast<ApprovalsViewModel *>(c.screen->screenModel()))
                         m->cancelDeny();
                 }},
            },
    };
}

} // namespace Quenlark
