// The typed methods of QuenlarkClient on the local road: for each family a
// table of calls with the method name and argument object they send, the
// reply they get and what they decode from it (or the error they report).

#include "gateway/QuenlarkClient.h"

#include "models/AggregateScore.h"
#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/ChatBlock.h"
#include "models/CostReport.h"
#include "models/CronSchedule.h"
#include "models/HijackSession.h"
#include "models/Landing.h"
#include "models/LatencyMetrics.h"
#include "models/MemoryFact.h"
#include "models/MetricsFilter.h"
#include "models/PelloryBookmark.h"
#include "models/PelloryChange.h"
#include "models/PelloryRepo.h"
#include "models/PelloryWorkflow.h"
#include "models/PelloryWorkflowRun.h"
#include "models/QuenlarkAgent.h"
#include "models/QuenlarkIssue.h"
#include "models/QuenlarkPrompt.h"
#include "models/RunInspection.h"
#include "models/RunSummary.h"
#include "models/SQLResult.h"
#include "models/SQLTableInfo.h"
#include "models/SQLTableSchema.h"
#include "models/ScoreRow.h"
#include "models/Snapshot.h"
#include "models/Ticket.h"
#include "models/TokenMetrics.h"
#include "models/Workflow.h"
#include "models/WorkflowDAG.h"
#include "models/WorkflowDoctorIssue.h"
#include "models/Workspace.h"
#include "models/WorkspaceSnapshot.h"

#include "GatewayTestSupport.h"
#include "support/ClientCall.h"
#include "support/ScriptedDispatcher.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Quenlark;

using testsupport::failure;
using testsupport::ScriptedDispatcher;
using Invoke = std::function<QCoro::Task<std::string>(QuenlarkClient &)>;

namespace {

// One row of a table: the call to make, the scripted reply, and the exact texts expected on the
// way out and on the way back.
struct LocalCase {
    const char *name;
    // Used twice: as the key under which the reply is scripted, and as the name the first recorded
    // call must carry.
    const char *method;
    std::optional<std::string> reply; // absent: the method is not available
    // Makes the call and turns its outcome into text. On success it picks out a few decoded
    // fields; on failure it gives "error: " and the description, so both kinds of row are compared
    // as strings.
    Invoke invoke;
    // The argument object as exact JSON text. Keys stand in alphabetical order and without spaces,
    // so a row written in the order of the C++ parameters would not match.
    const char *args;
    std::string result;
};

// Runs every case against its own client and compares what was sent and decoded.
void runLocalCases(const std::vector<LocalCase> &cases) {
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dispatcher for each row keeps calls().front() tied to that row and stops a reply
        // scripted for one row from answering another.
        auto dispatcher = std::make_shared<ScriptedDispatcher>();
        if (c.reply)
            dispatcher->answer(c.method, *c.reply);
        QuenlarkClient client("/work/space", dispatcher);
        // The coroutine has to finish before the recorded calls are looked at. An error does not
        // stop the row here: what was sent is still checked below, also for methods without a
        // reply.
        EXPECT_EQ(QCoro::waitFor(c.invoke(client)), c.result);
        // ASSERT rather than EXPECT, because front() on an empty list is undefined behaviour.
        ASSERT_FALSE(dispatcher->calls().empty());
        // Only the first call is compared, so a method that makes further requests needs a test of
        // its own, as prompt discovery has below.
        EXPECT_EQ(dispatcher->calls().front().method, c.method);
        EXPECT_EQ(dispatcher->calls().front().argsJSON, c.args);
        // The directory given to the client's constructor must travel with the call.
        EXPECT_EQ(dispatcher->calls().front().cwd, "/work/space");
    }
}

} // namespace

