// The keyboard of every list: the moves by step, page and to either end as a
// table over the shared helper, and the same walk through every list view
// model (approvals, tickets, workflows, the palette, runs, the hosted
// repository's issues, landings and workflows, and the data screens' memory
// facts, recall hits, prompts, SQL tables, scores runs and search results),
// each over a scripted engine with 25 rows, so no list moves its own way.

#include "controls/KeyboardList.h"
#include "dashboard/ApprovalsViewModel.h"
#include "data/MemoryViewModel.h"
#include "data/PromptsViewModel.h"
#include "data/SQLBrowserViewModel.h"
#include "data/ScoresViewModel.h"
#include "data/SearchViewModel.h"
#include "foundation/AppSettings.h"
#include "gateway/QuenlarkClient.h"
#include "hosted/IssuesViewModel.h"
#include "hosted/LandingsViewModel.h"
#include "hosted/PelloryWorkflowsViewModel.h"
#include "notifications/AppNotifications.h"
#include "palette/CommandPaletteViewModel.h"
#include "runs/RunsViewModel.h"
#include "support/ScriptedDispatcher.h"
#include "tickets/TicketsViewModel.h"
#include "workflows/WorkflowsViewModel.h"

#include "TicketsTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace keyboardlisttests {

using namespace Quenlark;
using nlohmann::json;
using testsupport::ScriptedDispatcher;

namespace {

using Move = KeyboardListMove;

TEST(KeyboardList, KeysAndTargets) {
    EXPECT_EQ(keyboardListMove(Qt::Key_Up), Move::previous);
    EXPECT_EQ(keyboardListMove(Qt::Key_PageDown), Move::pageDown);
    EXPECT_EQ(keyboardListMove(Qt::Key_End), Move::last);
    EXPECT_EQ(keyboardListMove(Qt::Key_Enter, Qt::KeypadModifier), Move::activate);
    EXPECT_EQ(keyboardListMove(Qt::Key_Down, Qt::ControlModifier), std::nullopt);
    EXPECT_EQ(keyboardListMove(Qt::Key_Down, Qt::ShiftModifier), std::nullopt);
    EXPECT_EQ(keyboardListMove(Qt::Key_A), std::nullopt);
    EXPECT_EQ(keyboardListRowForKey(4, 5, Qt::Key_Down), 4);
    EXPECT_EQ(keyboardListRowForKey(-1, 0, Qt::Key_Up), -1);
    EXPECT_EQ(keyboardListRowForKey(2, 5, Qt::Key_Return), std::nullopt);

    struct Case {
        int current, count;
        Move move;
        std::optional<int> target;
    };
    const Case cases[] = {
        {-1, 5, Move::next, 0},       {-1, 5, Move::previous, 4}, {-1, 5, Move::pageDown, 0},
        {-1, 5, Move::pageUp, 4},     {2, 5, Move::next, 3},      {2, 5, Move::previous, 1},
        {4, 5, Move::next, {}},       {0, 5, Move::previous, {}}, {3, 30, Move::pageDown, 13},
        {25, 30, Move::pageDown, 29}, {12, 30, Move::pageUp, 2},  {4, 30, Move::pageUp, 0},
        {7, 30, Move::first, 0},      {7, 30, Move::last, 29},    {0, 30, Move::first, {}},
        {29, 30, Move::last, {}},     {9, 5, Move::next, 0},      {0, 0, Move::next, {}},
        {-1, 0, Move::last, {}},      {2, 5, Move::activate, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(keyboardListTarget(c.current, c.count, c.move), c.target)
            << c.current << " of " << c.count << " move " << int(c.move);
}

constexpr int rowCount = 25;

// One list view model with 25 rows, seen through its keys and its selected row.
struct KeyedList {
    virtual ~KeyedList() = default;
    virtual int selectedRow() const = 0;
    virtual bool press(int key, int modifiers) = 0;
};

struct ApprovalsList final : KeyedList {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    AppNotifications toasts{nullptr};
    ApprovalsViewModel model{&client, &toasts, [] { return std::int64_t(1'797'000'000'000); }};
    ApprovalsList() {
        std::vector<json> items;
        for (int i = 0; i < rowCount; ++i)
            items.push_back({{"id", "a" + std::to_string(100 + i)},
                             {"runId", "run-" + std::to_string(i)},
                             {"nodeId", "gate"},
                             {"status", "pending"},
                             {"requestedAt", std::int64_t(1'796'999'000'000) - i}});
        engine->answer("listPendingApprovals", json{{"approvals", items}}.dump());
        QCoro::waitFor(model.refresh());
    }
    ~ApprovalsList() override { engine->releaseAll(); }
    int selectedRow() const override { return model.selectedRow(); }
    bool press(int key, int modifiers) override { return model.moveSelection(key, modifiers); }
};

struct TicketsList final : KeyedList {
    QTemporaryDir folder;
    std::shared_ptr<ticketstest::TicketEngine> engine = std::make_shared<ticketstest::TicketEngine>();
    QuenlarkClient client{folder.path().toStdString(), engine};
    AppSettings settings{folder.filePath(QStringLiteral("settings.ini"))};
    TicketsViewModel model{&client, &settings, {}, [] { return std::optional<QString>(); }};
    TicketsList() {
        std::vector<json> tickets;
        for (int i = 0; i < rowCount; ++i)
            tickets.push_back(ticketstest::ticketJson("t" + std::to_string(100 + i), "Ticket"));
        engine->scripted->answer("listTickets", ticketstest::ticketsReply(tickets));
        model.appear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    }
    ~TicketsList() override { engine->scripted->releaseAll(); }
    int selectedRow() const override { return model.selectedRow(); }
    bool press(int key, int modifiers) override { return model.moveSelection(key, modifiers); }
};

struct WorkflowsList final : KeyedList {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    WorkflowsViewModel model{&client, {}, std::nullopt};
    WorkflowsList() {
        json workflows = json::array();
        for (int i = 0; i < rowCount; ++i) {
            const std::string name = "w" + std::to_string(100 + i);
            workflows.push_back(
                {{"id", name}, {"name", name}, {"relativePath", ".quenlark/workflows/" + name + ".tsx"}});
        }
        engine->answer("listWorkflows", json{{"workflows", workflows}}.dump());
        engine->answer("listRuns", json{{"runs", json::array()}}.dump());
        model.appear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.workflows().size() == std::size_t(rowCount); }, 5000));
    }
    ~WorkflowsList() override { engine->releaseAll(); }
    int selectedRow() const override { return model.selectedRow(); }
    bool press(int key, int modifiers) override { return model.moveSelection(key, modifiers); }
};

