// The `quenlark` stand-in as the engine runtime, through the real client's
// typed methods on a copy of the demo project: every runtime method decodes
// with the models, SQL stays read-only and matches the sqlite3 tool on the
// same file, ticket ids cannot leave the tickets directory, and the all-runs
// stream follows a run through its approval.

#include "gateway/QuenlarkClient.h"

#include "gateway/RuntimeDispatcher.h"
#include "models/AggregateScore.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/CostReport.h"
#include "models/CronSchedule.h"
#include "models/LatencyMetrics.h"
#include "models/MemoryFact.h"
#include "models/MemoryRecallResult.h"
#include "models/MetricsFilter.h"
#include "models/QuenlarkPrompt.h"
#include "models/RunSummary.h"
#include "models/SQLResult.h"
#include "models/SQLTableInfo.h"
#include "models/SQLTableSchema.h"
#include "models/ScoreRow.h"
#include "models/Snapshot.h"
#include "models/Ticket.h"
#include "models/TokenMetrics.h"
#include "process/ChildProcess.h"

#include "GatewayTestSupport.h"
#include "support/ClientCall.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace Quenlark;

using gatewaytest::StandinTools;
using gatewaytest::TempDir;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// One row of a test table. The call gets its client as an argument instead of capturing one, so
// the same kind of row runs on the fixture's client and on a client without a runtime. Success and
// failure both end as one text: a failed call reads "error: " and its description, which lets a
// row expect a failure the same way it expects a value.
struct Case {
    const char *name;
    std::function<QCoro::Task<std::string>(QuenlarkClient &)> invoke;
    std::string result;
};

// Puts a space before a field only once the text is no longer empty, so two fields "a" and "b"
// give "a b" and an empty list gives "". The order of the values is kept, which makes each
// expected text check the order of a reply as well as its content.
template <typename T, typename Field> std::string joined(const std::vector<T> &values, Field field) {
    std::string text;
    for (const auto &value : values)
        text += (text.empty() ? "" : " ") + field(value);
    return text;
}

// Sets the run id alone; the other fields keep the values of a default filter.
MetricsFilter filterForRun(std::string runId) {
    MetricsFilter filter;
    filter.runId = std::move(runId);
    return filter;
}

// GoogleTest builds a new fixture for each test, so every test starts from its own copy of the
// demo project. That is why tests can expect fixed ids such as "run-0012" or "cron-3" whatever the
// other tests created. Within one test the workspace is shared, and changes made by one call are
// seen by the next.
class RuntimeStandin : public ::testing::Test {
protected:
    RuntimeStandin() {
        // The members are already built when this body runs, so the temporary directory exists and
        // the content of the demo directory is copied into it.
        fs::copy(QUENLARK_DEMO_DIR, m_workspace.path(), fs::copy_options::recursive);
        // A database file that came along with the demo directory must not be taken for the one
        // belonging to this copy. Removing a file that is not there is no error.
        fs::remove(m_workspace / ".quenlark/quenlark-standin.db");
    }

    // The rows run one after another on the same client and workspace, so a row may rely on what
    // an earlier one created. A wrong result is reported under the row's name and the later rows
    // still run, which means one failure can bring further ones after it.
    void runCases(const std::vector<Case> &cases) {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(QCoro::waitFor(c.invoke(m_client)), c.result);
        }
    }

    // The sqlite3 tool's answer on the stand-in's database.
    std::string sqliteTool(const std::vector<std::string> &arguments) {
        // The tool runs as a separate process on the file, so its answer does not pass through the
        // client. A failing status is reported together with the tool's standard error, but the
        // caller still gets the output, possibly empty.
        auto result = Quenlark::runProcessSync("/usr/bin/sqlite3", arguments);
        EXPECT_EQ(result.status, 0) << result.stderrText;
        return result.stdoutText;
    }
    std::string databasePath() { return m_workspace / ".quenlark/quenlark-standin.db"; }

    // The order of these members matters: the client is built from the workspace path, so the
    // workspace has to come first. Destruction runs the other way round, and the client is gone
    // before the directory it works in.
    StandinTools m_tools;
    TempDir m_workspace;
    QuenlarkClient m_client{m_workspace.path(),
                            std::make_shared<Quenlark::RuntimeDispatcher>(QUENLARK_STANDIN_QUENLARK)};
};

} // namespace