// These rows cover launching, inspecting and steering runs. Optional arguments that the caller
// leaves out are sent as null, as with iteration and note in approveNode. The approval id "ap-1"
// is accepted by the C++ method but does not appear among the arguments sent.
TEST(TypedMethodsLocal, WorkflowsAndRuns) {
    Workflow review;
    review.id = "review";
    // The blanks in front and the blank and newline behind must be gone from what is sent: the
    // rows using this workflow expect ".quenlark/workflows/review.tsx".
    review.relativePath = "  .quenlark/workflows/review.tsx \n";
    Workflow blank;
    blank.id = "wf-id";
    // Nothing is left of this path after trimming, so the id "wf-id" is expected to go out as
    // workflowPath instead.
    blank.relativePath = "   ";
    // Replies come in several shapes. A workflow list may be bare or under its key, and a graph
    // may sit in an envelope with data, but a bare array is no graph. A launch id may be runId, or
    // run_id under data. Spellings are normalised: waiting_approval becomes waiting-approval, the
    // task state done becomes finished, and the text "12" becomes the start time 12. A run list
    // whose entry has an empty id is refused as a missing payload, not returned as an empty list.
    const std::vector<LocalCase> cases = {
        {"workflows through their key", "listWorkflows",
         R"({"workflows":[{"id":"a","name":"A","relativePath":"a.tsx"}]})",
         CALL(client.listWorkflows(), co_return (*r)[0].id + " " + r->at(0).name;), "{}", "a A"},
        {"workflows bare", "listWorkflows", R"([{"id":"b"}])", CALL(client.listWorkflows(), co_return (*r)[0].id;),
         "{}", "b"},
        {"graph", "getWorkflowDAG", R"({"tasks":[{"nodeId":"plan"}],"edges":[]})",
         CALL(client.getWorkflowDAG("w.tsx"), co_return std::to_string(r->tasks.size());),
         R"({"workflowPath":"w.tsx"})", "1"},
        {"graph in an envelope is unwrapped", "getWorkflowDAG",
         R"({"ok":true,"data":{"tasks":[{"nodeId":"a"},{"nodeId":"b"}]}})",
         CALL(client.getWorkflowDAG("w.tsx"), co_return std::to_string(r->tasks.size());),
         R"({"workflowPath":"w.tsx"})", "2"},
        {"graph without wrapper keys", "getWorkflowDAG", R"([1])",
         CALL(client.getWorkflowDAG("w.tsx"), co_return "decoded";), R"({"workflowPath":"w.tsx"})",
         "error: Unable to decode libquenlark response as WorkflowDAG"},
        {"launch with inputs", "runWorkflow", R"({"runId":"run-1","status":"running"})",
         [](QuenlarkClient &client) -> QCoro::Task<std::string> {
             // Topic is inserted before count, yet the expected text has count first, since the
             // arguments are written in key order. An empty map is sent as {} and not as null,
             // which the next row shows.
             std::map<std::string, JSONValue> inputs;
             inputs["topic"] = JSONValue::string("demo");
             inputs["count"] = JSONValue::number(3);
             auto r = co_await client.runWorkflow("w.tsx", std::move(inputs));
             // Written out by hand because the inputs have to be built before the call. The result
             // must be tested before it is read, and failure(r) gives the same "error: " text as
             // the other rows.
             co_return r ? r->runId : failure(r);
         },
         R"({"inputs":{"count":3,"topic":"demo"},"workflowPath":"w.tsx"})", "run-1"},
        {"launch id under data", "runWorkflow", R"({"data":{"run_id":"run-2"}})",
         CALL(client.runWorkflow("w.tsx", {}), co_return r->runId;), R"({"inputs":{},"workflowPath":"w.tsx"})",
         "run-2"},
        {"quick launch sends the trimmed relative path and the prompt untrimmed", "runQuickLaunchParser",
         R"({"inputs":{"topic":"x"},"notes":"n","parseRunId":"p"})",
         [review](QuenlarkClient &client) -> QCoro::Task<std::string> {
             // Only the path is trimmed. The blanks around " do it " belong to the user's prompt
             // and must arrive unchanged.
             auto r = co_await client.runQuickLaunchParser(review, " do it ");
             co_return r ? r->notes + " " + r->parseRunId : failure(r);
         },
         R"({"prompt":" do it ","workflowPath":".quenlark/workflows/review.tsx"})", "n p"},
        {"quick launch of a blank path sends the id", "runQuickLaunchParser",
         R"({"inputs":{},"notes":"","parseRunId":""})",
         [blank](QuenlarkClient &client) -> QCoro::Task<std::string> {
             // The prompt and the path share one argument object; the blank path must not turn
             // into an empty or null workflowPath.
             auto r = co_await client.runQuickLaunchParser(blank, "p");
             co_return r ? "ok" : failure(r);
         },
         R"({"prompt":"p","workflowPath":"wf-id"})", "ok"},
        {"doctor", "runWorkflowDoctor", R"({"issues":[{"severity":"error","check":"c","message":"m"}]})",
         [review](QuenlarkClient &client) -> QCoro::Task<std::string> {
             auto r = co_await client.runWorkflowDoctor(review);
             // The issue's id is put together from its fields: check "c", severity "error" and
             // message "m" give "c:error:m". Reading element 0 relies on the reply holding one
             // issue.
             co_return r ? std::to_string(r->size()) + " " + (*r)[0].id() : failure(r);
         },
         R"({"workflowPath":".quenlark/workflows/review.tsx"})", "1 c:error:m"},
        {"doctor reports a failed check instead of a clean workflow", "runWorkflowDoctor", std::nullopt,
         [review](QuenlarkClient &client) -> QCoro::Task<std::string> {
             // With no reply scripted the check itself fails. An empty issue list here would read
             // as a workflow without problems, so the failure has to reach the caller.
             auto r = co_await client.runWorkflowDoctor(review);
             co_return r ? std::to_string(r->size()) : failure(r);
         },
         R"({"workflowPath":".quenlark/workflows/review.tsx"})",
         "error: Local method runWorkflowDoctor is unavailable without the Quenlark runtime"},
        {"doctor reply that cannot be decoded is an error", "runWorkflowDoctor", R"({"issues":7})",
         [review](QuenlarkClient &client) -> QCoro::Task<std::string> {
             // A number under issues is not a list. It must come back as an error, for the same
             // reason as in the row above: zero issues would mean something else.
             auto r = co_await client.runWorkflowDoctor(review);
             co_return r ? std::to_string(r->size()) : failure(r);
         },
         R"({"workflowPath":".quenlark/workflows/review.tsx"})", "error: Invalid top-level type in JSON write"},
        {"runs", "listRuns", R"({"ok":true,"data":[{"runId":"r1","status":"waiting_approval"}]})",
         CALL(client.listRuns(), co_return (*r)[0].runId + " " + std::string(RunStatuses::rawValue((*r)[0].status));),
         "{}", "r1 waiting-approval"},
        {"runs under their key, and a run that is not plain", "listRuns",
         R"({"runs":[{"runId":"r1","status":"running"},{"id":"r2","workflow":"w","started":"12"}]})",
         CALL(client.listRuns(),
              co_return (*r)[1].runId + " " + *(*r)[1].workflowName + " " + std::to_string(*(*r)[1].startedAtMs);),
         "{}", "r2 w 12"},
        {"runs: a plain list with an empty id is no list", "listRuns", R"({"runs":[{"runId":""}]})",
         CALL(client.listRuns(), co_return "x";), "{}", "error: Missing response payload"},
        {"runs: other keys are not run lists", "listRuns", R"({"items":[{"runId":"r1"}]})",
         CALL(client.listRuns(), co_return "x";), "{}", "error: Missing response payload"},
        {"runs: ok false is a failure", "listRuns", R"({"ok":false,"error":"engine busy"})",
         CALL(client.listRuns(), co_return "x";), "{}", "error: engine busy"},
        {"inspect", "inspectRun",
         R"({"run":{"runId":"r1","status":"running"},"tasks":[{"nodeId":"plan","state":"done"}]})",
         CALL(client.inspectRun("r1"), co_return r->run.runId + " " + r->tasks[0].state;), R"({"runId":"r1"})",
         "r1 finished"},
        {"cancel drops the reply", "cancelRun", "not json", CALL(client.cancelRun("r1"), co_return "ok";),
         R"({"runId":"r1"})", "ok"},
        {"approve without iteration and note", "approveNode", "{}",
         CALL(client.approveNode("r1", "gate"), co_return "ok";),
         R"({"iteration":null,"nodeId":"gate","note":null,"runId":"r1"})", "ok"},
        {"approve never sends the approval id", "approveNode", "{}",
         CALL(client.approveNode("r1", "gate", 2, std::string("ap-1"), std::string("fine")), co_return "ok";),
         R"({"iteration":2,"nodeId":"gate","note":"fine","runId":"r1"})", "ok"},
        {"deny sends the reason", "denyNode", "{}",
         CALL(client.denyNode("r1", "gate", std::nullopt, std::nullopt, std::string("no")), co_return "ok";),
         R"({"iteration":null,"nodeId":"gate","reason":"no","runId":"r1"})", "ok"},
        {"rerun is not available locally", "rerunRun", std::nullopt, CALL(client.rerunRun("r1"), co_return *r;),
         R"({"runId":"r1"})", "error: Local method rerunRun is unavailable without the Quenlark runtime"},
    };
    // All rows run even when one fails to match, and the row's name is added to each failure
    // message.
    runLocalCases(cases);
}

