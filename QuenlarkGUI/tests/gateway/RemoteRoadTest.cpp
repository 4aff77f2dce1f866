// The remote road of the run, approval and workspace methods, through an
// in-memory provider: the write action each call sends (kind and payload),
// the repository it acts in, and what it returns; nothing reaches the
// dispatcher.

#include "gateway/QuenlarkClient.h"

#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/RunSummary.h"
#include "models/Workspace.h"
#include "models/WorkspaceSnapshot.h"

#include "support/ClientCall.h"
#include "support/FakeRemoteProvider.h"
#include "support/ScriptedDispatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace Quenlark;

using nlohmann::json;
using testsupport::FakeRemoteProvider;
using testsupport::ScriptedDispatcher;

namespace {

// Run and node are the same for every approval built here, so the iteration is what tells two of
// them apart in a lookup.
Approval pendingApproval(std::string id, std::optional<std::int64_t> iteration, std::int64_t requestedAt) {
    Approval approval;
    approval.id = std::move(id);
    approval.runId = "run-1";
    approval.nodeId = "gate";
    approval.iteration = iteration;
    approval.requestedAt = requestedAt;
    approval.source = "electric";
    return approval;
}

// Two repositories: the run and approval act in that of their workspace.
void seed(FakeRemoteProvider &provider) {
    provider.workspaces = {
        {"ws-a", "alpha", std::string("running"), std::string("2026-01-01T00:00:00Z")},
        {"ws-b", "beta", std::string("suspended"), std::nullopt},
    };
    // The blanks and the line break around acme and app are deliberate: the expected payloads hold
    // the bare names, so the client has to trim them. As the first workspace, ws-a also supplies
    // the repository for writes that name no workspace.
    provider.workspaceRepos = {{"ws-a", {" acme ", "app\n"}}, {"ws-b", {"beta-org", "tool"}}};
    RunSummary review;
    review.runId = "run-1";
    review.workflowName = "review";
    review.status = RunStatus::waitingApproval;
    // In milliseconds: 2026-01-01T00:00:00.123Z, with a fraction that would be lost if it were cut
    // to seconds.
    review.startedAtMs = 1767225600123;
    RunSummary finished;
    finished.runId = "run-2";
    finished.status = RunStatus::finished;
    finished.startedAtMs = 10000;
    finished.finishedAtMs = 12500;
    provider.runs = {review, finished};
    // Crossed on purpose: run-1 belongs to the second workspace. A write that just took the first
    // repository would send acme instead of beta-org and fail the comparison.
    provider.runWorkspaces = {{"run-1", "ws-b"}, {"run-2", "ws-a"}};
    // ap-2 comes first, so a lookup that ignored the iteration would find it where ap-1, the one
    // without an iteration, is expected.
    provider.pending = {pendingApproval("ap-2", 2, 100500), pendingApproval("ap-1", std::nullopt, 0)};
    ApprovalDecision decided;
    decided.id = "ap-0";
    decided.runId = "run-2";
    decided.nodeId = "gate";
    decided.action = "Approved";
    decided.reason = "ok";
    decided.resolvedAt = 50000;
    decided.resolvedBy = "ada";
    decided.source = "electric";
    provider.decided = {decided};
}

// One row of the table: a call, the text it must come to and the write it must cause.
struct WriteCase {
    const char *name;
    // Each call is brought down to a string, so methods with different return types fit into one
    // table.
    std::function<QCoro::Task<std::string>(QuenlarkClient &)> invoke;
    // For a failed call this is "error: " followed by the error's description.
    std::string result;
    std::optional<std::string> kind; // absent: nothing is written
    // Compared as a whole, so a missing or an extra key fails. Optional values that were not given
    // must be present as null.
    json payload;
};

} // namespace

