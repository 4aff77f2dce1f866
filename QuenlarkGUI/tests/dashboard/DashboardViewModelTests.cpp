// The dashboard's loads over a scripted engine: both batches in flight at
// once, superseded loads at each of their three waits (log lines read back
// from app.log), the paths without a project or a hosted repository, failures
// per source and of the whole core, and a screen that goes away mid-load.

#include "dashboard/DashboardViewModel.h"

#include "foundation/FileLogWriter.h"
#include "gateway/QuenlarkClient.h"
#include "runkit/RunPresentation.h"
#include "support/ScriptedDispatcher.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

// The application log of this test program goes to a folder of its own.
const bool privateLogFolder = [] {
    const QString folder = QDir::tempPath() + QStringLiteral("/quenlark-dashboard-tests-%1").arg(getpid());
    qputenv("XDG_STATE_HOME", folder.toLocal8Bit());
    return true;
}();

json run(const char *id, const char *status, std::optional<std::int64_t> start) {
    json r{{"runId", id}, {"workflowName", "review"}, {"status", status}};
    if (start)
        r["startedAtMs"] = *start;
    return r;
}

std::string runsReply(const std::vector<json> &runs) { return json{{"runs", runs}}.dump(); }

const std::string runsJson = runsReply(
    {run("run-old", "finished", 5), run("run-new", "running", 9), run("run-gate", "waiting-approval", std::nullopt)});
const std::string workflowsJson =
    json{{"workflows", {{{"id", "hello"}, {"name", "hello"}, {"status", "active"}}}}}.dump();
const std::string approvalsJson =
    json{{"approvals",
          {{{"id", "run-gate:gate:0"}, {"runId", "run-gate"}, {"nodeId", "gate"}, {"status", "pending"}},
           {{"id", "run-x:gate:0"}, {"runId", "run-x"}, {"nodeId", "gate"}, {"status", "approved"}}}}}
        .dump();
const std::string repoJson = json{{"name", "demo"}, {"full_name", "quenlark/demo"}}.dump();
const std::string landingsJson = json::array({{{"number", 1}, {"title", "Open one"}, {"state", "open"}},
                                              {{"number", 2}, {"title", "Merged one"}, {"state", "merged"}}})
                                     .dump();
const std::string issuesJson = json::array({{{"number", 1}, {"title", "Bug"}, {"state", "open"}}}).dump();
const std::string workspacesJson = json::array({{{"id", "ws-1"}, {"name", "main"}, {"status", "running"}},
                                                {{"id", "ws-2"}, {"name", "old"}, {"status", "suspended"}}})
                                       .dump();

const std::vector<std::string> coreMethods{"listRuns", "listWorkflows", "listPendingApprovals"};
const std::vector<std::string> hostedMethods{"listLandings", "listIssues", "listWorkspaces"};

struct Dashboard : ::testing::Test {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    std::vector<std::vector<std::string>> autoPopulated;
    std::unique_ptr<DashboardViewModel> model;

    void SetUp() override {
        ASSERT_TRUE(privateLogFolder);
        FileLogWriter::shared().waitForBackgroundAppends();
        FileLogWriter::shared().clear();
        engine->answer("hasQuenlarkProject", "true");
        model = std::make_unique<DashboardViewModel>(
            &client,
            [this](const std::vector<RunSummary> &runs) {
                std::vector<std::string> ids;
                for (const auto &r : runs)
                    ids.push_back(r.runId);
                autoPopulated.push_back(ids);
            },
            nullptr, nullptr);
    }
    void TearDown() override { engine->releaseAll(); }

    // Answers every method but those the test scripts itself.
    static void answerEverything(ScriptedDispatcher &engine, const std::vector<std::string> &except = {}) {
        for (const auto &[method, reply] : std::map<std::string, std::string>{{"listRuns", runsJson},
                                                                              {"listWorkflows", workflowsJson},
                                                                              {"listPendingApprovals", approvalsJson},
                                                                              {"getCurrentRepo", repoJson},
                                                                              {"listLandings", landingsJson},
                                                                              {"listIssues", issuesJson},
                                                                              {"listWorkspaces", workspacesJson}})
            if (std::find(except.begin(), except.end(), method) == except.end())
                engine.answer(method, reply);
    }
    void answerEverything(const std::vector<std::string> &except = {}) { answerEverything(*engine, except); }
    void hold(const std::string &method, const std::string &reply, int gate, bool ok = true) {
        engine->script(method, {reply, ok, gate});
    }
    bool called(const std::vector<std::string> &methods, int times = 1) {
        return std::all_of(methods.begin(), methods.end(), [&](const auto &m) { return engine->count(m) >= times; });
    }