// Two ways of leaving something out meet here. Plain optional arguments are sent as null, for
// example frameNo, namespace or content, while a metrics filter drops its unset fields, so an
// empty filter is sent as {"filters":{}}. The iteration of getNodeDiff is required, so 0 goes out
// as 0 and not as null.
TEST(TypedMethodsLocal, RunData) {
    MetricsFilter filter;
    // Only runId and startMs are set, and just those two may appear under filters.
    filter.runId = "r1";
    // A value this large does not fit into 32 bits, so the row also shows that the time stays a
    // 64-bit integer on its way into the JSON text.
    filter.startMs = 1700000000000;
    // A list is looked for under its own key first and then under items, so
    // {"tickets":null,"items":[...]} yields the ticket "t1"; a null under the first key does not
    // end the search. Forking reads its run from fork, while replaying reads run and refuses fork
    // as a missing payload. Calls without a result, such as deleteTicket and updatePrompt, succeed
    // on an empty or unparsable reply. The cost 1.5 is printed as "1.500000", so its first three
    // characters are compared.
    const std::vector<LocalCase> cases = {
        {"dev-tools snapshot of the latest frame", "getDevToolsSnapshot", R"({"frameNo":4})",
         CALL(client.getDevToolsSnapshot<JSONValue>("r1"),
              co_return std::to_string(static_cast<int>(*r->find("frameNo")->asNumber()));),
         R"({"frameNo":null,"runId":"r1"})", "4"},
        {"jump to a frame", "jumpToFrame", "{}", CALL(client.jumpToFrame<JSONValue>("r1", 3, true), co_return "ok";),
         R"({"confirm":true,"frameNo":3,"runId":"r1"})", "ok"},
        {"node output without iteration", "getNodeOutput", "{}",
         CALL(client.getNodeOutput<JSONValue>("r1", "n"), co_return "ok";),
         R"({"iteration":null,"nodeId":"n","runId":"r1"})", "ok"},
        {"node diff always sends its iteration", "getNodeDiff", "{}",
         CALL(client.getNodeDiff<JSONValue>("r1", "n", 0), co_return "ok";),
         R"({"iteration":0,"nodeId":"n","runId":"r1"})", "ok"},
        {"agents", "listAgents", R"({"agents":[]})", CALL(client.listAgents(), co_return std::to_string(r->size());),
         "{}", "0"},
        {"memory facts with nulls", "listAllMemoryFacts", R"({"facts":[]})",
         CALL(client.listAllMemoryFacts(), co_return std::to_string(r->size());),
         R"({"namespace":null,"workflowPath":null})", "0"},
        {"scores", "listRecentScores", R"({"scores":[{"id":"s1","score":0.5,"scoredAtMs":1}]})",
         CALL(client.listRecentScores("r1"), co_return (*r)[0].id;), R"({"runId":"r1"})", "s1"},
        {"token metrics", "getTokenUsageMetrics", R"({"totalTokens":12})",
         [filter](QuenlarkClient &client) -> QCoro::Task<std::string> {
             // The filter is captured by value, so the lambda stays usable independently of the
             // local variable it was made from.
             auto r = co_await client.getTokenUsageMetrics(filter);
             co_return r ? std::to_string(r->totalTokens) : failure(r);
         },
         R"({"filters":{"runId":"r1","startMs":1700000000000}})", "12"},
        {"token metrics in an envelope are unwrapped", "getTokenUsageMetrics",
         R"({"ok":true,"data":{"totalTokens":5}})",
         CALL(client.getTokenUsageMetrics(MetricsFilter{}), co_return std::to_string(r->totalTokens);),
         R"({"filters":{}})", "5"},
        {"cost in a data envelope is unwrapped", "getCostTracking", R"({"data":{"totalCostUsd":1.5}})",
         CALL(client.getCostTracking(MetricsFilter{}), co_return std::to_string(r->totalCostUSD).substr(0, 3);),
         R"({"filters":{}})", "1.5"},
        {"latency metrics with an empty filter", "getLatencyMetrics", std::nullopt,
         CALL(client.getLatencyMetrics(MetricsFilter{}), co_return "ok";), R"({"filters":{}})",
         "error: Local method getLatencyMetrics is unavailable without the Quenlark runtime"},
        {"cost", "getCostTracking", std::nullopt, CALL(client.getCostTracking(MetricsFilter{}), co_return "ok";),
         R"({"filters":{}})", "error: Local method getCostTracking is unavailable without the Quenlark runtime"},
        {"tickets under items", "listTickets", R"({"tickets":null,"items":[{"id":"t1"}]})",
         CALL(client.listTickets(), co_return (*r)[0].id;), "{}", "t1"},
        {"ticket", "getTicket", R"({"ticket":{"id":"t1","content":"c"}})",
         CALL(client.getTicket("t1"), co_return *r->content;), R"({"ticketId":"t1"})", "c"},
        {"create ticket without content", "createTicket", R"({"id":"t2"})",
         CALL(client.createTicket("t2"), co_return r->id;), R"({"content":null,"ticketId":"t2"})", "t2"},
        {"update ticket", "updateTicket", R"({"id":"t2"})", CALL(client.updateTicket("t2", "x"), co_return r->id;),
         R"({"content":"x","ticketId":"t2"})", "t2"},
        {"delete ticket", "deleteTicket", "", CALL(client.deleteTicket("t2"), co_return "ok";), R"({"ticketId":"t2"})",
         "ok"},
        {"search tickets", "searchTickets", R"([{"id":"t3"}])", CALL(client.searchTickets("q"), co_return (*r)[0].id;),
         R"({"query":"q"})", "t3"},
        {"prompts", "listPrompts", R"({"prompts":[{"id":"p1"}]})", CALL(client.listPrompts(), co_return (*r)[0].id;),
         "{}", "p1"},
        {"prompt", "getPrompt", R"({"prompt":{"id":"p1","source":"s"}})",
         CALL(client.getPrompt("p1"), co_return *r->source;), R"({"promptId":"p1"})", "s"},
        {"update prompt", "updatePrompt", "x", CALL(client.updatePrompt("p1", "src"), co_return "ok";),
         R"({"promptId":"p1","source":"src"})", "ok"},
        {"preview", "previewPrompt", R"("Hello demo")",
         [](QuenlarkClient &client) -> QCoro::Task<std::string> {
             // The map is built inside the coroutine and moved into the call, so nothing in the
             // row has to outlive it.
             std::map<std::string, std::string> input;
             input["topic"] = "demo";
             auto r = co_await client.previewPrompt("p1", "src", std::move(input));
             // The reply is a JSON string, quotes included, and the caller gets the text inside
             // the quotes.
             co_return r ? *r : failure(r);
         },
         R"({"input":{"topic":"demo"},"promptId":"p1","source":"src"})", "Hello demo"},
        {"snapshots", "listSnapshots", R"({"snapshots":[]})",
         CALL(client.listSnapshots("r1"), co_return std::to_string(r->size());), R"({"runId":"r1"})", "0"},
        {"fork under its key", "forkRun", R"({"fork":{"runId":"r9"}})", CALL(client.forkRun("s1"), co_return r->runId;),
         R"({"snapshotId":"s1"})", "r9"},
        {"replay under run", "replayRun", R"({"run":{"runId":"r8"}})",
         CALL(client.replayRun("s1"), co_return r->runId;), R"({"snapshotId":"s1"})", "r8"},
        {"replay does not read fork", "replayRun", R"({"fork":{"runId":"r8"}})",
         CALL(client.replayRun("s1"), co_return r->runId;), R"({"snapshotId":"s1"})",
         "error: Missing response payload"},
    };
    runLocalCases(cases);
}