TEST(RemoteRoad, WritesActInTheRepositoryOfTheirRow) {
    // How a row is traced: approving run-1, gate, iteration 2 goes from run-1 to ws-b and so to
    // beta-org/tool, and among the pending approvals iteration 2 picks ap-2. Denying with a blank
    // id and no iteration picks ap-1. Iteration 3 matches no approval, so the call fails and
    // nothing is written. Creating a workspace and deleting a snapshot have no row to start from
    // and use the first workspace's repository, acme/app.
    const std::vector<WriteCase> cases = {
        {"cancel: the run's workspace",
         CALL(client.cancelRun("run-1"), co_return "ok";),
         "ok",
         "workflow_run.cancel",
         {{"repo_owner", "beta-org"}, {"repo_name", "tool"}, {"run_id", "run-1"}}},
        {"rerun returns the acknowledged run",
         CALL(client.rerunRun("run-2"), co_return *r;),
         "run-100",
         "workflow_run.rerun",
         {{"repo_owner", "acme"}, {"repo_name", "app"}, {"run_id", "run-2"}}},
        {"approve with an approval id skips the lookup",
         CALL(client.approveNode("run-1", "gate", std::nullopt, std::string("ap-9"), std::string("fine")),
              co_return "ok";),
         "ok",
         "approval.decide",
         {{"repo_owner", "beta-org"},
          {"repo_name", "tool"},
          {"approval_id", "ap-9"},
          {"run_id", "run-1"},
          {"node_id", "gate"},
          {"iteration", nullptr},
          {"decision", "approved"},
          {"note", "fine"},
          {"reason", nullptr}}},
        {"approve looks up the row of that iteration",
         CALL(client.approveNode("run-1", "gate", 2), co_return "ok";),
         "ok",
         "approval.decide",
         {{"repo_owner", "beta-org"},
          {"repo_name", "tool"},
          {"approval_id", "ap-2"},
          {"run_id", "run-1"},
          {"node_id", "gate"},
          {"iteration", 2},
          {"decision", "approved"},
          {"note", nullptr},
          {"reason", nullptr}}},
        {"deny with a blank id looks it up; reason, no note",
         CALL(client.denyNode("run-1", "gate", std::nullopt, std::string("  "), std::string("too risky")),
              co_return "ok";),
         "ok",
         "approval.decide",
         {{"repo_owner", "beta-org"},
          {"repo_name", "tool"},
          {"approval_id", "ap-1"},
          {"run_id", "run-1"},
          {"node_id", "gate"},
          {"iteration", nullptr},
          {"decision", "rejected"},
          {"note", nullptr},
          {"reason", "too risky"}}},
        {"no row without iteration",
         CALL(client.approveNode("run-1", "other"), co_return "ok";),
         "error: missing approval_id for run run-1 node other",
         std::nullopt,
         {}},
        {"no row with iteration",
         CALL(client.denyNode("run-1", "gate", 3), co_return "ok";),
         "error: missing approval_id for run run-1 node gate iteration 3",
         std::nullopt,
         {}},
        {"a run without a known workspace has no repository",
         CALL(client.cancelRun("run-x"), co_return "ok";),
         "error: missing repo_owner/repo_name for remote write",
         std::nullopt,
         {}},
        {"the repository is missed before the approval",
         CALL(client.approveNode("run-x", "n"), co_return "ok";),
         "error: missing repo_owner/repo_name for remote write",
         std::nullopt,
         {}},
        {"create: the workspaces' repository; the acknowledged workspace",
         CALL(client.createWorkspace("alpha"), co_return r->id + " " + r->name;),
         "ws-100 alpha",
         "workspace.create",
         {{"repo_owner", "acme"}, {"repo_name", "app"}, {"name", "alpha"}, {"snapshot_id", nullptr}}},
        {"create from a snapshot",
         CALL(client.createWorkspace("n", std::string("snap-1")), co_return r->id;),
         "ws-100",
         "workspace.create",
         {{"repo_owner", "acme"}, {"repo_name", "app"}, {"name", "n"}, {"snapshot_id", "snap-1"}}},
        {"suspend: the workspace's own repository",
         CALL(client.suspendWorkspace("ws-b"), co_return "ok";),
         "ok",
         "workspace.suspend",
         {{"repo_owner", "beta-org"}, {"repo_name", "tool"}, {"workspace_id", "ws-b"}}},
        {"resume",
         CALL(client.resumeWorkspace("ws-a"), co_return "ok";),
         "ok",
         "workspace.resume",
         {{"repo_owner", "acme"}, {"repo_name", "app"}, {"workspace_id", "ws-a"}}},
        {"delete",
         CALL(client.deleteWorkspace("ws-b"), co_return "ok";),
         "ok",
         "workspace.delete",
         {{"repo_owner", "beta-org"}, {"repo_name", "tool"}, {"workspace_id", "ws-b"}}},
        {"fork without a name",
         CALL(client.forkWorkspace("ws-b"), co_return r->id + " " + r->name;),
         "ws-100 ws-b-fork",
         "workspace.fork",
         {{"repo_owner", "beta-org"}, {"repo_name", "tool"}, {"workspace_id", "ws-b"}, {"name", nullptr}}},
        {"snapshot create returns the placeholder",
         CALL(client.createWorkspaceSnapshot("ws-b", "before"),
              co_return r->id + " " + r->workspaceId + " " + *r->name;),
         "pending ws-b before",
         "workspace_snapshot.create",
         {{"repo_owner", "beta-org"}, {"repo_name", "tool"}, {"workspace_id", "ws-b"}, {"name", "before"}}},
        {"snapshot delete",
         CALL(client.deleteWorkspaceSnapshot("snap-1"), co_return "ok";),
         "ok",
         "workspace_snapshot.delete",
         {{"repo_owner", "acme"}, {"repo_name", "app"}, {"snapshot_id", "snap-1"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Client, dispatcher and provider are new for each case, so a write or a created workspace
        // from one case cannot show up in the next.
        auto dispatcher = std::make_shared<ScriptedDispatcher>();
        QuenlarkClient client("/w", dispatcher);
        FakeRemoteProvider provider;
        seed(provider);
        // Set after seeding, so the client sees the finished rows from the start.
        client.setRemoteProvider(&provider);
        EXPECT_EQ(QCoro::waitFor(c.invoke(client)), c.result);
        // Covers the lookups as well as the write: neither the repository nor the approval id may
        // be asked for along the local road.
        EXPECT_TRUE(dispatcher->calls().empty());
        // An error alone is not enough here. The refusal has to come before the write, so the
        // provider must have received nothing.
        if (!c.kind) {
            EXPECT_TRUE(provider.writes.empty());
            continue;
        }
        // Asserted, because the next lines read the first write; it also catches a write that was
        // sent twice.
        ASSERT_EQ(provider.writes.size(), 1u);
        EXPECT_EQ(provider.writes[0].kind, *c.kind);
        EXPECT_EQ(provider.writes[0].payload, c.payload);
    }
}

TEST(RemoteRoad, AcknowledgementsAndFailedWrites) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client("/w", dispatcher);
    FakeRemoteProvider provider;
    seed(provider);
    client.setRemoteProvider(&provider);

    // Two workspaces share the name: the acknowledged one is returned, not the first.
    auto created = QCoro::waitFor(client.createWorkspace("alpha"));
    ASSERT_TRUE(created) << created.error().description();
    EXPECT_EQ(created->id, "ws-100");
    // Tells the new row from the seeded ws-a, which is also called alpha but has the status
    // running.
    EXPECT_EQ(created->status, "starting");

    // From here on acknowledgements do not say which row was made, so the client has nothing to
    // look up. It answers with a placeholder whose id is "pending" and whose name is the one asked
    // for. The flag stays set for the fork and the rerun below.
    provider.anonymousAcks = true;
    auto anonymous = QCoro::waitFor(client.createWorkspace("gamma"));
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->id, "pending");
    EXPECT_EQ(anonymous->name, "gamma");
    // No name was given for this fork, so the placeholder takes the id of the source, ws-a, and
    // not its name, alpha.
    auto anonymousFork = QCoro::waitFor(client.forkWorkspace("ws-a"));
    ASSERT_TRUE(anonymousFork);
    EXPECT_EQ(anonymousFork->id, "pending");
    EXPECT_EQ(anonymousFork->name, "ws-a");
    // Without a new id in the acknowledgement, the id that was passed in comes back. A failed call
    // would turn into an empty string here and fail the comparison.
    auto rerun = QCoro::waitFor(client.rerunRun("run-1"));
    EXPECT_EQ(rerun.value_or(""), "run-1") << "a rerun in place keeps the run's id";

    // Set just before the fork, which is the next write and so the one that meets the error.
    provider.failNextWrite = RemoteWriteError::writeFailed("remote write refused (status 409): busy");
    auto failed = QCoro::waitFor(client.forkWorkspace("ws-a", std::string("copy")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), "remote write refused (status 409): busy");
    // The error keeps its own type on the way through the client and is not reduced to its text,
    // so callers can still tell a refused write from other failures.
    ASSERT_NE(failed.error().remoteWriteError(), nullptr);
    // A refused write must not be tried again along the local road.
    EXPECT_TRUE(dispatcher->calls().empty());
}

TEST(RemoteRoad, ReadsListTheProvidersModels) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    // The one answer the dispatcher has, meant for ws-z at the end. It is in place from the start,
    // so the check for no calls shows that ws-b did not use it.
    dispatcher->answer("viewWorkspace", R"({"id":"ws-z","name":"zeta"})");
    QuenlarkClient client("/w", dispatcher);
    FakeRemoteProvider provider;
    seed(provider);
    client.setRemoteProvider(&provider);

    // The provider's models as they are (its own tests check the mapping of
    // the store's rows); the limit of recent decisions is not applied remotely.
    EXPECT_EQ(QCoro::waitFor(client.listRuns()).value(), provider.runs);
    EXPECT_EQ(QCoro::waitFor(client.listPendingApprovals()).value(), provider.pending);
    // A limit of 0 would leave nothing if it were applied, yet the seeded decision comes back.
    EXPECT_EQ(QCoro::waitFor(client.listRecentDecisions(0)).value(), provider.decided);
    EXPECT_EQ(QCoro::waitFor(client.listWorkspaces()).value(), provider.workspaces);

    // Found among the provider's rows by its id; the local answer would have said zeta.
    auto listed = QCoro::waitFor(client.viewWorkspace("ws-b"));
    EXPECT_EQ(listed.value().name, "beta");
    // No snapshots were seeded, and that makes an empty list, not an error.
    auto snapshots = QCoro::waitFor(client.listWorkspaceSnapshots());
    EXPECT_TRUE(snapshots && snapshots->empty());
    EXPECT_TRUE(dispatcher->calls().empty()) << "nothing is sent for listed rows";

    // An id the provider does not list goes on along the local road.
    auto other = QCoro::waitFor(client.viewWorkspace("ws-z"));
    EXPECT_EQ(other.value().name, "zeta");
    // A count of one also confirms that none of the reads above reached the dispatcher. The local
    // argument is called workspaceId, unlike workspace_id in the remote payloads.
    ASSERT_EQ(dispatcher->calls().size(), 1u);
    EXPECT_EQ(dispatcher->calls()[0].argsJSON, R"({"workspaceId":"ws-z"})");

    // An empty provider still answers. If the client took no rows as a reason to go the local
    // road, the dispatcher, which has no answer for these methods, would return an error and
    // value() would throw.
    provider.runs.clear();
    provider.pending.clear();
    EXPECT_TRUE(QCoro::waitFor(client.listRuns()).value().empty());
    EXPECT_TRUE(QCoro::waitFor(client.listPendingApprovals()).value().empty());
}