    static std::vector<LogEntry> log() {
        FileLogWriter::shared().waitForBackgroundAppends();
        return FileLogWriter::shared().readRecentEntries(10000);
    }
    static std::vector<LogEntry> entries(const std::string &message) {
        std::vector<LogEntry> found;
        for (auto &entry : log())
            if (entry.message == message)
                found.push_back(entry);
        return found;
    }
    static std::string meta(const LogEntry &entry, const std::string &key) {
        return entry.metadata && entry.metadata->contains(key) ? entry.metadata->at(key) : "(absent)";
    }
    std::vector<std::string> runIds() const {
        std::vector<std::string> ids;
        for (const auto &r : model->runs())
            ids.push_back(r.runId);
        return ids;
    }
};

} // namespace

TEST_F(Dashboard, EachBatchIsInFlightAtOnceAndAppliedTogether) {
    answerEverything(
        {"listRuns", "listWorkflows", "listPendingApprovals", "listLandings", "listIssues", "listWorkspaces"});
    for (const auto &method : coreMethods)
        engine->script(method, {method == "listRuns"        ? runsJson
                                : method == "listWorkflows" ? workflowsJson
                                                            : approvalsJson,
                                true, 1});
    hold("listLandings", landingsJson, 2);
    hold("listIssues", issuesJson, 2);
    hold("listWorkspaces", workspacesJson, 2);
    QAbstractItemModelTester runsTester(model->runsModel());
    QAbstractItemModelTester landingsTester(model->landingsModel());

    auto load = model->loadAll();
    // All three core requests reach the engine while each is held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return called(coreMethods); }, 5000));
    EXPECT_EQ(engine->count("getCurrentRepo"), 0);
    EXPECT_TRUE(model->runs().empty());
    EXPECT_TRUE(model->isLoading());
    engine->release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return called(hostedMethods); }, 5000));
    // The core lists are applied, the hosted tabs offered, the old hosted lists still shown.
    EXPECT_EQ(runIds(), (std::vector<std::string>{"run-new", "run-old", "run-gate"}));
    EXPECT_EQ(model->repoName(), QStringLiteral("quenlark/demo"));
    EXPECT_TRUE(model->hasPelloryTransport());
    EXPECT_TRUE(model->landings().empty());
    engine->release(2);
    QCoro::waitFor(std::move(load));

    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->sourceErrors().empty());
    EXPECT_FALSE(model->hasError());
    ASSERT_EQ(autoPopulated.size(), 1u);
    EXPECT_EQ(autoPopulated[0], runIds());
    EXPECT_EQ(engine->argumentsOf("listIssues").at(0)["state"], "open");
    EXPECT_TRUE(engine->argumentsOf("listLandings").at(0)["state"].is_null());
    EXPECT_EQ(model->landings().size(), 2u);
    EXPECT_EQ(model->approvalsModel()->rowCount(), 1); // only the pending one

    const QVariantList cards = model->primaryStatCards() + model->hostedStatCards();
    QStringList values;
    for (const auto &card : cards)
        values << card.toMap()["value"].toString();
    // Active (running + waiting), pending, workflows, failed; open landings, open issues, active workspaces.
    EXPECT_EQ(values.join(u' '), QStringLiteral("2 1 1 0 1 1 1"));
    EXPECT_EQ(model->indicators().size(), 3);

    const auto complete = entries("DashboardView.loadAll complete");
    ASSERT_EQ(complete.size(), 1u);
    EXPECT_EQ(meta(complete[0], "failed_sources"), "0");
    const auto core = entries("DashboardView quenlark sources loaded");
    ASSERT_EQ(core.size(), 1u);
    EXPECT_EQ(meta(core[0], "runs_count"), "3");
    EXPECT_EQ(meta(core[0], "approvals_failed"), "false");
    // The dashboard's timed calls end " complete" (the other screens' " completed").
    for (const char *operation : {"DashboardView.listRuns"}) {
        EXPECT_EQ(entries(std::string(operation) + " complete").size(), 1u) << operation;
        EXPECT_TRUE(entries(std::string(operation) + " completed").empty()) << operation;
    }
    ASSERT_EQ(entries("DashboardView.loadAll start").size(), 1u);
    EXPECT_EQ(meta(entries("DashboardView.loadAll start")[0], "generation"), "1");
}