// Argument names are part of the contract and are not uniform: crons and changes use cronID and
// changeID, and the workflow trigger uses workflowID, whereas tickets and workspaces use ticketId
// and workspaceId. The local method gets the name exactly as written here.
TEST(TypedMethodsLocal, HostedRepositoryChangesSqlAndCrons) {
    // Single objects are accepted bare, under their key or under data, so the repository name is
    // found in all three forms. An array in place of an object gives "Expected object response",
    // and an empty object in place of a list gives "Missing response payload". The SQL schema is
    // stricter: put under a schema key it cannot be decoded. Text replies may be a JSON string, as
    // in the diff, or plain text, as in the status, and both yield the bare text.
    const std::vector<LocalCase> cases = {
        {"repository bare", "getCurrentRepo", R"({"full_name":"quenlark/demo","owner":"quenlark"})",
         CALL(client.getCurrentRepo(), co_return *r->fullName;), "{}", "quenlark/demo"},
        {"a wrapped repository is unwrapped", "getCurrentRepo", R"({"repo":{"full_name":"quenlark/demo"}})",
         CALL(client.getCurrentRepo(), co_return r->fullName.value_or("absent");), "{}", "quenlark/demo"},
        {"an enveloped repository is unwrapped", "getCurrentRepo", R"({"ok":true,"data":{"name":"demo"}})",
         CALL(client.getCurrentRepo(), co_return r->name.value_or("absent");), "{}", "demo"},
        {"repository must be an object", "getCurrentRepo", R"([1])", CALL(client.getCurrentRepo(), co_return "x";),
         "{}", "error: Expected object response"},
        {"pellory workflows", "listPelloryWorkflows",
         R"({"workflows":[{"id":1,"name":"CI","path":"ci.yaml","is_active":true}]})",
         CALL(client.listPelloryWorkflows(100), co_return (*r)[0].name;), R"({"limit":100})", "CI"},
        {"trigger, wrapped", "triggerPelloryWorkflow", R"({"run":{"id":4,"status":"queued"}})",
         CALL(client.triggerPelloryWorkflow(1, "main"), co_return std::to_string(r->id.value_or(-1));),
         R"({"ref":"main","workflowID":1})", "4"},
        {"changes bare", "listChanges", R"([{"change_id":"k1"}])",
         CALL(client.listChanges(50), co_return (*r)[0].changeID;), R"({"limit":50})", "k1"},
        {"changes: empty object", "listChanges", "{}", CALL(client.listChanges(50), co_return "x";), R"({"limit":50})",
         "error: Missing response payload"},
        {"change: an array is not an object", "viewChange", R"([{"change_id":"k1"}])",
         CALL(client.viewChange("k1"), co_return "x";), R"({"changeID":"k1"})", "error: Expected object response"},
        {"working-copy diff", "changeDiff", R"("diff --git a b")", CALL(client.changeDiff(), co_return *r;),
         R"({"changeID":null})", "diff --git a b"},
        {"status as plain text", "status", "Working copy : k1", CALL(client.status(), co_return *r;), "{}",
         "Working copy : k1"},
        {"bookmark through its key", "createBookmark", R"({"bookmark":{"name":"feat"}})",
         CALL(client.createBookmark("feat", "k1", false), co_return r->name;),
         R"({"changeID":"k1","name":"feat","remote":false})", "feat"},
        {"bookmark in a data envelope", "createBookmark", R"({"data":{"name":"feat"}})",
         CALL(client.createBookmark("feat", "k1", true), co_return r->name;),
         R"({"changeID":"k1","name":"feat","remote":true})", "feat"},
        {"delete bookmark", "deleteBookmark", "", CALL(client.deleteBookmark("feat", false), co_return "ok";),
         R"({"name":"feat","remote":false})", "ok"},
        {"sql tables", "listSQLTables", std::nullopt, CALL(client.listSQLTables(), co_return "x";), "{}",
         "error: Local method listSQLTables is unavailable without the Quenlark runtime"},
        {"sql schema has no wrapper keys", "getSQLTableSchema", R"({"schema":{"tableName":"t","columns":[]}})",
         CALL(client.getSQLTableSchema("t"), co_return "x";), R"({"tableName":"t"})",
         "error: Unable to decode libquenlark response as SQLTableSchema"},
        {"sql query", "executeSQL", R"({"columns":["a"],"rows":[["1"]]})",
         CALL(client.executeSQL("select 1"), co_return r->columns[0];), R"({"query":"select 1"})", "a"},
        {"sql query in an envelope", "executeSQL", R"({"ok":true,"data":{"columns":["n"],"rows":[["2"]]}})",
         CALL(client.executeSQL("select 2"), co_return r->columns.at(0);), R"({"query":"select 2"})", "n"},
        {"crons under items", "listCrons", R"({"crons":null,"items":[{"cronId":"c1","pattern":"* * * * *"}]})",
         CALL(client.listCrons(), co_return (*r)[0].id;), "{}", "c1"},
        {"create cron", "createCron", R"({"cron":{"cronId":"c2","pattern":"0 * * * *"}})",
         CALL(client.createCron("0 * * * *", "w.tsx"), co_return r->id;),
         R"({"pattern":"0 * * * *","workflowPath":"w.tsx"})", "c2"},
        {"toggle cron", "toggleCron", "", CALL(client.toggleCron("c2", false), co_return "ok";),
         R"({"cronID":"c2","enabled":false})", "ok"},
        {"delete cron", "deleteCron", "", CALL(client.deleteCron("c2"), co_return "ok";), R"({"cronID":"c2"})", "ok"},
    };
    // For methods that return nothing, such as toggleCron, an empty reply already counts as
    // success, so these rows prove the arguments rather than any decoding.
    runLocalCases(cases);
}