// The hosted repository's lists: 25 issues, landings and repository workflows.
template <typename Model> struct HostedList final : KeyedList {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    Model model{&client};
    HostedList(const char *method, const char *key, const std::function<json(int)> &row) {
        json rows = json::array();
        for (int i = 0; i < rowCount; ++i)
            rows.push_back(row(i));
        engine->answer(method, json{{key, rows}}.dump());
        model.appear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model.isLoading(); }, 5000));
    }
    ~HostedList() override { engine->releaseAll(); }
    int selectedRow() const override { return model.selectedIndex(); }
    bool press(int key, int modifiers) override { return model.moveSelection(key, modifiers); }
};

json hostedItem(const char *prefix, int i) {
    return {{"id", prefix + std::to_string(100 + i)}, {"number", 100 + i}, {"title", "Item"}, {"state", "open"}};
}

// The runs list keeps its row in the view; its keys move over the run rows,
// passing the section titles by, so the walk counts runs.
struct RunsList final : KeyedList {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    AppNotifications toasts{nullptr};
    RunsViewModel model{&client, &toasts};
    int row = -1;
    RunsList() {
        json runs = json::array();
        for (int i = 0; i < rowCount; ++i)
            runs.push_back({{"runId", "run-" + std::to_string(100 + i)},
                            {"workflowName", "review"},
                            {"status", "finished"},
                            {"startedAtMs", 1000},
                            {"finishedAtMs", 4000}});
        engine->answer("listRuns", json{{"runs", runs}}.dump());
        model.appear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.runs().size() == std::size_t(rowCount); }, 5000));
    }
    ~RunsList() override { engine->releaseAll(); }
    int selectedRow() const override { return row < 0 ? -1 : row - model.runRowFrom(-1, 1); }
    bool press(int key, int modifiers) override {
        const QVariant moved = model.runRowForKey(row, key, modifiers);
        if (!moved.isValid())
            return false;
        row = moved.toInt();
        return true;
    }
};