TEST_F(Dashboard, ALoadOvertakenAtAnyWaitChangesNothingAfterIt) {
    struct Case {
        std::string heldMethod;
        std::string heldReply;
        std::string freshReply;
        std::string supersededLine;
    };
    const std::vector<Case> cases{
        {"listRuns", runsReply({run("run-stale", "running", 1)}), runsJson,
         "DashboardView.loadAll superseded after quenlark fetch"},
        {"getCurrentRepo", json{{"name", "stale"}}.dump(), repoJson,
         "DashboardView.loadAll superseded after getCurrentRepo"},
        {"listLandings", json::array({{{"number", 9}, {"title", "Stale"}, {"state", "open"}}}).dump(), landingsJson,
         "DashboardView.loadAll superseded after pellory fetch"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heldMethod);
        FileLogWriter::shared().waitForBackgroundAppends();
        FileLogWriter::shared().clear();
        auto engine = std::make_shared<ScriptedDispatcher>();
        engine->answer("hasQuenlarkProject", "true");
        engine->script(c.heldMethod, {c.heldReply, true, 7});
        engine->script(c.heldMethod, {c.freshReply});
        answerEverything(*engine, {c.heldMethod});
        QuenlarkClient client(std::string("/tmp"), engine);
        int populated = 0;
        DashboardViewModel model(
            &client, [&](const std::vector<RunSummary> &) { ++populated; }, nullptr, nullptr);

        auto older = model.loadAll();
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count(c.heldMethod) == 1; }, 5000));
        QCoro::waitFor(model.loadAll());
        const auto runsAfterNewer = model.runs();
        const auto landingsAfterNewer = model.landings();
        EXPECT_FALSE(model.isLoading());
        engine->release(7);
        QCoro::waitFor(std::move(older));

        EXPECT_EQ(model.runs().size(), 3u);
        EXPECT_EQ(model.runs().front().runId, runsAfterNewer.front().runId);
        EXPECT_EQ(model.landings(), landingsAfterNewer);
        EXPECT_EQ(model.landings().size(), 2u);
        EXPECT_EQ(model.repoName(), QStringLiteral("quenlark/demo"));
        EXPECT_FALSE(model.isLoading());
        const auto superseded = entries(c.supersededLine);
        ASSERT_EQ(superseded.size(), 1u);
        EXPECT_EQ(meta(superseded[0], "generation"), "1");
        EXPECT_EQ(entries("DashboardView.loadAll complete").size(), 1u); // the newer load's only
        EXPECT_EQ(populated, c.heldMethod == "listRuns" ? 1 : 2);
        engine->releaseAll();
    }
}

TEST_F(Dashboard, ARepositoryFailureOfAnOvertakenLoadEndsSilently) {
    answerEverything({"getCurrentRepo"});
    engine->script("getCurrentRepo", {"no repository", false, 3});
    engine->script("getCurrentRepo", {repoJson});
    auto older = model->loadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("getCurrentRepo") == 1; }, 5000));
    QCoro::waitFor(model->loadAll());
    engine->release(3);
    QCoro::waitFor(std::move(older));
    EXPECT_TRUE(model->hasPelloryTransport());
    EXPECT_EQ(model->landings().size(), 2u);
    EXPECT_TRUE(entries("DashboardView getCurrentRepo failed; pellory transport disabled").empty());
    EXPECT_EQ(entries("DashboardView.loadAll complete").size(), 1u);
}