// The ticket rows form one life cycle and cannot be reordered: 0006-new.md is created, refused a
// second time, updated, read back, deleted and then not found. The triage prompt is likewise read
// before and after its update.
TEST_F(RuntimeStandin, TicketsAndPrompts) {
    runCases({
        {"list", CALL(client.listTickets(), co_return std::to_string(r->size()) + " " + r->front().id;),
         "5 0001-review-gate.md"},
        {"search ignores case", CALL(client.searchTickets("TMUX"), co_return joined(*r, [](auto &t) { return t.id; });),
         "0003-flaky-tmux-tests.md"},
        {"create",
         CALL(client.createTicket("0006-new.md", std::string("# New\n")), co_return r->id + " " + *r->content;),
         "0006-new.md # New\n"},
        {"create twice", CALL(client.createTicket("0006-new.md"), co_return r->id;),
         "error: quenlark: ticket already exists: 0006-new.md"},
        {"update", CALL(client.updateTicket("0006-new.md", "# Changed\n"), co_return *r->content;), "# Changed\n"},
        {"get", CALL(client.getTicket("0006-new.md"), co_return *r->content;), "# Changed\n"},
        {"delete", CALL(client.deleteTicket("0006-new.md"), co_return "deleted";), "deleted"},
        {"deleted", CALL(client.getTicket("0006-new.md"), co_return r->id;),
         "error: quenlark: ticket not found: 0006-new.md"},
        {"prompts", CALL(client.listPrompts(), co_return joined(*r, [](auto &p) { return p.id; });),
         "review summarize triage"},
        {"prompt", CALL(client.getPrompt("triage"), co_return *r->entryFile;), ".quenlark/prompts/triage.md"},
        {"inputs with types and defaults",
         CALL(client.discoverPromptProps("summarize"), co_return joined(*r,
                                                                        [](auto &i) {
                                                                            // A missing type leaves an empty text and a missing
                                                                            // default shows as "-". So "runId:string=-" is an
                                                                            // input without a default, while
                                                                            // "maxWords:number=120" has one. The preview row
                                                                            // depends on the same defaults: it passes only runId
                                                                            // and expects "the team" and 120 to be filled in.
                                                                            return i.name + ":" + i.type.value_or("") +
                                                                                   "=" + i.defaultValue.value_or("-");
                                                                        });),
         "runId:string=- audience:string=the team maxWords:number=120"},
        {"preview fills values, then defaults",
         CALL(client.previewPrompt("summarize", "", {{"runId", "run-0007"}}), co_return r->substr(0, r->find('\n'));),
         "Summarize run run-0007 for the team in at most 120 words."},
        {"update prompt", CALL(client.updatePrompt("triage", "Label {props.ticket}."), co_return "saved";), "saved"},
        {"updated", CALL(client.getPrompt("triage"), co_return *r->source;), "Label {props.ticket}."},
        {"unknown prompt", CALL(client.getPrompt("nope"), co_return r->id;), "error: quenlark: prompt not found: nope"},
    });
    // The prompt is read from disk here, past the client, to show that the update reached the file
    // with exactly the given text and no added line break.
    EXPECT_EQ(gatewaytest::readFile(m_workspace / ".quenlark/prompts/triage.md"), "Label {props.ticket}.");
}