struct PaletteList final : KeyedList {
    CommandPaletteViewModel model;
    PaletteList() {
        model.setItemsProvider([](const std::string &) {
            std::vector<CommandPaletteItem> items;
            for (int i = 0; i < rowCount; ++i) {
                CommandPaletteItem item;
                item.id = "p" + std::to_string(100 + i);
                item.title = item.id;
                item.section = "S";
                item.action = CommandPaletteAction::of(CommandPaletteAction::Kind::newTerminal);
                items.push_back(std::move(item));
            }
            return items;
        });
        model.appear();
    }
    int selectedRow() const override { return model.selectedIndex(); }
    bool press(int key, int modifiers) override { return model.moveSelection(key, modifiers); }
};

// A data screen's list whose view keeps its row: the row follows what the
// view model gives for each key.
template <typename Model> struct ViewRowList : KeyedList {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    Model model{&client};
    QVariant (Model::*rowForKey)(int, int, int) const;
    int row = -1;
    explicit ViewRowList(QVariant (Model::*forKey)(int, int, int) const) : rowForKey(forKey) {}
    ~ViewRowList() override { engine->releaseAll(); }
    int selectedRow() const override { return row; }
    bool press(int key, int modifiers) override {
        const QVariant moved = (model.*rowForKey)(row, key, modifiers);
        if (!moved.isValid())
            return false;
        row = moved.toInt();
        return true;
    }
};

struct MemoryFactsList final : ViewRowList<MemoryViewModel> {
    MemoryFactsList() : ViewRowList(&MemoryViewModel::factRowForKey) {
        json facts = json::array();
        for (int i = 0; i < rowCount; ++i)
            facts.push_back({{"namespace", "agent"},
                             {"key", "k" + std::to_string(100 + i)},
                             {"valueJson", "1"},
                             {"createdAtMs", 1000},
                             {"updatedAtMs", 2000}});
        engine->answer("listAllMemoryFacts", json{{"facts", facts}}.dump());
        model.refresh();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.visibleFacts().size() == std::size_t(rowCount); }, 5000));
    }
};

struct RecallHitsList final : ViewRowList<MemoryViewModel> {
    RecallHitsList() : ViewRowList(&MemoryViewModel::recallHitRowForKey) {
        json hits = json::array();
        for (int i = 0; i < rowCount; ++i)
            hits.push_back({{"score", 0.5}, {"content", "hit " + std::to_string(i)}});
        engine->answer("recallMemory", json{{"results", hits}}.dump());
        model.setRecallQuery("calm");
        model.startRecall();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.recallResults().size() == std::size_t(rowCount); }, 5000));
    }
};

struct SearchResultsList final : ViewRowList<SearchViewModel> {
    SearchResultsList() : ViewRowList(&SearchViewModel::resultRowForKey) {
        json hits = json::array();
        for (int i = 0; i < rowCount; ++i)
            hits.push_back({{"id", "c" + std::to_string(100 + i)}, {"title", "review.tsx"}, {"snippet", "gate"}});
        engine->answer("search", json{{"results", hits}}.dump());
        model.setQuery("gate");
        model.submit();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.results().size() == std::size_t(rowCount); }, 5000));
    }
};

struct PromptsList final : KeyedList {
    QTemporaryDir folder;
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{folder.path().toStdString(), engine};
    AppSettings settings{folder.filePath(QStringLiteral("settings.ini"))};
    PromptsViewModel model{&client, &settings, {}, [] { return std::optional<QString>(); }};
    PromptsList() {
        json prompts = json::array();
        for (int i = 0; i < rowCount; ++i) {
            const std::string id = "p" + std::to_string(100 + i);
            prompts.push_back({{"id", id}, {"entryFile", ".quenlark/prompts/" + id + ".mdx"}, {"source", "Hello"}});
        }
        engine->answer("listPrompts", json{{"prompts", prompts}}.dump());
        model.appear();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.rows().size() == rowCount; }, 5000));
    }
    ~PromptsList() override { engine->releaseAll(); }
    int selectedRow() const override { return model.selectedRow(); }
    bool press(int key, int modifiers) override { return model.moveSelection(key, modifiers); }
};

struct SQLTablesList final : KeyedList {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    SQLBrowserViewModel model{&client};
    SQLTablesList() {
        json tables = json::array();
        for (int i = 0; i < rowCount; ++i)
            tables.push_back({{"name", "t" + std::to_string(100 + i)}, {"rowCount", 3}, {"type", "table"}});
        engine->answer("listSQLTables", json{{"tables", tables}}.dump());
        model.refresh();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.tableRows().size() == rowCount; }, 5000));
    }
    ~SQLTablesList() override { engine->releaseAll(); }
    int selectedRow() const override { return model.selectedIndex(); }
    bool press(int key, int modifiers) override { return model.moveSelection(key, modifiers); }
};

