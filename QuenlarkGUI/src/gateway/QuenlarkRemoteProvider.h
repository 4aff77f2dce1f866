#pragma once
// QuenlarkRemoteProvider: what the gateway's remote road needs of remote mode.
// While remote mode runs, the main window gives the client a provider (held
// weakly); the run, approval and workspace methods then read its live rows
// and send write actions through it instead of running command lines.
//
// An implementation lists its live rows as the engine's models, answers the
// repository lookups of its rows and performs the writes: each write submits
// one action of the write contract and resumes once the service has
// acknowledged it and, where stated, once the change has come back in the
// named table. The order in which a write's repository is looked for lives
// here, so every implementation behaves alike. Main thread only.

#include "gateway/RemoteWriteError.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quenlark {

// Environment variables by name.
using ProcessEnvironment = std::map<std::string, std::string>;

struct Approval;
struct ApprovalDecision;
struct RunSummary;
struct Workspace;

// The repository a remote write acts in: owner and name, both non-empty.
struct RemoteRepoRef {
    std::string owner;
    std::string name;
    friend bool operator==(const RemoteRepoRef &, const RemoteRepoRef &) = default;
};

// The service's acknowledgement of a write: the body it answered (JSON text).
struct RemoteWriteAck {
    std::string body;
};
using RemoteWriteResult = std::expected<RemoteWriteAck, RemoteWriteError>;

// The decision on an approval gate ("approval.decide").
struct RemoteApprovalDecision {
    std::string approvalId;
    std::string runId;
    std::string nodeId;
    std::optional<std::int64_t> iteration;
    bool approved = true; // "approved", else "rejected"
    std::optional<std::string> note;
    std::optional<std::string> reason;
};

// The live tables a provider announces changes of (rowsChanged).
namespace RemoteTable {
inline constexpr char runs[] = "workflow_runs";
inline constexpr char approvals[] = "approvals";
inline constexpr char workspaces[] = "workspaces";
} // namespace RemoteTable

class QuenlarkRemoteProvider : public QObject {
    Q_OBJECT

public:
    using RepoRef = Quenlark::RemoteRepoRef;
    using WriteResult = Quenlark::RemoteWriteResult;

    explicit QuenlarkRemoteProvider(QObject *parent = nullptr);
    ~QuenlarkRemoteProvider() override;

    // The live rows as the engine's models, in each store's order; times in
    // whole milliseconds since 1970. Never fail.
    virtual std::vector<RunSummary> listRuns() const = 0;
    virtual std::vector<Approval> listPendingApprovals() const = 0;
    virtual std::vector<ApprovalDecision> listRecentDecisions() const = 0;
    virtual std::vector<Workspace> listWorkspaces() const = 0;

    // The pending approval a write names: its run and its own repository.
    struct ApprovalOrigin {
        std::string runId;
        std::optional<RepoRef> repo;
    };

    // Lookups in the live rows by id, nothing for an unknown id; a repository
    // only as repoRef gives it (trimmed, both halves non-empty).
    // The repository a run's row carries itself; the workspace it ran in.
    virtual std::optional<RepoRef> ownRepoOfRun(const std::string &runId) const = 0;
    virtual std::optional<std::string> workspaceOfRun(const std::string &runId) const = 0;
    virtual std::optional<RepoRef> repoOfWorkspace(const std::string &workspaceId) const = 0;
    // Among the pending approvals only.
    virtual std::optional<ApprovalOrigin> pendingApprovalOrigin(const std::string &approvalId) const = 0;
    // That of the first workspace row that has one.
    virtual std::optional<RepoRef> firstWorkspaceRepo() const = 0;

    // Writes awaited until acknowledged and echoed in "workflow_runs".
    virtual QCoro::Task<WriteResult> cancelRun(RepoRef repo, std::string runId) = 0;
    virtual QCoro::Task<WriteResult> rerunRun(RepoRef repo, std::string runId) = 0;
    // Awaited until acknowledged and echoed in "approvals".
    virtual QCoro::Task<WriteResult> decideApproval(RepoRef repo, Quenlark::RemoteApprovalDecision decision) = 0;
    // Awaited until acknowledged and echoed in "workspaces".
    virtual QCoro::Task<WriteResult> createWorkspace(RepoRef repo, std::string name,
                                                     std::optional<std::string> snapshotId) = 0;
    virtual QCoro::Task<WriteResult> deleteWorkspace(RepoRef repo, std::string workspaceId) = 0;
    virtual QCoro::Task<WriteResult> suspendWorkspace(RepoRef repo, std::string workspaceId) = 0;
    virtual QCoro::Task<WriteResult> resumeWorkspace(RepoRef repo, std::string workspaceId) = 0;
    virtual QCoro::Task<WriteResult> forkWorkspace(RepoRef repo, std::string sourceWorkspaceId,
                                                   std::optional<std::string> name) = 0;
    // Awaited until acknowledged only.
    virtual QCoro::Task<WriteResult> createWorkspaceSnapshot(RepoRef repo, std::string workspaceId,
                                                             std::string name) = 0;
    virtual QCoro::Task<WriteResult> deleteWorkspaceSnapshot(RepoRef repo, std::string snapshotId) = 0;

    // The approval id of the first pending row of that run, node and iteration
    // (an absent iteration matches only rows without one).
    std::expected<std::string, RemoteWriteError> approvalId(const std::string &runId, const std::string &nodeId,
                                                            std::optional<std::int64_t> iteration) const;

    // The repository of the row a write acts on: the row's own repository, else
    // (runs) that of its workspace, else (approvals) that of its run.
    std::optional<RepoRef> repoOfRun(const std::string &runId) const;
    std::optional<RepoRef> repoOfApproval(const std::string &approvalId, const std::string &runId) const;

signals:
    // The rows of one live table (a RemoteTable name) changed; screens over
    // that table reload from the provider.
    void rowsChanged(const QString &table);
};

// The repository of remote writes that act on no row: that of the first
// workspace row that has one (firstWorkspaceRepo); else QUENLARK_REMOTE_REPO_
// OWNER/NAME with VORN_E2E_REPO_OWNER/NAME after them; else nothing.
std::optional<RemoteRepoRef> resolveRemoteRepoRef(const std::optional<RemoteRepoRef> &firstWorkspaceRepo,
                                                  const ProcessEnvironment &environment);

// The environment's repository variables (each pair's first non-blank value).
std::optional<RemoteRepoRef> environmentRepoRef(const ProcessEnvironment &environment);

// The owner and name trimmed, when both are non-empty.
std::optional<RemoteRepoRef> repoRef(const std::optional<std::string> &owner, const std::optional<std::string> &name);

// The first of `keys` in the acknowledgement's body (a JSON object), else
// under its "data" object, as a non-blank trimmed text (integers as digits).
std::optional<std::string> acknowledgedId(const RemoteWriteAck &ack, std::initializer_list<std::string_view> keys);

} // namespace Quenlark