TEST_F(RuntimeStandin, TicketIdsStayInsideTheTicketsDirectory) {
    // Counts every entry below the workspace, at any depth. The same count after the refused calls
    // shows that none of them left a file or directory behind, wherever it might have landed.
    const auto before = std::distance(fs::recursive_directory_iterator(m_workspace.path()), {});
    // The ids cover a step upwards, a subdirectory, a leading dash as in a command option, and the
    // two special directory names.
    for (const std::string id : {"../x", "a/b", "-x", ".", ".."}) {
        SCOPED_TRACE(id);
        auto created = QCoro::waitFor(m_client.createTicket(id, std::string("x")));
        // The error is read next, so a ticket that was created after all must end the test here.
        ASSERT_FALSE(created);
        // Only the beginning of the message is fixed; the reason after the colon may differ from
        // id to id.
        EXPECT_TRUE(created.error().description().starts_with("quenlark: invalid ticket id \"" + id + "\": "))
            << created.error().description();
    }
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(m_workspace.path()), {}), before);
    // This is where "../x" would end up when resolved from .quenlark/tickets.
    EXPECT_FALSE(fs::exists(m_workspace / ".quenlark/x"));
    // A ticket file that links out of the directory is not read.
    gatewaytest::writeFile(m_workspace / "secret", "outside\n");
    // The id "leak" is a valid name, so the check on ids does not catch it; the link has to be
    // followed to see where it leads. Its target lies inside the workspace but outside the tickets
    // directory, which is already too far.
    fs::create_symlink(m_workspace / "secret", m_workspace / ".quenlark/tickets/leak");
    EXPECT_EQ(QCoro::waitFor(CALL(client.getTicket("leak"), co_return *r->content;)(m_client)),
              "error: quenlark: ticket leak leads outside the tickets directory");
}

// The cron rows build on each other: the demo has cron-1 and cron-2, so the new one becomes
// cron-3, is switched off, listed last, deleted, and unknown at the second delete. Several metrics
// rows reduce a condition to "1", because the amounts themselves are not fixed: the tokens, for
// example, only have to be above zero and equal to input plus output. An unknown run costs "0
// 0.000000" and is not an error.
TEST_F(RuntimeStandin, MemoryScoresMetricsApprovalsAndCrons) {
    // The last of the ten token periods must carry the current local date as its label, so the
    // expected text is put together at run time.
    const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
    runCases({
        {"every fact", CALL(client.listAllMemoryFacts(), co_return std::to_string(r->size());), "12"},
        {"one namespace",
         CALL(client.listAllMemoryFacts(std::string("conventions")),
              co_return joined(*r, [](auto &f) { return f.key; });),
         "commit-messages error-texts review-checklist"},
        {"recall by shared words",
         CALL(client.call<std::vector<MemoryRecallResult>>(
                  "recallMemory",
                  {{"query", "tmux tests deadline"}, {"namespace", nullptr}, {"workflowPath", nullptr}, {"topK", 2}},
                  {"results"}),
              co_return std::to_string(r->size()) + " " + r->front().content;),
         "2 The tmux tests need a longer deadline on loaded CI machines."},
        {"aggregates of a finished run's scores",
         [](QuenlarkClient &client) -> QCoro::Task<std::string> {
             // This row is written out because it awaits two calls, the second of which works on
             // the rows the first one returned.
             auto rows = co_await client.listRecentScores("run-0001");
             // Without rows there is nothing to aggregate, so the failure becomes the row's result
             // text, as in the other rows.
             if (!rows)
                 co_return testsupport::failure(rows);
             auto aggregates = co_await client.aggregateScores(*rows, 2);
             // Six scores come in, but the result names two scorers with two scores each, four in
             // all: the 2 passed above bounds the answer.
             co_return std::to_string(rows->size()) + " " +
                 joined(aggregates, [](auto &a) { return a.scorerName + "×" + std::to_string(a.count); });
         },
         "6 Correctness×2 Relevance×2"},
        {"tokens for ten days",
         CALL(client.getTokenUsageMetrics(MetricsFilter{}),
              co_return std::to_string(r->byPeriod.size()) + " " + r->byPeriod.back().label + " " +
                  std::to_string(r->totalTokens == r->totalInputTokens + r->totalOutputTokens && r->totalTokens > 0);),
         "10 " + today + " 1"},
        {"latency",
         CALL(client.getLatencyMetrics(MetricsFilter{}), co_return std::to_string(r->byPeriod.size()) + " " +
                                                             std::to_string(r->p95Ms >= r->p50Ms && r->count > 0);),
         "10 1"},
        {"cost of one run",
         CALL(client.getCostTracking(filterForRun("nope")),
              co_return std::to_string(r->runCount) + " " + std::to_string(r->totalCostUSD);),
         "0 0.000000"},
        {"pending approval",
         CALL(client.listPendingApprovals(),
              co_return joined(*r, [](auto &a) { return a.runId + ":" + a.nodeId + ":" + a.status; });),
         "run-0008:review-gate:pending"},
        {"recent decisions",
         CALL(client.listRecentDecisions(2), co_return joined(*r, [](auto &d) { return d.runId + ":" + d.action; });),
         "run-0007:approved run-0005:approved"},
        {"crons",
         CALL(client.listCrons(), co_return joined(*r, [](auto &c) { return c.id + (c.enabled ? "+" : "-"); });),
         "cron-1+ cron-2-"},
        {"create cron",
         CALL(client.createCron("0 3 * * *", ".quenlark/workflows/hello.tsx"),
              co_return r->id + " " + std::to_string(r->nextRunAtMs.has_value());),
         "cron-3 1"},
        {"toggle", CALL(client.toggleCron("cron-3", false), co_return "off";), "off"},
        {"toggled", CALL(client.listCrons(), co_return std::to_string(r->back().enabled);), "0"},
        {"delete cron", CALL(client.deleteCron("cron-3"), co_return "deleted";), "deleted"},
        {"unknown cron", CALL(client.deleteCron("cron-3"), co_return "deleted";),
         "error: quenlark: cron not found: cron-3"},
        {"bad pattern", CALL(client.createCron("every day", "x.tsx"), co_return r->id;),
         "error: quenlark: invalid cron pattern \"every day\": five fields expected (minute hour day month weekday)"},
    });
}