// The scores screen's run picker: its keys walk the runs.
struct ScoresRunsList final : KeyedList {
    std::shared_ptr<ScriptedDispatcher> engine = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client{std::string("/tmp"), engine};
    ScoresViewModel model{&client};
    ScoresRunsList() {
        json runs = json::array();
        for (int i = 0; i < rowCount; ++i)
            runs.push_back({{"runId", "run-" + std::to_string(100 + i)}, {"status", "finished"}});
        engine->answer("listRuns", json{{"runs", runs}}.dump());
        engine->answer("listRecentScores", json{{"scores", json::array()}}.dump());
        model.refresh();
        EXPECT_TRUE(QTest::qWaitFor([&] { return model.runs().size() == std::size_t(rowCount); }, 5000));
    }
    ~ScoresRunsList() override { engine->releaseAll(); }
    int selectedRow() const override {
        const auto &runs = model.runs();
        for (std::size_t i = 0; i < runs.size(); ++i)
            if (model.selectedRunId() == runs[i].runId)
                return int(i);
        return -1;
    }
    bool press(int key, int modifiers) override { return model.moveRunSelection(key, modifiers); }
};

TEST(KeyboardList, EveryListViewModelWalksTheSameWay) {
    const std::pair<const char *, std::function<std::unique_ptr<KeyedList>()>> lists[] = {
        {"approvals", [] { return std::make_unique<ApprovalsList>(); }},
        {"tickets", [] { return std::make_unique<TicketsList>(); }},
        {"workflows", [] { return std::make_unique<WorkflowsList>(); }},
        {"palette", [] { return std::make_unique<PaletteList>(); }},
        {"runs", [] { return std::make_unique<RunsList>(); }},
        {"issues",
         [] {
             return std::make_unique<HostedList<IssuesViewModel>>("listIssues", "issues",
                                                                  [](int i) { return hostedItem("issue-", i); });
         }},
        {"landings",
         [] {
             return std::make_unique<HostedList<LandingsViewModel>>("listLandings", "landings",
                                                                    [](int i) { return hostedItem("landing-", i); });
         }},
        {"repository workflows",
         [] {
             return std::make_unique<HostedList<PelloryWorkflowsViewModel>>(
                 "listPelloryWorkflows", "workflows", [](int i) {
                     return json{
                         {"id", 100 + i}, {"name", "w" + std::to_string(i)}, {"path", "w.yml"}, {"is_active", true}};
                 });
         }},
        {"memory facts", [] { return std::make_unique<MemoryFactsList>(); }},
        {"recall hits", [] { return std::make_unique<RecallHitsList>(); }},
        {"prompts", [] { return std::make_unique<PromptsList>(); }},
        {"SQL tables", [] { return std::make_unique<SQLTablesList>(); }},
        {"scores runs", [] { return std::make_unique<ScoresRunsList>(); }},
        {"search results", [] { return std::make_unique<SearchResultsList>(); }},
    };
    struct Step {
        int key;
        int modifiers;
        bool handled;
        int row;
    };
    const Step walk[] = {
        {Qt::Key_Home, 0, true, 0},      {Qt::Key_Down, 0, true, 1},
        {Qt::Key_PageDown, 0, true, 11}, {Qt::Key_PageDown, 0, true, 21},
        {Qt::Key_PageDown, 0, true, 24}, {Qt::Key_Down, 0, true, 24},
        {Qt::Key_PageUp, 0, true, 14},   {Qt::Key_Up, 0, true, 13},
        {Qt::Key_End, 0, true, 24},      {Qt::Key_Home, 0, true, 0},
        {Qt::Key_Up, 0, true, 0},        {Qt::Key_Down, Qt::ControlModifier, false, 0},
        {Qt::Key_Return, 0, false, 0},   {Qt::Key_Down, Qt::KeypadModifier, true, 1},
    };
    for (const auto &[name, make] : lists) {
        const auto list = make();
        for (std::size_t i = 0; i < std::size(walk); ++i) {
            const auto &step = walk[i];
            EXPECT_EQ(list->press(step.key, step.modifiers), step.handled) << name << " step " << i;
            EXPECT_EQ(list->selectedRow(), step.row) << name << " step " << i;
        }
    }
}

} // namespace

} // namespace keyboardlisttests
