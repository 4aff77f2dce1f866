/*
 * Supplies the wiring of the hosted-repository screens: the routes that pair a destination with
 * its QML page and model factory, and the tour stops that bring these screens into a set state. A
 * tour stop navigates first, then takes the model of the screen now shown and acts on it once its
 * list has loaded. The long-line stop goes one step further and works on the QML items themselves,
 * after the landing's diff has been asked for.
 */
#include "hosted/HostedScreens.h"

#include "diff/UnifiedDiffModel.h"
#include "gateway/QuenlarkClient.h"
#include "hosted/IssuesViewModel.h"
#include "hosted/LandingDiffRows.h"
#include "hosted/LandingsViewModel.h"
#include "hosted/PelloryWorkflowsViewModel.h"

#include <QQuickItem>

#include <algorithm>

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

QObject *makeIssuesModel(const ScreenContext &context) {
    return new IssuesViewModel(context.client, context.window.windowObject());
}

QObject *makeLandingsModel(const ScreenContext &context) {
    return new LandingsViewModel(context.client, context.window.windowObject());
}

QObject *makePelloryWorkflowsModel(const ScreenContext &context) {
    return new PelloryWorkflowsViewModel(context.client, currentDate, context.window.windowObject());
}

// A hosted-repository screen with `action` run on its model once its first
// list load has ended.
template <typename Model>
std::function<bool(TourContext &)> hostedScreen(const char *destination, std::function<void(Model &)> action) {
    // Both captures are copies because the stop runs long after this call has returned;
    // destination is only a pointer, so it must name a string that lives on, such as a literal.
    // False means that navigation was refused or the screen's model has another type. True does
    // not say that the action found what it looked for.
    return [destination, action](TourContext &c) {
        c.screen->closeRunSnapshots();
        if (!c.screen->navigate(QString::fromLatin1(destination)))
            return false;
        // The model is fetched only after navigating, since before that the screen's model would
        // be that of the previous screen.
        auto *model = qobject_cast<Model *>(c.screen->screenModel());
        if (!model)
            return false;
        whenSettled(model, &Model::stateChanged,
                    std::function<bool(const Model &)>([](const Model &m) { return !m.isLoading(); }), action);
        return true;
    };
}

// The landings screen with the landing of `number` selected on `tab`.
std::function<bool(TourContext &)> landingOn(int number, const QString &tab) {
    // Selection goes by position in the filtered list, not by landing number, so the number is
    // searched for first. If the filter hides it or it does not exist, selection and tab stay as
    // they are.
    return hostedScreen<LandingsViewModel>("landings", [number, tab](LandingsViewModel &m) {
        const auto &shown = m.filteredLandings();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].number == number) {
                m.selectLandingAt(int(i));
                m.chooseTab(tab);
                return;
            }
        }
    });
}

// The first landing's diff with its long prompt line scrolled sideways and
// that line and the one above it selected, the list focused.
bool landingDiffLongLine(TourContext &c) {
    if (!landingOn(1, QStringLiteral("Diff"))(c))
        return false;
    // The diff list appears only after the landing is loaded and selected, so the step answers
    // false until everything it needs is there and changes nothing before that.
    holdTourUntil(c, [](QQuickItem *root) {
        QQuickItem *list = findTourItem(root, QStringLiteral("landings.diff.list"));
        auto *rows = list ? qobject_cast<LandingDiffRows *>(list->property("model").value<QObject *>()) : nullptr;
        if (!rows || !list->isVisible())
            return false;
        // Finds the first row whose text starts with the wanted words. Rows without a section
        // model or with a negative line index hold no diff line and are passed over.
        int longRow = -1;
        for (int r = 0; r < rows->rowCount() && longRow < 0; ++r) {
            const QModelIndex at = rows->index(r);
            auto *section = rows->data(at, LandingDiffRows::DiffModelRole).value<UnifiedDiffModel *>();
            const int line = rows->data(at, LandingDiffRows::DiffRowRole).toInt();
            if (section && line >= 0 &&
                section->data(section->index(line), UnifiedDiffModel::TextRole)
                    .toString()
                    .startsWith(QLatin1String("For each finding")))
                longRow = r;
        }
        const qreal room = list->property("textRoom").toReal();
        // Row 0 is refused along with -1 for not found, because the row above is selected too. No
        // scroll room means that there is nothing to scroll sideways yet.
        if (longRow < 1 || room <= 0)
            return false;
        // Never scrolls past the room there is: a room of 90 gives 90, a room of 400 gives 160.
        list->setProperty("textScroll", std::min<qreal>(room, 160));
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, longRow), Q_ARG(int, 1)); // ListView.Center
        // The row above comes first and the long row joins it: with the long row at 12, rows 11
        // and 12 end up selected.
        rows->selectRow(longRow - 1, false);
        rows->selectRow(longRow, true);
        list->forceActiveFocus();
        return true;
    });
    return true;
}

} // namespace

// The names given to navigateTo, landingOn and hostedScreen must be ones that navigate accepts, or
// the stop returns false. Each hostedScreen type must likewise match the model its route's factory
// makes.
ScreenWiring hostedScreens() {
    return {
        .routes =
            {
                {Kind::pelloryWorkflows,
                 "view.pelloryWorkflows",
                 "PelloryWorkflowsView",
                 QUrl("qrc:/qt/qml/Quenlark/Hosted/PelloryWorkflowsView.qml"),
                 &makePelloryWorkflowsModel,
                 {},
                 {},
                 "Quenlark Workflows"},
                {Kind::landings,
                 "view.landings",
                 "LandingsView",
                 QUrl("qrc:/qt/qml/Quenlark/Hosted/LandingsView.qml"),
                 &makeLandingsModel,
                 {},
                 {},
                 "Landings"},
                {Kind::issues,
                 "view.issues",
                 "IssuesView",
                 QUrl("qrc:/qt/qml/Quenlark/Hosted/IssuesView.qml"),
                 &makeIssuesModel,
                 {},
                 {},
                 "Issues"},
            },
        .tourStops =
            {
                {"pellory-workflows", navigateTo("pelloryWorkflows")},
                {"landings", landingOn(3, QStringLiteral("Info"))},
                {"landing-diff", landingOn(1, QStringLiteral("Diff"))},
                {"landing-diff-long-line", landingDiffLongLine},
                {"issues", hostedScreen<IssuesViewModel>(
                               "issues", [](IssuesViewModel &m) { m.selectIssue(QStringLiteral("iss_7f3a9c")); })},
            },
    };
}

} // namespace Quenlark