TEST_F(RuntimeStandin, SqlIsReadOnlyAndMatchesTheSqliteTool) {
    // After the refused write, reading user_version still gives 0. In "SELECT 1; CREATE TABLE
    // t(x)" the message quotes only the second statement, so a harmless first one does not cover
    // for it. The row cap cuts 20000 requested rows to 10000. In the byte cap row
    // hex(zeroblob(1000)) is 2000 characters, so 4176 rows hold about 8.35 million; that is below
    // both the LIMIT of 9000 and the row cap, so the size ended it, and the reply is marked as
    // truncated. A single oversized value is an error instead.
    runCases({
        {"tables", CALL(client.listSQLTables(), co_return joined(*r, [](auto &t) { return t.name + ":" + t.type; });),
         "events:table nodes:table run_overview:view runs:table scores:table"},
        {"schema",
         CALL(client.getSQLTableSchema("runs"),
              co_return joined(r->columns, [](auto &c) { return c.name + (c.primaryKey ? "*" : ""); });),
         "run_id* workflow_name workflow_path status started_at_ms finished_at_ms error_json"},
        {"unknown table", CALL(client.getSQLTableSchema("nope"), co_return r->tableName;),
         "error: quenlark: no such table: nope"},
        {"write pragma", CALL(client.executeSQL("PRAGMA user_version=1"), co_return "ran";),
         "error: quenlark: PRAGMA user_version = 1 is not allowed: the run database is read-only"},
        {"read pragma", CALL(client.executeSQL("PRAGMA user_version"), co_return r->rows[0][0];), "0"},
        {"attach", CALL(client.executeSQL("ATTACH DATABASE '/tmp/other.db' AS other"), co_return "ran";),
         "error: quenlark: ATTACH is not allowed: queries read the run database only"},
        {"delete", CALL(client.executeSQL("DELETE FROM runs"), co_return "ran";),
         "error: quenlark: only read-only statements are allowed: DELETE FROM runs"},
        {"create", CALL(client.executeSQL("SELECT 1; CREATE TABLE t(x)"), co_return "ran";),
         "error: quenlark: only read-only statements are allowed:  CREATE TABLE t(x)"},
        {"syntax", CALL(client.executeSQL("SELEC 1"), co_return "ran";),
         "error: quenlark: near \"SELEC\": syntax error"},
        {"endless query",
         CALL(client.executeSQL(
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT COUNT(*) FROM n"),
              co_return "ran";),
         "error: quenlark: the query ran longer than 5 seconds and was stopped"},
        {"row cap",
         CALL(client.executeSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                "SELECT i FROM n LIMIT 20000"),
              co_return std::to_string(r->rows.size()) + " " + r->rows.back()[0];),
         "10000 10000"},
        {"address leak", CALL(client.executeSQL("SELECT hex(fts3_tokenizer('simple'))"), co_return r->rows[0][0];),
         "error: quenlark: fts3_tokenizer is not allowed: it exposes the engine's memory"},
        {"byte cap",
         CALL(client.executeSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
                                "SELECT i, hex(zeroblob(1000)) FROM n LIMIT 9000"),
              co_return std::to_string(r->truncated) + " " + std::to_string(r->rows.size());),
         "1 4176"},
        {"one huge value", CALL(client.executeSQL("SELECT hex(zeroblob(400000000))"), co_return "ran";),
         "error: quenlark: string or blob too big"},
    });

    // The fixed order lets the two answers be compared row by row.
    const std::string query = "SELECT * FROM scores ORDER BY id";
    auto ours = QCoro::waitFor(m_client.callDataAsync("executeSQL", {{"query", query}}));
    ASSERT_TRUE(ours) << ours.error().description();
    const json reply = json::parse(*ours);
    // The tool prints an array of objects keyed by column name, while the client's reply holds a
    // list of columns and each row as an array of values.
    const json tool = json::parse(sqliteTool({"-json", "-readonly", databasePath(), query}));
    ASSERT_EQ(reply["rows"].size(), tool.size());
    // Two empty answers would also agree, so the comparison needs at least one row to mean
    // anything.
    ASSERT_GT(tool.size(), 0u);
    for (std::size_t i = 0; i < tool.size(); ++i) {
        // The tool's object is turned into an array in the column order of the reply. The values
        // are compared as JSON, so a number that arrived as text counts as a difference.
        json row = json::array();
        for (const auto &column : reply["columns"])
            row.push_back(tool[i][column.get<std::string>()]);
        EXPECT_EQ(reply["rows"][i], row);
    }

    // A table whose name holds a double quote is found by its name. (Runs
    // waiting for a decision, for their timer or held in their status do not
    // move on, so the file is not rebuilt under the table.)
    QCoro::waitFor(m_client.listSQLTables());
    // Inside a quoted SQL name two double quotes stand for one, so the table is called odd"name.
    // The tool opens the file without -readonly here because it has to write. The default is
    // expected below as SQL text, with its quotes: note='x'.
    sqliteTool({databasePath(), R"(CREATE TABLE "odd""name" (id INTEGER PRIMARY KEY, note TEXT DEFAULT 'x'))"});
    runCases({
        {"quoted table listed", CALL(client.listSQLTables(), co_return joined(*r, [](auto &t) { return t.name; });),
         "events nodes odd\"name run_overview runs scores"},
        {"quoted table schema",
         CALL(client.getSQLTableSchema("odd\"name"),
              co_return joined(r->columns, [](auto &c) { return c.name + "=" + c.defaultValue.value_or(""); });),
         "id= note='x'"},
    });
    // A decision changes the state: the file follows it.
    auto denied = QCoro::waitFor(m_client.denyNode("run-0008", "review-gate"));
    // The query below makes sense only if the decision was accepted.
    ASSERT_TRUE(denied) << denied.error().description();
    // run-0008 was waiting at its review gate; denying that step makes the run fail, and the query
    // has to see the new status rather than the one from before the decision.
    runCases({{"decided run",
               CALL(client.executeSQL("SELECT status FROM runs WHERE run_id = 'run-0008'"), co_return r->rows[0][0];),
               "failed"}});
}

