#pragma once
// A remote-mode provider for tests: live rows held in memory, and writes that
// record the action they would send (kind and payload, as the write contract
// spells them) and change the rows as the service's echo would. A scripted
// error makes the next write fail.

#include "gateway/QuenlarkRemoteProvider.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace testsupport {

class FakeRemoteProvider final : public Quenlark::QuenlarkRemoteProvider {
public:
    struct Write {
        std::string kind;
        nlohmann::json payload;
    };

    std::vector<RunRow> runs;
    std::vector<ApprovalRow> pending;
    std::vector<ApprovalRow> decided;
    std::vector<WorkspaceRow> workspaces;
    std::vector<Write> writes;
    std::optional<Quenlark::RemoteWriteError> failNextWrite;
    // Acknowledge without naming the created workspace or rerun.
    bool anonymousAcks = false;
    int nextId = 100;

    std::vector<RunRow> runRows() const override { return runs; }
    std::vector<ApprovalRow> pendingApprovalRows() const override { return pending; }
    std::vector<ApprovalRow> recentDecisionRows() const override { return decided; }
    std::vector<WorkspaceRow> workspaceRows() const override { return workspaces; }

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
                              if (it->approvalId == d.approvalId) {
                                  it->status = d.approved ? "approved" : "rejected";
                                  decided.insert(decided.begin(), *it);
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
                    run.status = "cancelled";
            return nlohmann::json{{"run_id", runId}, {"status", "cancelled"}};
        });
    }

    WriteResult rerunRunNow(RepoRef repo, std::string runId) {
        return record("workflow_run.rerun", repo, {{"run_id", runId}}, [&] {
            const std::string id = "run-" + std::to_string(nextId++);
            runs.push_back(
                {id, std::nullopt, "running", std::nullopt, std::nullopt, std::nullopt, repo.owner, repo.name});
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
            std::erase_if(workspaces, [&](const WorkspaceRow &row) { return row.workspaceId == workspaceId; });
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
        workspaces.push_back({id, repo.owner, repo.name, name, "starting", 1767225600.5});
        return nlohmann::json{{"workspace_id", id}, {"status", "starting"}};
    }
    nlohmann::json setStatus(const std::string &workspaceId, const std::string &status) {
        for (auto &row : workspaces)
            if (row.workspaceId == workspaceId)
                row.status = status;
        return nlohmann::json{{"workspace_id", workspaceId}, {"status", status}};
    }
};

} // namespace testsupport
