#pragma once
// A remote-mode provider for tests: live rows held in memory as the engine's
// models, with the repositories of their rows by id, and writes that record
// the action they would send (kind and payload, as the write contract spells
// them) and change the rows as the service's echo would. A scripted error
// makes the next write fail.

#include "gateway/QuenlarkRemoteProvider.h"

#include "models/Approval.h"
#include "models/ApprovalDecision.h"
#include "models/RunSummary.h"
#include "models/Workspace.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class FakeRemoteProvider final : public Quenlark::QuenlarkRemoteProvider {
public:
    struct Write {
        std::string kind;
        nlohmann::json payload;
    };

    // A repository as a row holds it: untrimmed, either half possibly absent.
    struct Repo {
        std::optional<std::string> owner;
        std::optional<std::string> name;
    };

    std::vector<Quenlark::RunSummary> runs;
    std::vector<Quenlark::Approval> pending;
    std::vector<Quenlark::ApprovalDecision> decided;
    std::vector<Quenlark::Workspace> workspaces;
    // By run, approval or workspace id.
    std::map<std::string, Repo> runRepos;
    std::map<std::string, std::string> runWorkspaces;
    std::map<std::string, Repo> approvalRepos;
    std::map<std::string, Repo> workspaceRepos;
    std::vector<Write> writes;
    std::optional<Quenlark::RemoteWriteError> failNextWrite;
    // Acknowledge without naming the created workspace or rerun.
    bool anonymousAcks = false;
    int nextId = 100;

    std::vector<Quenlark::RunSummary> listRuns() const override { return runs; }
    std::vector<Quenlark::Approval> listPendingApprovals() const override { return pending; }
    std::vector<Quenlark::ApprovalDecision> listRecentDecisions() const override { return decided; }
    std::vector<Quenlark::Workspace> listWorkspaces() const override { return workspaces; }

    std::optional<RepoRef> ownRepoOfRun(const std::string &runId) const override {
        return hasRun(runId) ? repoIn(runRepos, runId) : std::nullopt;
    }
    std::optional<std::string> workspaceOfRun(const std::string &runId) const override {
        const auto it = runWorkspaces.find(runId);
        if (!hasRun(runId) || it == runWorkspaces.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<RepoRef> repoOfWorkspace(const std::string &workspaceId) const override {
        for (const auto &workspace : workspaces)
            if (workspace.id == workspaceId)
                return repoIn(workspaceRepos, workspaceId);
        return std::nullopt;
    }
    std::optional<ApprovalOrigin> pendingApprovalOrigin(const std::string &approvalId) const override {
        for (const auto &approval : pending)
            if (approval.id == approvalId)
                return ApprovalOrigin{approval.runId, repoIn(approvalRepos, approvalId)};
        return std::nullopt;
    }
    std::optional<RepoRef> firstWorkspaceRepo() const override {
        for (const auto &workspace : workspaces)
            if (auto repo = repoIn(workspaceRepos, workspace.id))
                return repo;
        return std::nullopt;
    }

    QCoro::Task<WriteResult> cancelRun(RepoRef repo, std::string runId) override {
        co_return cancelRunNow(repo, runId);
    }
    QCoro::Task<WriteResult> rerunRun(RepoRef repo, std::string runId) override { co_return rerunRunNow(repo, runId); }
    QCoro::Task<WriteResult> decideApproval(RepoRef repo, Quenlark::RemoteApprovalDecision d) override {
        co_return decideApprovalNow(repo, d);
    }
    QCoro::Task<WriteResult> createWorkspace(RepoRef repo, std::string name,
                                             std::optional<std::string> snapshotId) override {
        co_return createWorkspaceNow(repo, name, snapshotId);
    }
    QCoro::Task<WriteResult> deleteWorkspace(RepoRef repo, std::string workspaceId) override {
        co_return deleteWorkspaceNow(repo, workspaceId);
    }
    QCoro::Task<WriteResult> suspendWorkspace(RepoRef repo, std::string workspaceId) override {
        co_return suspendWorkspaceNow(repo, workspaceId);
    }
    QCoro::Task<WriteResult> resumeWorkspace(RepoRef repo, std::string workspaceId) override {
        co_return resumeWorkspaceNow(repo, workspaceId);
    }
    QCoro::Task<WriteResult> forkWorkspace(RepoRef repo, std::string sourceWorkspaceId,
                                           std::optional<std::string> name) override {
        co_return forkWorkspaceNow(repo, sourceWorkspaceId, name);
    }
    QCoro::Task<WriteResult> createWorkspaceSnapshot(RepoRef repo, std::string workspaceId, std::string name) override {
        co_return createWorkspaceSnapshotNow(repo, workspaceId, name);
    }
    QCoro::Task<WriteResult> deleteWorkspaceSnapshot(RepoRef repo, std::string snapshotId) override {
        co_return deleteWorkspaceSnapshotNow(repo, snapshotId);
    }

private:
    bool hasRun(const std::string &runId) const {
        return std::any_of(runs.begin(), runs.end(), [&](const auto &run) { return run.runId == runId; });
    }
    static std::optional<RepoRef> repoIn(const std::map<std::string, Repo> &repos, const std::string &id) {
        const auto it = repos.find(id);
        return it == repos.end() ? std::nullopt : Quenlark::repoRef(it->second.owner, it->second.name);
    }

    WriteResult decideApprovalNow(const RepoRef &repo, const Quenlark::RemoteApprovalDecision &d) {
        const nlohmann::json iteration = d.iteration ? nlohmann::json(*d.iteration) : nlohmann::json(nullptr);
        return record("approval.decide", repo,
                      {{"approval_id", d.approvalId},
                       {"run_id", d.runId},
                       {"node_id", d.nodeId},
                       {"iteration", iteration},
                       {"decision", d.approved ? "approved" : "rejected"},
                       {"note", d.note ? nlohmann::json(*d.note) : nlohmann::json()},
                       {"reason", d.reason ? nlohmann::json(*d.reason) : nlohmann::json()}},
                      [&] {
                          for (auto it = pending.begin(); it != pending.end(); ++it) {
                              if (it->id == d.approvalId) {
                                  Quenlark::ApprovalDecision decision;
                                  decision.id = it->id;
                                  decision.runId = it->runId;
                                  decision.nodeId = it->nodeId;
                                  decision.iteration = it->iteration;
                                  decision.action = d.approved ? "approved" : "rejected";
                                  decision.reason = d.reason;
                                  decision.requestedAt = it->requestedAt;
                                  decision.source = it->source;
                                  decided.insert(decided.begin(), std::move(decision));
                                  pending.erase(it);
                                  break;
                              }
                          }
                          return nlohmann::json{{"approval_id", d.approvalId}};
                      });
    }
    WriteResult cancelRunNow(RepoRef repo, std::string runId) {
        return record("workflow_run.cancel", repo, {{"run_id", runId}}, [&] {
            for (auto &run : runs)
                if (run.runId == runId)
                    run.status = Quenlark::RunStatus::cancelled;
            return nlohmann::json{{"run_id", runId}, {"status", "cancelled"}};
        });
    }

    WriteResult rerunRunNow(RepoRef repo, std::string runId) {
        return record("workflow_run.rerun", repo, {{"run_id", runId}}, [&] {
            const std::string id = "run-" + std::to_string(nextId++);
            Quenlark::RunSummary run;
            run.runId = id;
            run.status = Quenlark::RunStatus::running;
            runs.push_back(std::move(run));
            runRepos[id] = {repo.owner, repo.name};
            return nlohmann::json{{"run_id", id}, {"status", "running"}};
        });
    }

    WriteResult createWorkspaceNow(RepoRef repo, std::string name, std::optional<std::string> snapshotId) {
        return record("workspace.create", repo,
                      {{"name", name}, {"snapshot_id", snapshotId ? nlohmann::json(*snapshotId) : nlohmann::json()}},
                      [&] { return addWorkspace(repo, name); });
    }

    WriteResult deleteWorkspaceNow(RepoRef repo, std::string workspaceId) {
        return record("workspace.delete", repo, {{"workspace_id", workspaceId}}, [&] {
            std::erase_if(workspaces, [&](const Quenlark::Workspace &row) { return row.id == workspaceId; });
            return nlohmann::json{{"workspace_id", workspaceId}, {"deleted", true}};
        });
    }

    WriteResult suspendWorkspaceNow(RepoRef repo, std::string workspaceId) {
        return record("workspace.suspend", repo, {{"workspace_id", workspaceId}},
                      [&] { return setStatus(workspaceId, "suspended"); });
    }

    WriteResult resumeWorkspaceNow(RepoRef repo, std::string workspaceId) {
        return record("workspace.resume", repo, {{"workspace_id", workspaceId}},
                      [&] { return setStatus(workspaceId, "running"); });
    }

    WriteResult forkWorkspaceNow(RepoRef repo, std::string sourceWorkspaceId, std::optional<std::string> name) {
        return record("workspace.fork", repo,
                      {{"workspace_id", sourceWorkspaceId}, {"name", name ? nlohmann::json(*name) : nlohmann::json()}},
                      [&] { return addWorkspace(repo, name.value_or(sourceWorkspaceId + "-fork")); });
    }

    WriteResult createWorkspaceSnapshotNow(RepoRef repo, std::string workspaceId, std::string name) {
        return record("workspace_snapshot.create", repo, {{"workspace_id", workspaceId}, {"name", name}}, [&] {
            return nlohmann::json{{"snapshot_id", "snap-" + std::to_string(nextId++)}};
        });
    }

    WriteResult deleteWorkspaceSnapshotNow(RepoRef repo, std::string snapshotId) {
        return record("workspace_snapshot.delete", repo, {{"snapshot_id", snapshotId}},
                      [] { return nlohmann::json::object(); });
    }

    template <typename Apply>
    WriteResult record(std::string kind, const RepoRef &repo, nlohmann::json payload, Apply apply) {
        payload["repo_owner"] = repo.owner;
        payload["repo_name"] = repo.name;
        writes.push_back({std::move(kind), std::move(payload)});
        if (failNextWrite) {
            auto error = *failNextWrite;
            failNextWrite.reset();
            return std::unexpected(error);
        }
        nlohmann::json body = apply();
        if (anonymousAcks)
            body = nlohmann::json{{"ok", true}};
        return Quenlark::RemoteWriteAck{body.dump()};
    }
    nlohmann::json addWorkspace(const RepoRef &repo, const std::string &name) {
        const std::string id = "ws-" + std::to_string(nextId++);
        workspaces.push_back({id, name, std::string("starting"), std::string("2026-01-01T00:00:00Z")});
        workspaceRepos[id] = {repo.owner, repo.name};
        return nlohmann::json{{"workspace_id", id}, {"status", "starting"}};
    }
    nlohmann::json setStatus(const std::string &workspaceId, const std::string &status) {
        for (auto &row : workspaces)
            if (row.id == workspaceId)
                row.status = status;
        return nlohmann::json{{"workspace_id", workspaceId}, {"status", status}};
    }
};

} // namespace testsupport