TEST_F(RuntimeStandin, DemoWithAndWithoutTheRuntime) {
    // With the runtime the demo's screens have data, and the all-runs stream
    // follows a new run through its approval.
    runCases({
        {"tickets", CALL(client.listTickets(), co_return std::to_string(r->size());), "5"},
        {"prompt inputs",
         CALL(client.getPrompt("review"), co_return joined(*r->inputs, [](auto &i) { return i.name; });),
         "topic tone checks"},
        {"memory", CALL(client.listAllMemoryFacts(), co_return std::to_string(r->size() > 0);), "1"},
        {"sql tables", CALL(client.listSQLTables(), co_return std::to_string(r->size());), "5"},
        {"token metrics",
         CALL(client.getTokenUsageMetrics(MetricsFilter{}), co_return std::to_string(r->byPeriod.size());), "10"},
    });
    // The stream is requested ahead of the launch, since the new run's RunStarted has to be found
    // on it.
    auto stream = m_client.streamRunEvents("all-runs");
    auto launched = QCoro::waitFor(m_client.runWorkflow(".quenlark/workflows/review.tsx", {}));
    ASSERT_TRUE(launched) << launched.error().description();
    // Events of the run launched here (the demo's waiting run is announced too).
    auto expectEvent = [&](const std::string &type) {
        // Reads on until an event of the launched run turns up. The loop has no time limit of its
        // own: it ends with such an event or when the stream yields none. The assertion leaves
        // only this lambda, so the steps after a failed call still run.
        for (;;) {
            auto element = QCoro::waitFor(stream.next());
            ASSERT_TRUE(element && *element) << "no " << type;
            const json data = json::parse((*element)->data);
            // Every event of the all-runs stream carries its own run's id.
            EXPECT_EQ((*element)->runId, data["runId"].get<std::string>());
            // Events of other runs may come in between and are skipped before the type is looked
            // at. For the launched run the order is strict: its very next event must have the
            // expected type, so an extra event of that run fails the test.
            if (data["runId"] != launched->runId)
                continue;
            EXPECT_EQ((*element)->event, type);
            EXPECT_EQ(data["type"], type);
            return;
        }
    };
    expectEvent("RunStarted");
    expectEvent("NodeWaitingApproval");
    // The approval may be sent only after NodeWaitingApproval has been seen, because before that
    // the run has no step waiting for a decision. RunFinished then has to follow from this
    // approval.
    auto approved = QCoro::waitFor(m_client.approveNode(launched->runId, "review-gate"));
    ASSERT_TRUE(approved) << approved.error().description();
    expectEvent("RunFinished");
    // The consumer stops: the stream's child goes with it.
    stream.cancel();
    // The child does not have to be gone the moment cancel returns, so its end is awaited for up
    // to 20 seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (runningChildCount() > 0 && std::chrono::steady_clock::now() < until) {
        // Qt events are handled on each turn so that work queued by the cancelled stream can go
        // on. This returns early when nothing is pending, and the short sleep keeps the loop from
        // spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Checked again after the loop, so a child that outlives the time limit shows up as a wrong
    // count and not as a hanging test.
    EXPECT_EQ(runningChildCount(), 0);

    // Without it, the same calls fail as the local road says.
    QuenlarkClient alone(m_workspace.path(), Quenlark::makeClientDispatcher(std::nullopt));
    // The whole message is compared, so the method name in it must be the one the client sends,
    // such as listSQLTables for the "sql" row.
    const auto unavailable = [](const std::string &method) {
        return "error: Local method " + method + " is unavailable without the Quenlark runtime";
    };
    const std::vector<Case> cases = {
        {"tickets", CALL(client.listTickets(), co_return "listed";), unavailable("listTickets")},
        {"prompts", CALL(client.listPrompts(), co_return "listed";), unavailable("listPrompts")},
        {"memory", CALL(client.listAllMemoryFacts(), co_return "listed";), unavailable("listAllMemoryFacts")},
        {"sql", CALL(client.listSQLTables(), co_return "listed";), unavailable("listSQLTables")},
        {"metrics", CALL(client.getTokenUsageMetrics(MetricsFilter{}), co_return "read";),
         unavailable("getTokenUsageMetrics")},
    };
    // runCases always uses the fixture's client, so these rows are run by hand on the one without
    // a runtime.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QCoro::waitFor(c.invoke(alone)), c.result);
    }
}