// Optional texts go out as null: state, body, target and comment keep their keys when the caller
// gives no value. A flag such as stack is sent as false, not dropped. Numbers of landings and
// issues are sent as JSON numbers, without quotes.
TEST(TypedMethodsLocal, ApprovalListsLandingsIssuesChatAndHijack) {
    // Some values are derived, not copied. The action approve is read as approved, and landing 2
    // and issue 5 get the ids "landing-2" and "issue-5" from their numbers. A reply with ok false
    // is a failure carrying the engine's own message. The two chat blocks have the same role and
    // content, and their stable ids must still differ, or a view keyed by them would merge the
    // two.
    const std::vector<LocalCase> cases = {
        {"pending approvals locally", "listPendingApprovals", std::nullopt,
         CALL(client.listPendingApprovals(), co_return "x";), "{}",
         "error: Local method listPendingApprovals is unavailable without the Quenlark runtime"},
        {"recent decisions", "listRecentDecisions",
         R"({"decisions":[{"id":"d1","runId":"r","nodeId":"n","action":"approve"}]})",
         CALL(client.listRecentDecisions(20), co_return (*r)[0].action;), R"({"limit":20})", "approved"},
        {"landings without state", "listLandings", R"([{"number":1,"title":"T"}])",
         CALL(client.listLandings(), co_return (*r)[0].title;), R"({"state":null})", "T"},
        {"landing through its key", "getLanding", R"({"landing":{"number":3,"title":"L"}})",
         CALL(client.getLanding(3), co_return r->title;), R"({"number":3})", "L"},
        {"landing: ok false", "getLanding", R"({"ok":false,"error":"no such landing"})",
         CALL(client.getLanding(3), co_return "x";), R"({"number":3})", "error: no such landing"},
        {"create landing", "createLanding", R"({"number":2,"title":"New"})",
         CALL(client.createLanding("New", std::nullopt, std::nullopt, false), co_return r->id;),
         R"({"body":null,"stack":false,"target":null,"title":"New"})", "landing-2"},
        {"landing diff", "landingDiff", "diff text", CALL(client.landingDiff(2), co_return *r;), R"({"number":2})",
         "diff text"},
        {"land", "landLanding", "", CALL(client.landLanding(2), co_return "ok";), R"({"number":2})", "ok"},
        {"review without body", "reviewLanding", "{}", CALL(client.reviewLanding(2, "approve"), co_return "ok";),
         R"({"action":"approve","body":null,"number":2})", "ok"},
        {"checks", "landingChecks", R"("ci pass")", CALL(client.landingChecks(2), co_return *r;), R"({"number":2})",
         "ci pass"},
        {"issues from results", "listIssues", R"({"results":[{"number":5,"title":"I"}]})",
         CALL(client.listIssues(std::string("open")), co_return (*r)[0].id;), R"({"state":"open"})", "issue-5"},
        {"issues: empty object", "listIssues", "{}", CALL(client.listIssues(), co_return "x";), R"({"state":null})",
         "error: Missing response payload"},
        {"a wrapped issue is unwrapped", "closeIssue", R"({"issue":{"number":5,"title":"I","state":"closed"}})",
         CALL(client.closeIssue(5), co_return r->id + " " + r->title;), R"({"comment":null,"number":5})", "issue-5 I"},
        {"issue bare", "getIssue", R"({"number":6,"title":"J"})", CALL(client.getIssue(6), co_return r->id;),
         R"({"number":6})", "issue-6"},
        {"create issue", "createIssue", R"({"ok":true,"data":{"number":7,"title":"K"}})",
         CALL(client.createIssue("K", std::string("b")), co_return r->id;), R"({"body":"b","title":"K"})", "issue-7"},
        {"reopen", "reopenIssue", R"({"number":6,"title":"J"})", CALL(client.reopenIssue(6), co_return r->id;),
         R"({"number":6})", "issue-6"},
        {"chat blocks keep their list positions", "getChatOutput",
         R"({"blocks":[{"role":"assistant","content":"same"},{"role":"assistant","content":"same"}]})",
         CALL(client.getChatOutput("r1"), co_return std::to_string(r->size()) +
                                              ((*r)[0].stableId() != (*r)[1].stableId() ? " distinct" : " same");),
         R"({"runId":"r1"})", "2 distinct"},
        {"hijack through its key", "hijackRun",
         R"({"session":{"runId":"r1","agentEngine":"claude-code","resumeToken":"t"}})",
         CALL(client.hijackRun("r1"), co_return r->agentEngine + " " + r->resumeToken;), R"({"runId":"r1"})",
         "claude-code t"},
    };
    // The landing and issue rows expect the local method names and arguments; a reply is scripted
    // for each of them except the pending approvals.
    runLocalCases(cases);
}

