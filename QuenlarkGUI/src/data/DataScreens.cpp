#include "data/DataScreens.h"

#include "data/MemoryViewModel.h"
#include "data/PromptsViewModel.h"
#include "data/SQLBrowserViewModel.h"
#include "data/ScoresViewModel.h"
#include "data/SearchViewModel.h"
#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "notifications/SaveFailureNotice.h"
#include "terminal/NeovimEditing.h"
#include "terminal/TerminalServices.h"

namespace Quenlark {

namespace {

using Kind = NavDestination::Kind;

// The router shows the memory screen without a workflow scope.
QObject *makeMemoryModel(const ScreenContext &context) {
    return new MemoryViewModel(context.client, std::nullopt, context.window.windowObject());
}

// Neovim is looked up over the terminals' child environment, off the main
// thread. A save that fails is told in a toast as well as on the screen.
QObject *makePromptsModel(const ScreenContext &context) {
    auto *model = new PromptsViewModel(context.client, &context.window.appSettings(), context.window.terminalServices(),
                                       &NeovimEditing::findInTerminalEnvironment, context.window.windowObject());
    // The screen keeps the edits for the user's next save.
    auto notice = std::make_shared<SaveFailureNotice>(&context.window.appNotifications(), QStringLiteral("Prompt"),
                                                      SaveFailureNotice::Retry::userSaves);
    QObject::connect(model, &PromptsViewModel::stateChanged, model,
                     [model, notice] { notice->finished(model->saveErrorText()); });
    return model;
}

QObject *makeSQLBrowserModel(const ScreenContext &context) {
    return new SQLBrowserViewModel(context.client, context.window.windowObject());
}

// The router opens the scores screen on the first listed run.
QObject *makeScoresModel(const ScreenContext &context) {
    return new ScoresViewModel(context.client, std::nullopt, &DataText::CostClock::system,
                               context.window.windowObject());
}

QObject *makeSearchModel(const ScreenContext &context) {
    return new SearchViewModel(context.client, context.window.windowObject());
}

// `action` on a data screen's model once its first load has ended (the data
// screens tell of it through stateChanged).
template <typename Model>
bool dataScreenWith(TourContext &c, const QString &caseName, std::function<void(Model &)> action) {
    c.screen->closeRunSnapshots();
    if (!c.screen->navigate(caseName))
        return false;
    auto *model = qobject_cast<Model *>(c.screen->screenModel());
    if (!model)
        return false;
    if (!model->isLoading()) {
        action(*model);
        return true;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(model, &Model::stateChanged, model, [model, action, connection] {
        if (model->isLoading())
            return;
        QObject::disconnect(*connection);
        action(*model);
    });
    return true;
}

// The prompts screen with the demo's review prompt selected, on its inputs.
bool promptsWithReview(TourContext &c) {
    return dataScreenWith<PromptsViewModel>(c, QStringLiteral("prompts"), [](PromptsViewModel &m) {
        m.requestSelection(QStringLiteral("review"));
        m.setTab(QStringLiteral("Inputs"));
    });
}

// The memory screen's recall mode with the hits of one query.
bool memoryRecall(TourContext &c) {
    return dataScreenWith<MemoryViewModel>(c, QStringLiteral("memory"), [](MemoryViewModel &m) {
        m.showRecall();
        m.setRecallQuery(QStringLiteral("review tone"));
        m.startRecall();
    });
}

// The SQL browser with the runs overview in the result grid.
bool sqlWithOverview(TourContext &c) {
    return dataScreenWith<SQLBrowserViewModel>(c, QStringLiteral("sql"), [](SQLBrowserViewModel &m) {
        m.setQueryText(QStringLiteral("SELECT run_id, workflow_name, status, score_count, mean_score\n"
                                      "FROM run_overview ORDER BY started_at_ms DESC"));
        m.runQuery();
    });
}

// The scores screen on the newest finished run (the demo's newest runs are
// still under way and have no evaluations yet), on the given tab.
std::function<bool(TourContext &)> scoresOfFinishedRun(QString tab) {
    return [tab](TourContext &c) {
        return dataScreenWith<ScoresViewModel>(c, QStringLiteral("scores"), [tab](ScoresViewModel &m) {
            m.setTab(tab);
            for (const RunSummary &run : m.runs())
                if (run.status == RunStatus::finished) {
                    m.chooseRun(QString::fromStdString(run.runId));
                    return;
                }
        });
    };
}

// The search screen with the demo's code hits for one query.
bool searchCode(TourContext &c) {
    c.screen->closeRunSnapshots();
    if (!c.screen->navigate(QStringLiteral("search")))
        return false;
    auto *model = qobject_cast<SearchViewModel *>(c.screen->screenModel());
    if (!model)
        return false;
    model->setQuery(QStringLiteral("review"));
    model->submit();
    return true;
}

} // namespace

ScreenWiring dataScreens() {
    return {
        .routes =
            {
                {Kind::prompts,
                 "view.prompts",
                 "PromptsView",
                 QUrl("qrc:/qt/qml/Quenlark/Data/PromptsView.qml"),
                 &makePromptsModel,
                 {},
                 {},
                 "Prompts"},
                {Kind::scores,
                 "view.scores",
                 "ScoresView",
                 QUrl("qrc:/qt/qml/Quenlark/Data/ScoresView.qml"),
                 &makeScoresModel,
                 {},
                 {},
                 "Scores"},
                {Kind::memory,
                 "view.memory",
                 "MemoryView",
                 QUrl("qrc:/qt/qml/Quenlark/Data/MemoryView.qml"),
                 &makeMemoryModel,
                 {},
                 {},
                 "Memory"},
                {Kind::search,
                 "view.search",
                 "SearchView",
                 QUrl("qrc:/qt/qml/Quenlark/Data/SearchView.qml"),
                 &makeSearchModel,
                 {},
                 {},
                 "Search"},
                {Kind::sql,
                 "view.sql",
                 "SQLBrowserView",
                 QUrl("qrc:/qt/qml/Quenlark/Data/SQLBrowserView.qml"),
                 &makeSQLBrowserModel,
                 {},
                 {},
                 "SQL Browser"},
            },
        .tourStops =
            {
                {"prompts", promptsWithReview},
                {"scores", scoresOfFinishedRun(QStringLiteral("Summary"))},
                {"scores-metrics", scoresOfFinishedRun(QStringLiteral("Metrics"))},
                {"memory", navigateTo("memory")},
                {"memory-recall", memoryRecall},
                {"search", searchCode},
                {"sql", sqlWithOverview},
            },
    };
}

} // namespace Quenlark