TEST_F(RuntimeStandin, RunSnapshotsForksReplaysAndReruns) {
    // run-0001 of the demo is a finished review run: one snapshot per frame,
    // newest first, each naming the step that changed.
    auto snapshots = QCoro::waitFor(m_client.listSnapshots("run-0001"));
    ASSERT_TRUE(snapshots) << snapshots.error().description();
    // The checks below need the oldest and the newest snapshot to be different ones, and the
    // replay row uses "run-0001:2".
    ASSERT_GE(snapshots->size(), 3u);
    // The list is newest first, so the oldest snapshot is at the back. Both references point into
    // the list, which must stay unchanged while they are used.
    const Snapshot &first = snapshots->back();
    EXPECT_EQ(first.id, "run-0001:1");
    EXPECT_EQ(first.label, "Run started");
    EXPECT_EQ(first.parentId, std::nullopt);
    const Snapshot &latest = snapshots->front();
    EXPECT_EQ(latest.runId, "run-0001");
    // Snapshots are numbered from 1 and each has the one before as its parent. With three
    // snapshots the latest would be number 3 and its parent "run-0001:2"; the first has none.
    EXPECT_EQ(latest.parentId, "run-0001:" + std::to_string(snapshots->size() - 1));
    EXPECT_EQ(latest.nodeId, "implement");
    EXPECT_EQ(latest.label, "Implement finished");
    EXPECT_GT(latest.createdAtMs, first.createdAtMs);

    // Fork, replay and rerun each add a run, and the ids are given out in turn: run-0012,
    // run-0013, run-0014. Moving or adding such a row changes the ids after it. The total of 17
    // includes these three, while the two failing rows add nothing.
    runCases({
        {"fork", CALL(client.forkRun("run-0001:1"), co_return r->runId + " " + *r->workflowName;), "run-0012 review"},
        {"replay",
         CALL(client.replayRun("run-0001:2"),
              co_return r->runId + " " + std::string(RunStatuses::rawValue(r->status));),
         "run-0013 running"},
        {"rerun", CALL(client.rerunRun("run-0002"), co_return *r;), "run-0014"},
        {"unknown snapshot", CALL(client.forkRun("run-0001:999"), co_return r->runId;),
         "error: quenlark: snapshot not found: run-0001:999"},
        {"unknown run", CALL(client.listSnapshots("run-9999"), co_return std::to_string(r->size());),
         "error: quenlark: run not found: run-9999"},
        {"listed", CALL(client.listRuns(), co_return std::to_string(r->size());), "17"},
    });
}