TEST(TypedMethodsLocal, WorkspacesAndProjectFiles) {
    // A workspace without a name takes its id as the name, so {"id":"ws-2"} yields "ws-2".
    // Deleting, suspending and resuming ignore the content of the reply, even "not json". Creating
    // and forking need an object, because the new id is read from it: a fork wrapped in data gives
    // "ws-4".
    const std::vector<LocalCase> cases = {
        {"workspaces bare", "listWorkspaces", R"([{"id":"ws-1","name":"main"}])",
         CALL(client.listWorkspaces(), co_return (*r)[0].id;), "{}", "ws-1"},
        {"workspaces under items", "listWorkspaces", R"({"workspaces":null,"items":[{"id":"ws-2"}]})",
         CALL(client.listWorkspaces(), co_return (*r)[0].name;), "{}", "ws-2"},
        {"workspace through its key", "viewWorkspace", R"({"workspace":{"id":"ws-1","name":"main"}})",
         CALL(client.viewWorkspace("ws-1"), co_return r->name;), R"({"workspaceId":"ws-1"})", "main"},
        {"workspace: an array is not an object", "viewWorkspace", R"([{"id":"ws-1"}])",
         CALL(client.viewWorkspace("ws-1"), co_return "x";), R"({"workspaceId":"ws-1"})",
         "error: Expected object response"},
        {"create without snapshot", "createWorkspace", R"({"id":"ws-3","name":"n"})",
         CALL(client.createWorkspace("n"), co_return r->id;), R"({"name":"n","snapshotId":null})", "ws-3"},
        {"delete accepts any reply", "deleteWorkspace", "", CALL(client.deleteWorkspace("ws-3"), co_return "ok";),
         R"({"workspaceId":"ws-3"})", "ok"},
        {"suspend", "suspendWorkspace", "not json", CALL(client.suspendWorkspace("ws-3"), co_return "ok";),
         R"({"workspaceId":"ws-3"})", "ok"},
        {"resume", "resumeWorkspace", "{}", CALL(client.resumeWorkspace("ws-3"), co_return "ok";),
         R"({"workspaceId":"ws-3"})", "ok"},
        {"fork without name", "forkWorkspace", R"({"data":{"id":"ws-4"}})",
         CALL(client.forkWorkspace("ws-3"), co_return r->id;), R"({"name":null,"workspaceId":"ws-3"})", "ws-4"},
        {"snapshots", "listWorkspaceSnapshots", R"({"snapshots":[{"id":"s1","workspaceId":"ws-1"}]})",
         CALL(client.listWorkspaceSnapshots(), co_return (*r)[0].id;), "{}", "s1"},
        {"create snapshot", "createWorkspaceSnapshot", R"({"snapshot":{"id":"s2","workspaceId":"ws-1","name":"n"}})",
         CALL(client.createWorkspaceSnapshot("ws-1", "n"), co_return r->id;), R"({"name":"n","workspaceId":"ws-1"})",
         "s2"},
        {"delete snapshot", "deleteWorkspaceSnapshot", "", CALL(client.deleteWorkspaceSnapshot("s2"), co_return "ok";),
         R"({"snapshotId":"s2"})", "ok"},
        {"read source", "readWorkflowSource", R"("export default 1")",
         CALL(client.readWorkflowSource("w.tsx"), co_return *r;), R"({"relativePath":"w.tsx"})", "export default 1"},
        {"save source", "saveWorkflowSource", "", CALL(client.saveWorkflowSource("w.tsx", "src"), co_return "ok";),
         R"({"relativePath":"w.tsx","source":"src"})", "ok"},
    };
    runLocalCases(cases);

    // The two path methods return their result directly instead of a task, so they do not fit the
    // table and are called without waitFor. One dispatcher serves both.
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    dispatcher->answer("localQuenlarkFilePath", R"("/work/space/.quenlark/x")");
    dispatcher->answer("localTicketFilePath", R"("/work/space/.quenlark/tickets/t.md")");
    QuenlarkClient client("/work/space", dispatcher);
    // A failed call would give the empty string here, which cannot equal the expected path, so the
    // comparison also covers the error case.
    EXPECT_EQ(client.localQuenlarkFilePath("x").value_or(""), "/work/space/.quenlark/x");
    // Takes the latest call with back(), because calls pile up on the shared dispatcher; this
    // check has to stand before the next request is made.
    EXPECT_EQ(dispatcher->calls().back().argsJSON, R"({"relativePath":"x"})");
    EXPECT_EQ(client.localTicketFilePath("t", true).value_or(""), "/work/space/.quenlark/tickets/t.md");
    // The C++ call passes the ticket first and the flag second; the JSON text has them in key
    // order.
    EXPECT_EQ(dispatcher->calls().back().argsJSON, R"({"requireExisting":true,"ticketId":"t"})");
}