TEST_F(Dashboard, WithoutProjectOrRepositoryNoCoreCallsAndHostedTabsGo) {
    answerEverything();
    QCoro::waitFor(model->loadAll());
    model->selectTab(QStringLiteral("Issues"));
    ASSERT_EQ(model->tab(), DashboardTab::issues);
    const int runsCalls = engine->count("listRuns");

    engine->answer("hasQuenlarkProject", "false");
    engine->fail("getCurrentRepo", "not a repository");
    QCoro::waitFor(model->loadAll());

    EXPECT_EQ(engine->count("listRuns"), runsCalls);
    EXPECT_EQ(engine->count("listWorkflows"), runsCalls);
    EXPECT_EQ(engine->count("listPendingApprovals"), runsCalls);
    EXPECT_FALSE(model->hasQuenlarkProject());
    EXPECT_TRUE(model->runs().empty());
    EXPECT_FALSE(model->hasPelloryTransport());
    EXPECT_FALSE(model->repoName().has_value());
    EXPECT_TRUE(model->landings().empty());
    EXPECT_TRUE(model->workspaces().empty());
    EXPECT_TRUE(model->sourceErrors().empty());
    EXPECT_EQ(model->tab(), DashboardTab::overview);
    EXPECT_EQ(model->availableTabNames().size(), 4);
    EXPECT_EQ(autoPopulated.size(), 1u); // not called without a project

    ASSERT_EQ(entries("DashboardView no quenlark project; cleared core data").size(), 1u);
    const auto reset = entries("DashboardView tab reset to overview");
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(meta(reset[0], "previous_tab"), "Issues");
    const auto warning = entries("DashboardView getCurrentRepo failed; pellory transport disabled");
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_NE(meta(warning[0], "error").find("not a repository"), std::string::npos);
    EXPECT_EQ(meta(entries("DashboardView.loadAll complete").back(), "failed_sources"), "0");
}

TEST_F(Dashboard, FailedSourcesShowAsDashesAndTheirPlaceholders) {
    answerEverything({"listRuns", "listIssues"});
    engine->fail("listRuns", "engine down");
    engine->fail("listIssues", "hosted down");
    QCoro::waitFor(model->loadAll());

    EXPECT_FALSE(model->hasError());
    ASSERT_EQ(autoPopulated.size(), 1u);
    EXPECT_TRUE(autoPopulated[0].empty()); // called with the empty list
    const auto failed = model->failedSources();
    EXPECT_EQ(failed, (DashboardFailedSources{DashboardDataSource::runs, DashboardDataSource::issues}));
    EXPECT_NE(model->sourceErrors().at(DashboardDataSource::runs).indexOf(QStringLiteral("engine down")), -1);
    EXPECT_EQ(model->partialFailureMessage(),
              QStringLiteral("Unable to load: Runs, Issues. Affected stats are unavailable."));
    const auto activeRuns = model->primaryStatCards()[0].toMap();
    EXPECT_EQ(activeRuns["value"].toString(), QStringLiteral("\u2014"));
    EXPECT_EQ(activeRuns["icon"].toString(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(activeRuns["colorName"].toString(), QStringLiteral("warning"));
    EXPECT_EQ(model->primaryStatCards()[2].toMap()["value"].toString(), QStringLiteral("1"));
    EXPECT_EQ(model->atAGlanceRows()[1].toMap()["detail"].toString(), QStringLiteral("Unavailable"));
    EXPECT_EQ(model->atAGlanceRows()[0].toMap()["detail"].toString(), QStringLiteral("2 total \u00B7 1 open"));

    const auto placeholders = model->placeholders();
    EXPECT_EQ(placeholders["Runs"].toMap()["message"].toString(), QStringLiteral("Unable to load runs"));
    EXPECT_EQ(placeholders["Issues"].toMap()["symbol"].toString(), QStringLiteral("exclamationmark.triangle"));
    EXPECT_FALSE(placeholders.contains(QStringLiteral("Landings")));

    const auto runsFailed = entries("DashboardView.loadRuns failed");
    ASSERT_EQ(runsFailed.size(), 1u);
    EXPECT_EQ(meta(runsFailed[0], "source"), "runs");
    EXPECT_EQ(entries("DashboardView.listRuns failed").size(), 1u);
    EXPECT_EQ(meta(entries("DashboardView.loadAll complete").back(), "failed_sources"), "2");
}

TEST_F(Dashboard, AllCoreSourcesFailedShowsTheErrorUntilRetry) {
    answerEverything(coreMethods);
    engine->fail("listRuns", "engine down");
    engine->fail("listWorkflows", "engine down too");
    engine->fail("listPendingApprovals", "and again");
    QCoro::waitFor(model->loadAll());
    ASSERT_TRUE(model->hasError());
    EXPECT_EQ(model->errorText(), model->sourceErrors().at(DashboardDataSource::runs));
    EXPECT_TRUE(model->hasPelloryTransport()); // the hosted sources still load
    EXPECT_EQ(model->issues().size(), 1u);
    EXPECT_EQ(entries("DashboardView all quenlark sources failed").size(), 1u);

    engine->answer("listRuns", runsJson);
    engine->answer("listWorkflows", workflowsJson);
    engine->answer("listPendingApprovals", approvalsJson);
    // Retry. The answers may all be in before it returns (the requests run
    // on the gateway's pool), so the load may already have ended.
    std::optional<bool> errorWhileLoading;
    int loadingChanges = 0;
    QObject::connect(model.get(), &DashboardViewModel::isLoadingChanged, model.get(), [&] { ++loadingChanges; });
    QObject::connect(model.get(), &DashboardViewModel::stateChanged, model.get(), [&] {
        if (model->isLoading())
            errorWhileLoading = model->hasError();
    });
    model->scheduleLoadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loadingChanges == 2; }, 5000));
    EXPECT_EQ(errorWhileLoading, false); // cleared as the load starts
    EXPECT_FALSE(model->hasError());
    EXPECT_EQ(model->runs().size(), 3u);
}