TEST(RemoteRoad, RepositoryResolution) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    // The blanks around the owner are there to be trimmed; the result below must be plain
    // quenlark.
    dispatcher->answer("getCurrentRepo", R"({"repo":{"owner":" quenlark ","name":"demo"}})");
    QuenlarkClient client("/w", dispatcher);

    // Without a provider: the hosted repository.
    auto local = QCoro::waitFor(client.resolveRemoteRepo());
    ASSERT_TRUE(local) << local.error().description();
    EXPECT_EQ(*local, (Quenlark::RemoteRepoRef{"quenlark", "demo"}));

    FakeRemoteProvider provider;
    seed(provider);
    client.setRemoteProvider(&provider);
    // The provider now takes precedence: this is the trimmed repository of ws-a, the first
    // workspace, and no longer the quenlark/demo of the local answer.
    EXPECT_EQ(QCoro::waitFor(client.resolveRemoteRepo()).value(), (Quenlark::RemoteRepoRef{"acme", "app"}));

    // Without a row naming one, the environment's repository counts, in the
    // test environment or not; the VORN_ names stand in for blank ones.
    const ProcessEnvironment production = {{"QUENLARK_REMOTE_REPO_OWNER", "env-org"},
                                           {"QUENLARK_REMOTE_REPO_NAME", "env-repo"}};
    // The empty first argument stands for no repository from a row. The environment is passed in
    // as a map, so these checks leave that of the process alone.
    EXPECT_EQ(Quenlark::resolveRemoteRepoRef({}, production), (Quenlark::RemoteRepoRef{"env-org", "env-repo"}));
    // The owner is blank and the name is not set at all; both count as missing, and the VORN_
    // values fill in for them.
    const ProcessEnvironment fallback = {{"QUENLARK_E2E_MODE", "0"},
                                         {"QUENLARK_REMOTE_REPO_OWNER", " "},
                                         {"VORN_E2E_REPO_OWNER", "vorn"},
                                         {"VORN_E2E_REPO_NAME", "e2e"}};
    EXPECT_EQ(Quenlark::resolveRemoteRepoRef({}, fallback), (Quenlark::RemoteRepoRef{"vorn", "e2e"}));
    // An owner without a name is no repository, so the result is empty instead of half filled.
    const ProcessEnvironment half = {{"QUENLARK_REMOTE_REPO_OWNER", "env-org"}};
    EXPECT_EQ(Quenlark::resolveRemoteRepoRef({}, half), std::nullopt);
    // A workspace row with only one half of a repository is passed over.
    FakeRemoteProvider halves;
    // The name of w1 is a single blank, which trims to nothing, so w1 does not count and w2 is
    // taken.
    halves.workspaces = {{"w1", "n", std::nullopt, std::nullopt}, {"w2", "n", std::nullopt, std::nullopt}};
    halves.workspaceRepos = {{"w1", {"org", " "}}, {"w2", {"org2", "repo2"}}};
    // The production environment is complete and would give env-org/env-repo, but a repository
    // from a row goes before it.
    EXPECT_EQ(Quenlark::resolveRemoteRepoRef(halves.firstWorkspaceRepo(), production),
              (Quenlark::RemoteRepoRef{"org2", "repo2"}));

    // In the test environment a write whose row names no repository uses the environment's.
    provider.workspaces.clear();
    ::setenv("QUENLARK_E2E_MODE", "1", 1);
    ::setenv("QUENLARK_REMOTE_REPO_OWNER", "env-org", 1);
    ::setenv("QUENLARK_REMOTE_REPO_NAME", "env-repo", 1);
    // The client reads the real environment of the process, hence the setenv calls. waitFor
    // returns once the write is done, so the variables hold for its whole duration and can be
    // removed right after.
    auto cancelled = QCoro::waitFor(client.cancelRun("run-1"));
    ::unsetenv("QUENLARK_E2E_MODE");
    ::unsetenv("QUENLARK_REMOTE_REPO_OWNER");
    ::unsetenv("QUENLARK_REMOTE_REPO_NAME");
    // Checked after the variables are removed, since a failed assertion returns at once and would
    // leave them set for the tests that follow.
    ASSERT_TRUE(cancelled) << cancelled.error().description();
    EXPECT_EQ(provider.writes.at(0).payload["repo_owner"], "env-org");
    // The same call without the variables: the workspace rows are still gone, so no repository is
    // left and the write is refused.
    auto refused = QCoro::waitFor(client.cancelRun("run-1"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), "missing repo_owner/repo_name for remote write");
}

TEST(RemoteRoad, ReleasedProviderSendsCallsDownTheLocalRoad) {
    auto dispatcher = std::make_shared<ScriptedDispatcher>();
    QuenlarkClient client("/w", dispatcher);
    {
        FakeRemoteProvider provider;
        client.setRemoteProvider(&provider);
    }
    // The provider has been destroyed and the dispatcher has no answers prepared. The error names
    // the local method, which shows that the call really took the local road.
    auto approvals = QCoro::waitFor(client.listPendingApprovals());
    ASSERT_FALSE(approvals);
    EXPECT_EQ(approvals.error().description(),
              "Local method listPendingApprovals is unavailable without the Quenlark runtime");
    // A write falls back in the same way: it ends in notAvailable from the local road, not in the
    // remote road's complaint about a missing repository.
    auto rerun = QCoro::waitFor(client.rerunRun("r"));
    EXPECT_TRUE(rerun.error().is(QuenlarkError::Kind::notAvailable));
}