// The method returns a plain list with no error beside it. When the engine has no handler or its
// reply cannot be decoded, the scores passed in are aggregated here instead, so the caller sees a
// list in either case.
TEST(TypedMethodsLocal, AggregateScoresFallsBackToLocalComputation) {
    // Fills the fields these cases depend on. The time is the same in every row, so it cannot
    // influence which aggregate comes first.
    auto row = [](const char *id, const char *scorer, double score) {
        ScoreRow r;
        r.id = id;
        r.scorerName = scorer;
        r.score = score;
        r.scoredAtMs = 1;
        return r;
    };
    // Three rows from two scorers make two aggregates: a from rows 2 and 3, b from row 1. The
    // expected order is a, b although b's row comes first, so the computed list does not follow
    // the order of the input.
    const std::vector<ScoreRow> rows = {row("1", "b", 1), row("2", "a", 0.5), row("3", "a", 1.5)};
    struct Case {
        const char *name;
        std::optional<std::string> reply;
        // Caps the computed list: 1 keeps just a, and 0 or a negative number leaves nothing. It
        // does not cut the engine's list, where both x and y come back with a limit of 1.
        std::int64_t limit;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"no handler: computed", std::nullopt, 50, {"a", "b"}},
        {"computed, capped", std::nullopt, 1, {"a"}},
        {"limit 0", std::nullopt, 0, {}},
        {"negative limit", std::nullopt, -3, {}},
        {"engine list taken whole",
         R"({"aggregates":[{"scorerName":"x","count":1,"mean":1,"min":1,"max":1},{"scorerName":"y","count":1,"mean":1,"min":1,"max":1}]})",
         1,
         {"x", "y"}},
        {"undecodable reply: computed", R"({"aggregates":"nope"})", 50, {"a", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dispatcher = std::make_shared<ScriptedDispatcher>();
        if (c.reply)
            dispatcher->answer("aggregateScores", *c.reply);
        QuenlarkClient client("/w", dispatcher);
        // No check for failure is needed before the loop, since the result is the list itself.
        const auto aggregates = QCoro::waitFor(client.aggregateScores(rows, c.limit));
        std::vector<std::string> names;
        for (const auto &aggregate : aggregates)
            names.push_back(aggregate.scorerName);
        EXPECT_EQ(names, c.names);
        // Parsed instead of compared as text, so the test does not depend on every field a score
        // row writes. It uses at(0), which throws if no request was made.
        const auto sent = nlohmann::json::parse(dispatcher->calls().at(0).argsJSON);
        // The limit is sent as given, also 0 and -3; nothing is clamped and the request is not
        // skipped.
        EXPECT_EQ(sent["limit"], c.limit);
        // All three rows are sent whatever the limit, because the cap concerns aggregates and not
        // the scores they are built from.
        EXPECT_EQ(sent["scores"].size(), 3u);
        EXPECT_EQ(sent["scores"][0]["id"], "1");
    }
}

// Three places can name a prompt's inputs: the props used in its source, the inputs declared with
// it, and the engine's own reply. Names are merged without duplicates, in that order, and the
// first place to name an input decides its type.
TEST(TypedMethodsLocal, DiscoverPromptPropsMergesSourceDeclarationAndEngine) {
    struct Case {
        const char *name;
        // The reply to discoverPromptProps. When absent, that request fails, which is not an error
        // for the caller as long as the prompt could be read.
        std::optional<std::string> engine;
        // The reply to getPrompt. When absent, there is nothing to merge with, and the engine's
        // inputs are returned as they are.
        std::optional<std::string> prompt;
        std::string expected; // name:type list, or the error
    };
    // In the second case the source gives b and a, both as string, so the declared boolean for a
    // is passed over. The declared c follows without a type, and the engine's extra comes last:
    // "b:string,a:string,c:-,extra:-". If neither reply can be used, the error of the first
    // request is reported and not that of getPrompt; an engine reply of {} counts as a missing
    // payload.
    const std::vector<Case> cases = {
        {"the source's type comes first", R"({"inputs":[{"name":"topic","type":"number"}]})",
         R"({"id":"p","source":"Write about {props.topic}"})", "topic:string"},
        {"source order first, then declared, then engine", R"({"props":[{"name":"extra"}]})",
         R"({"id":"p","source":"{props.b} {props.a}","inputs":[{"name":"a","type":"boolean"},{"name":"c"}]})",
         "b:string,a:string,c:-,extra:-"},
        {"no prompt: the engine's inputs unmerged", R"([{"name":"x"}])", std::nullopt, "x:-"},
        {"neither: the first request's error", std::nullopt, std::nullopt,
         "error: Local method discoverPromptProps is unavailable without the Quenlark runtime"},
        {"engine reply undecodable and no prompt: its error", R"({})", std::nullopt, "error: Missing response payload"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto dispatcher = std::make_shared<ScriptedDispatcher>();
        if (c.engine)
            dispatcher->answer("discoverPromptProps", *c.engine);
        if (c.prompt)
            dispatcher->answer("getPrompt", *c.prompt);
        QuenlarkClient client("/w", dispatcher);
        const auto inputs = QCoro::waitFor(client.discoverPromptProps("p"));
        std::string text;
        // The error is turned into text in the same form as a list would be, so one column of the
        // table covers both outcomes.
        if (!inputs) {
            text = "error: " + inputs.error().description();
        } else {
            // The order of the inputs is kept in the text, so a wrong merge order fails the
            // comparison. A missing type is written as "-", to keep it apart from an empty one.
            for (const auto &input : *inputs)
                text += (text.empty() ? "" : ",") + input.name + ":" + input.type.value_or("-");
        }
        EXPECT_EQ(text, c.expected);
        // Both requests go out in every case and in this order, even after the first one has
        // failed.
        EXPECT_EQ(dispatcher->methods(), (std::vector<std::string>{"discoverPromptProps", "getPrompt"}));
        // The prompt is asked for by the same id. The index 1 is the second request, which the
        // line above expects to exist.
        EXPECT_EQ(dispatcher->calls().at(1).argsJSON, R"({"promptId":"p"})");
    }
}

namespace {

// A front-end descriptor as far as this test needs one.
struct EntryDescriptor {
    std::string entryPath;
    static std::expected<EntryDescriptor, DecodingError> decode(const nlohmann::json &json) {
        // On a value that is not an object find returns end(), so that case ends in the same error
        // as a missing key and needs no check of its own.
        const auto it = json.find("entryPath");
        if (it == json.end() || !it->is_string())
            return std::unexpected(DecodingError::keyNotFound({CodingKey::key("entryPath")}, "Expected entry path"));
        return EntryDescriptor{it->get<std::string>()};
    }
};

} // namespace

// The front end is looked up on disk relative to the client's directory. The result has three
// outcomes, which are kept apart here: an error, success with nothing found, and success with a
// descriptor.
TEST(TypedMethodsLocal, WorkflowFrontendIsReadInProcess) {
    gatewaytest::TempDir project;
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    // The scripted dispatcher has no replies and serves as a witness: its list of calls must still
    // be empty at the end.
    QuenlarkClient client(project.path(), dispatcher);
    Workflow workflow;
    workflow.id = "review";

    // A blank path means there is no front end to look for. Unlike the quick launch above, this
    // yields an empty result and no error.
    workflow.relativePath = "   ";
    auto blank = client.getWorkflowFrontend<EntryDescriptor>(workflow);
    ASSERT_TRUE(blank);
    EXPECT_FALSE(blank->has_value());

    // The path is now usable once trimmed, but the front end's directory does not exist yet. That
    // too is an ordinary empty result.
    workflow.relativePath = " .quenlark/workflows/review.tsx ";
    auto missing = client.getWorkflowFrontend<EntryDescriptor>(workflow);
    ASSERT_TRUE(missing) << missing.error().description();
    EXPECT_FALSE(missing->has_value());

    // The directory is derived from the workflow file: review.tsx becomes review.frontend in the
    // same folder.
    const std::string frontend = project / ".quenlark/workflows/review.frontend";
    gatewaytest::writeFile(frontend + "/manifest.json", R"({"entry":"index.html"})");
    auto found = client.getWorkflowFrontend<EntryDescriptor>(workflow);
    // Three checks in order: no error, then a value present, and only then may the descriptor be
    // read.
    ASSERT_TRUE(found) << found.error().description();
    ASSERT_TRUE(found->has_value());
    // The manifest on disk has just "entry":"index.html". The full path under entryPath is added
    // before the descriptor is decoded, by joining the front end's directory with that entry.
    EXPECT_EQ((*found)->entryPath, frontend + "/index.html");

    // Valid JSON of the wrong kind. The same client must notice the changed file on its next call,
    // so the manifest may not be remembered from the call before.
    gatewaytest::writeFile(frontend + "/manifest.json", "[1]");
    auto notObject = client.getWorkflowFrontend<EntryDescriptor>(workflow);
    // A manifest that exists but is not an object is an error, in contrast to a missing one, so a
    // broken front end is not mistaken for none.
    ASSERT_FALSE(notObject);
    EXPECT_EQ(notObject.error().description(), "Workflow frontend manifest must be a JSON object");
    EXPECT_TRUE(dispatcher->calls().empty()) << "nothing goes through the dispatcher";
}

// Uses the client's own dispatcher instead of scripted replies, to pin down which methods have no
// local implementation. Giving one of them a local handler means taking its row out here.
TEST(TypedMethodsLocal, MethodsWithoutALocalHandlerAreNotAvailable) {
    gatewaytest::TempDir project;
    QuenlarkClient client(project.path()); // the real local dispatcher
    struct Case {
        // Doubles as the trace name and as part of the expected message, so it must be spelled
        // exactly as the client sends it.
        const char *method;
        Invoke invoke;
    };
    // The calls are made with arguments of the right type but without meaning, such as run "r" in
    // an empty project. The body after each call would return "x", so a call that unexpectedly
    // succeeds shows up as a mismatch.
    const std::vector<Case> cases = {
        {"rerunRun", CALL(client.rerunRun("r"), co_return "x";)},
        {"previewPrompt", CALL(client.previewPrompt("p", "s", {}), co_return "x";)},
        {"listTickets", CALL(client.listTickets(), co_return "x";)},
        {"listSQLTables", CALL(client.listSQLTables(), co_return "x";)},
        {"executeSQL", CALL(client.executeSQL("select 1"), co_return "x";)},
        {"listCrons", CALL(client.listCrons(), co_return "x";)},
        {"listAllMemoryFacts", CALL(client.listAllMemoryFacts(), co_return "x";)},
        {"forkRun", CALL(client.forkRun("s"), co_return "x";)},
        {"listSnapshots", CALL(client.listSnapshots("r"), co_return "x";)},
        {"getTokenUsageMetrics", CALL(client.getTokenUsageMetrics(MetricsFilter{}), co_return "x";)},
        {"listPendingApprovals", CALL(client.listPendingApprovals(), co_return "x";)},
        {"listRecentDecisions", CALL(client.listRecentDecisions(20), co_return "x";)},
        {"jumpToFrame", CALL(client.jumpToFrame<JSONValue>("r", 1, false), co_return "x";)},
    };
    // One client serves the whole table. The rows do not depend on each other, since each of them
    // is expected to fail.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method);
        EXPECT_EQ(QCoro::waitFor(c.invoke(client)),
                  std::string("error: Local method ") + c.method + " is unavailable without the Quenlark runtime");
    }
    // With no local stream to open, the run events simply end: this kind of stream has no way of
    // telling a missing runtime from a run without events.
    auto stream = client.streamRunEvents("r");
    auto collected = QCoro::waitFor(stream.collect());
    EXPECT_TRUE(collected.values.empty());
    EXPECT_FALSE(collected.error.has_value());
    // The dev-tools stream meets the same condition but does report it. Its message says "Local
    // stream" where the methods above say "Local method".
    auto devtools = QCoro::waitFor(client.streamDevTools<JSONValue>("r").collect());
    // Must hold before the next line, which reads the error through the optional.
    ASSERT_TRUE(devtools.error.has_value());
    EXPECT_EQ(devtools.error->description(), "Local stream streamDevTools is unavailable without the Quenlark runtime");
}