TEST_F(Dashboard, ALoadEndingAfterTheScreenIsGoneTouchesNothing) {
    answerEverything({"listRuns"});
    engine->script("listRuns", {runsJson, true, 4});
    auto load = model->loadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return engine->count("listRuns") == 1; }, 5000));
    model.reset();
    engine->release(4);
    QCoro::waitFor(std::move(load));
    EXPECT_TRUE(autoPopulated.empty());
    EXPECT_EQ(engine->count("getCurrentRepo"), 0);
    EXPECT_TRUE(entries("DashboardView.loadAll complete").empty());
}

// A reload rebuilds the rows of the runs that changed and no other: ten
// thousand rows made again per load cost the window its frames. Rows follow
// the runs in place (one changed, one new, one gone), with no reset.
TEST_F(Dashboard, AReloadChangesOnlyTheRowsOfRunsThatChanged) {
    std::vector<json> runs;
    for (int i = 0; i < 300; ++i)
        runs.push_back(run(("run-" + std::to_string(1000 + i)).c_str(), i % 10 ? "finished" : "running", 5000 - i));
    answerEverything({"listRuns"});
    engine->answer("listRuns", runsReply(runs));
    QCoro::waitFor(model->loadAll());
    QAbstractItemModel *rows = model->runsModel();
    QAbstractItemModelTester tester(rows);
    ASSERT_EQ(rows->rowCount(), 300);
    const auto runIdAt = [&](int row) { return rows->index(row, 0).data(CardListRowIdRole).toString().toStdString(); };
    EXPECT_EQ(runIdAt(0), "run-1000"); // newest first

    struct Counts {
        int changed = 0, changedRows = 0, inserted = 0, removed = 0, resets = 0;
    } counts;
    QObject::connect(rows, &QAbstractItemModel::dataChanged, [&](const QModelIndex &a, const QModelIndex &b) {
        ++counts.changed;
        counts.changedRows += b.row() - a.row() + 1;
    });
    QObject::connect(rows, &QAbstractItemModel::rowsInserted, [&] { ++counts.inserted; });
    QObject::connect(rows, &QAbstractItemModel::rowsRemoved, [&] { ++counts.removed; });
    QObject::connect(rows, &QAbstractItemModel::modelReset, [&] { ++counts.resets; });

    QCoro::waitFor(model->loadAll());
    EXPECT_EQ(counts.changedRows, 0) << "the same runs again";
    EXPECT_EQ(counts.inserted + counts.removed + counts.resets, 0);

    runs[7]["status"] = "failed";                                // one changed
    runs.erase(runs.begin() + 200);                              // one gone
    runs.insert(runs.begin(), run("run-0999", "running", 6000)); // one new, newest
    engine->answer("listRuns", runsReply(runs));
    QCoro::waitFor(model->loadAll());
    EXPECT_EQ(counts.resets, 0);
    EXPECT_EQ(counts.inserted, 1);
    EXPECT_EQ(counts.removed, 1);
    EXPECT_EQ(counts.changedRows, 1);
    ASSERT_EQ(rows->rowCount(), 300);
    EXPECT_EQ(runIdAt(0), "run-0999");
    ASSERT_EQ(model->runs()[8].status, RunStatus::failed);
    // The changed run's row reads the run of the new list, role by role.
    for (const auto &[role, name] : runRowRoleNames().asKeyValueRange())
        EXPECT_EQ(rows->index(8, 0).data(role), runRowRole(model->runs()[8], role)) << name.toStdString();
    EXPECT_EQ(rows->index(8, 0).data(RunRowStatusLabelRole).toString(), runStatusLabel(RunStatus::failed));
}
