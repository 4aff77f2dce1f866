// Engine replies as the gateway receives them, decoded end to end.

#include "models/ChatBlock.h"
#include "models/ChatContentMerge.h"
#include "models/ModelList.h"
#include "models/RunInspection.h"
#include "models/RunSummary.h"
#include "models/WorkflowDAG.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using namespace Quenlark;

using nlohmann::json;

namespace {

// ASSERT_TRUE cannot be used in a function that returns a value, so a missing file is recorded
// with its name and parsing then goes on to throw.
json fixture(const char *name) {
    std::ifstream in(std::string(QUENLARK_MODELS_FIXTURES) + "/" + name);
    EXPECT_TRUE(in.good()) << name;
    return json::parse(in);
}

} // namespace

TEST(Fixtures, RunList) {
    auto runs = decodeModelList<RunSummary>(fixture("runs.json"));
    ASSERT_TRUE(runs.has_value()) << runs.error().description();
    ASSERT_EQ(runs->size(), 4u);
    const RunSummary &first = (*runs)[0];
    EXPECT_EQ(first.status, RunStatus::running);
    EXPECT_DOUBLE_EQ(first.progress(), 0.5);
    // The run is still going, so the time is measured up to the moment passed in: 61000 ms after
    // the start is 1m 1s.
    EXPECT_EQ(first.elapsedLabel(1704067200000 + 61000), "1m 1s");

    EXPECT_EQ((*runs)[1].runId, "run-2");
    EXPECT_EQ((*runs)[1].workflowName, "review");
    EXPECT_EQ((*runs)[1].status, RunStatus::waitingApproval);
    EXPECT_EQ((*runs)[1].startedAtMs, 1704067200000);
    EXPECT_EQ((*runs)[1].completedNodeCount(), 2);

    EXPECT_EQ((*runs)[2].runId, "run-3");
    EXPECT_EQ((*runs)[2].status, RunStatus::finished);
    // A finished run ignores the moment passed in; even 0 gives the run's own duration.
    EXPECT_EQ((*runs)[2].elapsedLabel(0), "1m 5s");
    EXPECT_EQ((*runs)[2].errorJson, std::nullopt);

    EXPECT_EQ((*runs)[3].status, RunStatus::failed);
    EXPECT_EQ((*runs)[3].finishedAtMs, 1704067260000);
    EXPECT_EQ((*runs)[3].errorJson, R"({"code":2,"message":"boom"})");
    // Written back and read again, a run keeps its values.
    for (const RunSummary &run : *runs)
        EXPECT_EQ(RunSummary::decode(run.encode()), run);
}

TEST(Fixtures, Inspection) {
    auto inspection = RunInspection::decode(fixture("inspect.json"));
    ASSERT_TRUE(inspection.has_value()) << inspection.error().description();
    EXPECT_EQ(inspection->run.workflowName, "Ship it");
    EXPECT_EQ(inspection->run.status, RunStatus::running);
    ASSERT_EQ(inspection->tasks.size(), 3u);
    EXPECT_EQ(inspection->tasks[0].updatedAtMs, 1704067210000);
    EXPECT_EQ(inspection->tasks[0].lastAttempt, 1);
    EXPECT_EQ(inspection->tasks[1].id(), "review-2");
    EXPECT_EQ(inspection->tasks[1].label, std::nullopt);
    EXPECT_EQ(inspection->tasks[1].state, "waiting-approval");
    EXPECT_EQ(inspection->tasks[2].state, "pending");
    EXPECT_EQ(inspection->tasks[2].updatedAtMs, 1704067220000);
    // The three state counts add up to the total of 3, which is also the number of tasks.
    EXPECT_EQ(inspection->run.summary,
              (NodeCounts{{"total", 3}, {"finished", 1}, {"waiting-approval", 1}, {"pending", 1}}));
    // Comparing whole objects covers the run, its tasks and its summary in one step.
    EXPECT_EQ(RunInspection::decode(inspection->encode()), *inspection);
}

