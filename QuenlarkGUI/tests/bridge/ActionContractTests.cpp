// The write-action vocabulary and the exact payload texts of its builders.
#include "bridge/ActionContractError.h"
#include "bridge/ActionRequestFactory.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Quenlark;

namespace F = ActionRequestFactory;

// The vocabulary is pinned in order as well as in spelling: entry i of allCases() must carry the
// name at index i, so a kind inserted in the middle fails here just as a renamed one does.
TEST(ActionKind, WireNamesRoundTripExactlyAndInOrder) {
    const char *expected[] = {
        "workspace.create",     "workspace.suspend",           "workspace.resume",          "workspace.delete",
        "workspace.fork",       "workspace_snapshot.create",   "workspace_snapshot.delete", "workflow_run.cancel",
        "workflow_run.rerun",   "workflow_run.resume",         "approval.decide",           "agent_session.create",
        "agent_session.delete", "agent_session.append_message"};
    const auto &all = ActionKinds::allCases();
    // Stops the test on a size mismatch, since the loop below is bounded by all.size() and would
    // read past the end of `expected` if a kind were added without its name.
    ASSERT_EQ(all.size(), std::size(expected));
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(ActionKinds::rawValue(all[i]), expected[i]);
        // The reverse lookup gives an optional, so a name that is not recognised compares unequal
        // to the kind and fails here too.
        EXPECT_EQ(ActionKinds::fromRawValue(expected[i]), all[i]);
    }
    // Lookup is exact: a capital letter, a trailing space, an underscore for the dot and the empty
    // text each give no value, not a nearest match.
    for (const char *text : {"Workspace.fork", "workspace.fork ", "workspace_fork", ""})
        EXPECT_FALSE(ActionKinds::fromRawValue(text).has_value()) << text;
    // Compared as a whole set, so an extra key fails as much as a lacking one. The run_id,
    // node_id, iteration, note and reason that the builder also writes are not among the required
    // keys.
    EXPECT_EQ(ActionKinds::requiredPayloadKeys(ActionKind::approvalDecide),
              (std::set<std::string>{"repo_owner", "repo_name", "approval_id", "decision"}));
}

// Payloads are compared as text, byte for byte: keys in alphabetical order, no spaces, and an
// absent optional kept as a key with the value null, not left out.
TEST(ActionRequestFactory, PayloadTextsAreSortedCompactWithNullForAbsentMembers) {
    struct Case {
        const char *name;
        ActionRequest request;
        ActionKind kind;
        const char *payload;
    };
    // The approval rows also pin the argument order: in the second one "ok" comes out as note and
    // "why" as reason. Its iteration 0 must stay 0, while nullopt in the first gives null.
    const Case cases[] = {
        {"approval without optionals",
         F::decideApproval("o", "r", "a1", "run1", "n1", std::nullopt, ApprovalDecisionToken::approved, std::nullopt,
                           std::nullopt),
         ActionKind::approvalDecide,
         R"({"approval_id":"a1","decision":"approved","iteration":null,"node_id":"n1","note":null,"reason":null,"repo_name":"r","repo_owner":"o","run_id":"run1"})"},
        {"approval with iteration 0",
         F::decideApproval("o", "r", "a1", "run1", "n1", 0, ApprovalDecisionToken::rejected, "ok", "why"),
         ActionKind::approvalDecide,
         R"({"approval_id":"a1","decision":"rejected","iteration":0,"node_id":"n1","note":"ok","reason":"why","repo_name":"r","repo_owner":"o","run_id":"run1"})"},
        {"fork without name", F::forkWorkspace("o", "r", "w1", std::nullopt), ActionKind::workspaceFork,
         R"({"name":null,"repo_name":"r","repo_owner":"o","workspace_id":"w1"})"},
        {"create without snapshot", F::createWorkspace("o", "r", "dev", std::nullopt), ActionKind::workspaceCreate,
         R"({"name":"dev","repo_name":"r","repo_owner":"o","snapshot_id":null})"},
        {"agent session without scope", F::createAgentSession("o", "r", "t", std::nullopt, std::nullopt),
         ActionKind::agentSessionCreate,
         R"({"repo_name":"r","repo_owner":"o","run_id":null,"title":"t","workspace_id":null})"},
        {"append without parts", F::appendAgentMessage("o", "r", "s1", "user", {}),
         ActionKind::agentSessionAppendMessage,
         R"({"parts":[],"repo_name":"r","repo_owner":"o","role":"user","session_id":"s1"})"},
        {"append with a part", F::appendAgentMessage("o", "r", "s1", "user", {{"text", "hi"}}),
         ActionKind::agentSessionAppendMessage,
         R"({"parts":[{"content":"hi","type":"text"}],"repo_name":"r","repo_owner":"o","role":"user","session_id":"s1"})"},
        {"cancel", F::cancelRun("o", "r", "run\"1\\"), ActionKind::workflowRunCancel,
         R"({"repo_name":"r","repo_owner":"o","run_id":"run\"1\\"})"},
        {"suspend", F::suspendWorkspace("o", "r", "w"), ActionKind::workspaceSuspend,
         R"({"repo_name":"r","repo_owner":"o","workspace_id":"w"})"},
        {"snapshot delete", F::deleteWorkspaceSnapshot("o", "r", "s"), ActionKind::workspaceSnapshotDelete,
         R"({"repo_name":"r","repo_owner":"o","snapshot_id":"s"})"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.request.kind, c.kind) << c.name;
        EXPECT_EQ(c.request.payloadJSON, c.payload) << c.name;
        EXPECT_TRUE(nlohmann::json::accept(c.request.payloadJSON)) << c.name;
    }
    // Two builds from the same arguments are equal, so a builder must not put a fresh id or a time
    // into the request.
    EXPECT_EQ(F::rerunRun("o", "r", "x"), F::rerunRun("o", "r", "x"));
    // Equality looks at the payload text, not at its JSON meaning: the same two members in another
    // order make a different request.
    EXPECT_NE((ActionRequest{ActionKind::workflowRunCancel, R"({"a":1,"b":2})"}),
              (ActionRequest{ActionKind::workflowRunCancel, R"({"b":2,"a":1})"}));
}

// The iteration is named only when there is one: 2 adds " iteration 2" at the end, nullopt drops
// the whole suffix and not just the number.
TEST(ActionContractError, DescriptionsNameTheMissingContext) {
    EXPECT_EQ(ActionContractError::missingApprovalID("r1", "n1", 2).description(),
              "missing approval_id for run r1 node n1 iteration 2");
    EXPECT_EQ(ActionContractError::missingApprovalID("r1", "n1", std::nullopt).description(),
              "missing approval_id for run r1 node n1");
    EXPECT_EQ(ActionContractError::missingRepoContext().description(), "missing repo_owner/repo_name for remote write");
    EXPECT_EQ(ApprovalDecisionTokens::fromText("approved"), ApprovalDecisionToken::approved);
    EXPECT_FALSE(ApprovalDecisionTokens::fromText("Approved").has_value());
}