TEST_F(RuntimeStandin, FaultsOfOneMethod) {
    // The scenario is limited to one method by the extra variable, so the ticket list has to
    // answer normally while listPrompts fails.
    m_tools.setScenario("fail-stderr", {{"QUENLARK_STANDIN_SCENARIO_ONLY", "listPrompts"}});
    runCases({
        {"the chosen method fails", CALL(client.listPrompts(), co_return "listed";),
         "error: quenlark: scenario failure on purpose"},
        {"the others answer", CALL(client.listTickets(), co_return std::to_string(r->size());), "5"},
    });
    // The second scenario moves the fault to deleteTicket. Its variable belongs to the whole
    // process, so it is unset after the last call; otherwise it would still be there for the tests
    // that follow.
    m_tools.setScenario("ok-false", {{"QUENLARK_STANDIN_SCENARIO_ONLY", "deleteTicket"}});
    runCases({{"ok:false", CALL(client.deleteTicket("0001-review-gate.md"), co_return "deleted";),
               "error: stand-in refused the request"}});
    ::unsetenv("QUENLARK_STANDIN_SCENARIO_ONLY");
    // A refused delete must also leave the ticket in place, which the error text alone would not
    // show.
    EXPECT_TRUE(fs::exists(m_workspace / ".quenlark/tickets/0001-review-gate.md"));
}