TEST(Fixtures, ChatTranscriptMergesStreamedPieces) {
    auto blocks = decodeModelList<ChatBlock>(fixture("chat_output.json"));
    ASSERT_TRUE(blocks.has_value()) << blocks.error().description();
    ASSERT_EQ(blocks->size(), 6u);

    // The transcript's merge: pieces of one item, or of one assistant turn, replace the previous block.
    std::vector<ChatBlock> transcript;
    // A block is compared with the last transcript entry only, so pieces separated by another
    // block are not joined.
    for (const ChatBlock &block : *blocks) {
        if (!transcript.empty()) {
            ChatBlock &last = transcript.back();
            // The first test is needed because two blocks without ids would otherwise compare
            // equal, both being nullopt, and be taken for the same item.
            const bool sameItem = block.lifecycleId() && block.lifecycleId() == last.lifecycleId();
            if (sameItem ||
                (ChatBlock::continuesAssistantTurn(last, block) && chatContentContinues(last.content, block.content))) {
                // The merged block takes the place of the last entry, so the next piece is
                // compared with the text gathered so far and not just with the latest piece.
                last = ChatBlock::merged(last, block);
                continue;
            }
        }
        transcript.push_back(block);
    }
    // Six blocks leave four entries, so two of them were merged into their predecessor.
    ASSERT_EQ(transcript.size(), 4u);
    EXPECT_EQ(transcript[1].content, "Looking at the repository layout now.");
    EXPECT_EQ(transcript[1].stableId(), "msg-1");
    // Identical blocks without ids keep distinct identities by list position.
    EXPECT_NE(transcript[2].stableId(), transcript[3].stableId());
    // rfind with position 0 can match only at the start, which makes this a prefix test for the
    // computed id.
    EXPECT_EQ(transcript[2].stableId().rfind("chatblock-", 0), 0u);
}

TEST(Fixtures, WorkflowGraph) {
    auto dag = WorkflowDAG::decode(fixture("workflow_dag.json"));
    ASSERT_TRUE(dag.has_value()) << dag.error().description();
    EXPECT_EQ(dag->workflowID, "deploy");
    EXPECT_FALSE(dag->isFallback());
    ASSERT_EQ(dag->tasks.size(), 4u);
    // The sort works in place, so it gets a copy and the decoded graph keeps its own task order.
    std::vector<WorkflowDAGTask> ordered = dag->tasks;
    sortWorkflowDAGTasks(ordered);
    EXPECT_EQ(ordered[1].nodeId, "build");
    EXPECT_EQ(ordered[1].outputTableName, "builds");
    EXPECT_EQ(ordered[1].timeoutMs, 600000);
    EXPECT_EQ(ordered[2].continueOnFail, true);
    EXPECT_EQ(ordered[3].needsApproval, true);
    EXPECT_EQ(ordered[3].approvalMode, "manual");
    EXPECT_EQ(dag->entryTask, "plan");
    EXPECT_FALSE(dag->graphEdges.has_value());
    // The graph has no explicit edges, so these are worked out from its other data: build and lint
    // both follow plan, and ship follows both of them.
    EXPECT_EQ(dag->resolvedEdges(),
              (std::vector<WorkflowDAGEdge>{{"plan", "build"}, {"plan", "lint"}, {"build", "ship"}, {"lint", "ship"}}));

    ASSERT_TRUE(dag->fields.has_value());
    ASSERT_EQ(dag->fields->size(), 3u);
    // The fourth value is optional text whatever the field's type: the number field has none, and
    // the boolean field holds the word "false", not a bool.
    EXPECT_EQ((*dag->fields)[0], (WorkflowLaunchField{"Replicas", "replicas", "number", std::nullopt, true}));
    EXPECT_EQ((*dag->fields)[1], (WorkflowLaunchField{"dryRun", "dryRun", "boolean", "false", false}));
    EXPECT_EQ((*dag->fields)[2], (WorkflowLaunchField{"Environment", "env", "string", "staging", true}));
}
