#include "vcs/VcsScreens.h"

#include "gateway/QuenlarkClient.h"
#include "vcs/ChangesViewModel.h"
#include "vcs/VCSDashboardViewModel.h"

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// The changes screen preselects the dashboard's change once it is listed.
QObject *makeChangesModel(const ScreenContext &context) {
    const auto &initial = context.window.changesInitialID();
    return new ChangesViewModel(context.client, initial ? std::optional(initial->toStdString()) : std::nullopt,
                                ChangesViewModel::Mode::changes, context.window.windowObject());
}

// A change row of the version-control dashboard opens it on the changes screen.
QObject *makeVCSDashboardModel(const ScreenContext &context) {
    ScreenWindowPointer shown(context.window);
    return new VCSDashboardViewModel(
        context.client,
        [shown](const PelloryChange &change) {
            if (!shown)
                return;
            shown->setChangesInitialID(QString::fromStdString(change.changeID));
            shown->navigate(QStringLiteral("changes"));
        },
        context.window.uiTesting(), context.window.windowObject());
}

std::optional<QString> changesKey(const NavDestination &, const ScreenPreselections &chosen) {
    return chosen.changesInitialID.value_or(QStringLiteral("changes-default"));
}

// The changes screen with `action` run on its model as soon as it is built:
// the tab or mode it sets holds while the screen loads.
std::function<bool(TourContext &)> changesWith(std::function<void(ChangesViewModel &)> action) {
    return [action](TourContext &c) {
        c.screen->closeRunSnapshots();
        if (!c.screen->navigate(QStringLiteral("changes")))
            return false;
        auto *model = qobject_cast<ChangesViewModel *>(c.screen->screenModel());
        if (model)
            action(*model);
        return model != nullptr;
    };
}

} // namespace

ScreenWiring vcsScreens() {
    return {
        .routes =
            {
                {Kind::vcsDashboard,
                 "view.vcsDashboard",
                 "VCSDashboardView",
                 QUrl("qrc:/qt/qml/Quenlark/Vcs/VCSDashboardView.qml"),
                 &makeVCSDashboardModel,
                 {},
                 {},
                 "VCSDashboard"},
                {Kind::changes,
                 "view.changes",
                 "ChangesView",
                 QUrl("qrc:/qt/qml/Quenlark/Vcs/ChangesView.qml"),
                 &makeChangesModel,
                 {},
                 &changesKey,
                 "Changes"},
            },
        .tourStops =
            {
                {"vcs-dashboard", navigateTo("vcsDashboard")},
                {"changes", changesWith([](ChangesViewModel &m) { m.selectDetailTab(QStringLiteral("Diff")); })},
                {"changes-working-copy",
                 changesWith([](ChangesViewModel &m) { m.selectMode(QStringLiteral("Status")); })},
            },
    };
}

} // namespace Quenlark
