// QuenlarkClient: cloud workspaces and their snapshots (with the remote road)
// and the project-file methods.

#include "gateway/QuenlarkClient.h"

#include "gateway/TypedArguments.h"
#include "models/Workspace.h"
#include "models/WorkspaceSnapshot.h"

namespace Quenlark {

using Quenlark::nullable;

namespace {

// The workspace a remote create or fork made: the one with the acknowledged
// id when the live list already holds it, else a value with that id, else
// (no id acknowledged) the placeholder "pending".
Workspace madeWorkspace(const QPointer<QuenlarkRemoteProvider> &provider, const Quenlark::RemoteWriteAck &ack,
                        const std::string &name) {
    // The keys are tried in this order, so a specific workspace_id wins over a general id in the
    // same object.
    const auto id = Quenlark::acknowledgedId(ack, {"workspace_id", "workspaceId", "id"});
    // The provider may have been destroyed while the write was awaited; the QPointer is then null
    // and the list is skipped.
    if (id && provider) {
        for (auto &workspace : provider->listWorkspaces()) {
            if (workspace.id == *id)
                return workspace;
        }
    }
    // Only id and name are set and the other fields keep their defaults. Example: an acknowledged
    // "w7" that is not yet listed gives a workspace with id "w7" and the name asked for.
    Workspace workspace;
    workspace.id = id.value_or("pending");
    workspace.name = name;
    return workspace;
}

} // namespace

QuenlarkClient::Result<std::vector<Workspace>> QuenlarkClient::listWorkspaces() {
    if (auto *provider = m_remoteProvider.data())
        co_return provider->listWorkspaces();
    auto pending =
        call<std::vector<Workspace>>("listWorkspaces", Arguments::object(), {"workspaces", "items", "results"});
    co_return co_await std::move(pending);
}

// The live rows are searched first. An id they do not hold is not an error: control falls through
// to the call below, even with a provider set.
QuenlarkClient::Result<Workspace> QuenlarkClient::viewWorkspace(std::string workspaceId) {
    if (auto *provider = m_remoteProvider.data()) {
        for (auto &workspace : provider->listWorkspaces()) {
            // The list is a temporary made for this loop, so the matching row can be moved out
            // without touching the provider's own rows.
            if (workspace.id == workspaceId)
                co_return std::move(workspace);
        }
    }
    auto pending = call<Workspace>("viewWorkspace", Arguments{{"workspaceId", std::move(workspaceId)}}, {"workspace"});
    co_return co_await std::move(pending);
}

// The new workspace has no row yet, so its repository comes from repoOfProvider and not from a
// lookup by id.
QuenlarkClient::Result<Workspace> QuenlarkClient::createWorkspace(std::string name,
                                                                  std::optional<std::string> snapshotId) {
    if (auto *provider = m_remoteProvider.data()) {
        auto repo = repoOfProvider(*provider);
        if (!repo)
            co_return std::unexpected(repo.error());
        // Taken before the await, because the raw pointer may dangle once the coroutine resumes.
        // madeWorkspace gets this guard and tests it before reading the list.
        QPointer<QuenlarkRemoteProvider> guard(provider);
        // name is copied into the write since madeWorkspace needs it afterwards.
        auto written = co_await provider->createWorkspace(*repo, name, snapshotId);
        if (!written)
            co_return std::unexpected(CallError(written.error()));
        co_return madeWorkspace(guard, *written, name);
    }
    auto pending = call<Workspace>(
        "createWorkspace", Arguments{{"name", std::move(name)}, {"snapshotId", nullable(snapshotId)}}, {"workspace"});
    co_return co_await std::move(pending);
}

// The common remote path of delete, suspend and resume, which differ only in the provider method
// called. That method is passed as a member pointer, so a further write with the same signature
// needs no new error handling.
QuenlarkClient::VoidResult QuenlarkClient::remoteWorkspaceWrite(
    QuenlarkRemoteProvider *provider, std::string workspaceId,
    QCoro::Task<Quenlark::RemoteWriteResult> (QuenlarkRemoteProvider::*write)(RepoRef, std::string)) {
    // The row must be looked up before workspaceId is moved into the write below.
    auto repo = repoForRow(provider->repoOfWorkspace(workspaceId));
    if (!repo)
        co_return std::unexpected(repo.error());
    // The parentheses are required, since a call binds tighter than ->*. The methods passed in are
    // virtual, so the call through the pointer reaches the implementation's override.
    auto written = co_await (provider->*write)(*repo, std::move(workspaceId));
    if (!written)
        co_return std::unexpected(CallError(written.error()));
    co_return std::expected<void, CallError>();
}

// The remote road returns from the shared helper; without a provider the id goes into a plain
// call. suspendWorkspace and resumeWorkspace follow the same pattern.
QuenlarkClient::VoidResult QuenlarkClient::deleteWorkspace(std::string workspaceId) {
    if (auto *provider = m_remoteProvider.data())
        co_return co_await remoteWorkspaceWrite(provider, std::move(workspaceId),
                                                &QuenlarkRemoteProvider::deleteWorkspace);
    auto pending = callVoid("deleteWorkspace", Arguments{{"workspaceId", std::move(workspaceId)}});
    co_return co_await std::move(pending);
}

QuenlarkClient::VoidResult QuenlarkClient::suspendWorkspace(std::string workspaceId) {
    if (auto *provider = m_remoteProvider.data())
        co_return co_await remoteWorkspaceWrite(provider, std::move(workspaceId),
                                                &QuenlarkRemoteProvider::suspendWorkspace);
    auto pending = callVoid("suspendWorkspace", Arguments{{"workspaceId", std::move(workspaceId)}});
    co_return co_await std::move(pending);
}

QuenlarkClient::VoidResult QuenlarkClient::resumeWorkspace(std::string workspaceId) {
    if (auto *provider = m_remoteProvider.data())
        co_return co_await remoteWorkspaceWrite(provider, std::move(workspaceId),
                                                &QuenlarkRemoteProvider::resumeWorkspace);
    auto pending = callVoid("resumeWorkspace", Arguments{{"workspaceId", std::move(workspaceId)}});
    co_return co_await std::move(pending);
}

// The fork is written in the repository of its source workspace, found by the source's id, with
// the environment as fallback.
QuenlarkClient::Result<Workspace> QuenlarkClient::forkWorkspace(std::string workspaceId,
                                                                std::optional<std::string> name) {
    if (auto *provider = m_remoteProvider.data()) {
        auto repo = repoForRow(provider->repoOfWorkspace(workspaceId));
        if (!repo)
            co_return std::unexpected(repo.error());
        // Needed for the same reason as in createWorkspace: the live list is read after the await,
        // when the provider may be gone.
        QPointer<QuenlarkRemoteProvider> guard(provider);
        auto written = co_await provider->forkWorkspace(*repo, workspaceId, name);
        if (!written)
            co_return std::unexpected(CallError(written.error()));
        // Applies only when the live list does not hold the fork yet. Example: forking "w1"
        // without a name gives a value named "w1"; once the row is listed, the row's own name is
        // returned.
        co_return madeWorkspace(guard, *written, name.value_or(workspaceId));
    }
    auto pending = call<Workspace>(
        "forkWorkspace", Arguments{{"workspaceId", std::move(workspaceId)}, {"name", nullable(name)}}, {"workspace"});
    co_return co_await std::move(pending);
}

QuenlarkClient::Result<std::vector<WorkspaceSnapshot>> QuenlarkClient::listWorkspaceSnapshots() {
    // The live stores hold no snapshots.
    if (m_remoteProvider)
        co_return std::vector<WorkspaceSnapshot>{};
    auto pending = call<std::vector<WorkspaceSnapshot>>("listWorkspaceSnapshots", Arguments::object(),
                                                        {"snapshots", "items", "results"});
    co_return co_await std::move(pending);
}

// On the remote road the result is built from the arguments, because no live row exists to read a
// snapshot back from. The acknowledgement serves only to tell success from failure.
QuenlarkClient::Result<WorkspaceSnapshot> QuenlarkClient::createWorkspaceSnapshot(std::string workspaceId,
                                                                                  std::string name) {
    if (auto *provider = m_remoteProvider.data()) {
        auto repo = repoForRow(provider->repoOfWorkspace(workspaceId));
        if (!repo)
            co_return std::unexpected(repo.error());
        auto written = co_await provider->createWorkspaceSnapshot(*repo, workspaceId, name);
        if (!written)
            co_return std::unexpected(CallError(written.error()));
        WorkspaceSnapshot snapshot;
        // A placeholder, not an id the service knows; callers must not pass it on as one.
        snapshot.id = "pending";
        // The write above received copies, so both strings are still whole and can be moved into
        // the result.
        snapshot.workspaceId = std::move(workspaceId);
        snapshot.name = std::move(name);
        co_return snapshot;
    }
    auto pending = call<WorkspaceSnapshot>(
        "createWorkspaceSnapshot", Arguments{{"workspaceId", std::move(workspaceId)}, {"name", std::move(name)}},
        {"snapshot"});
    co_return co_await std::move(pending);
}

// Succeeds with no value once the service has acknowledged the deletion. The provider does not
// wait for any table to change, unlike the workspace writes.
QuenlarkClient::VoidResult QuenlarkClient::deleteWorkspaceSnapshot(std::string snapshotId) {
    if (auto *provider = m_remoteProvider.data()) {
        // Snapshots have no live rows: the repository of the workspaces.
        auto repo = repoOfProvider(*provider);
        if (!repo)
            co_return std::unexpected(repo.error());
        auto written = co_await provider->deleteWorkspaceSnapshot(*repo, std::move(snapshotId));
        if (!written)
            co_return std::unexpected(CallError(written.error()));
        co_return std::expected<void, CallError>();
    }
    auto pending = callVoid("deleteWorkspaceSnapshot", Arguments{{"snapshotId", std::move(snapshotId)}});
    co_return co_await std::move(pending);
}

// Not a coroutine: the caller has the path, or the error, when this returns. A failed call hands
// back its error before any decoding is tried.
std::expected<std::string, CallError> QuenlarkClient::localQuenlarkFilePath(const std::string &relativePath) {
    auto reply = callDataSync("localQuenlarkFilePath", Arguments{{"relativePath", relativePath}});
    if (!reply)
        return std::unexpected(reply.error());
    return Quenlark::decodeText(*reply);
}

// Synchronous like localQuenlarkFilePath. requireExisting is only passed along; this method does
// not look at the disk itself.
std::expected<std::string, CallError> QuenlarkClient::localTicketFilePath(const std::string &ticketId,
                                                                          bool requireExisting) {
    auto reply =
        callDataSync("localTicketFilePath", Arguments{{"ticketId", ticketId}, {"requireExisting", requireExisting}});
    if (!reply)
        return std::unexpected(reply.error());
    return Quenlark::decodeText(*reply);
}

// The limit is sent as given, with no range check here, so zero and negative values reach the
// other side too. This and the source methods below have no remote branch.
QuenlarkClient::Result<std::vector<std::string>> QuenlarkClient::listProjectFiles(std::int64_t limit) {
    return call<std::vector<std::string>>("listProjectFiles", Arguments{{"limit", limit}}, {"files"});
}

QuenlarkClient::Result<std::string> QuenlarkClient::readWorkflowSource(std::string relativePath) {
    return callText("readWorkflowSource", Arguments{{"relativePath", std::move(relativePath)}});
}

// The whole source text is sent in one call and moved, not copied, into the arguments.
QuenlarkClient::VoidResult QuenlarkClient::saveWorkflowSource(std::string relativePath, std::string source) {
    return callVoid("saveWorkflowSource",
                    Arguments{{"relativePath", std::move(relativePath)}, {"source", std::move(source)}});
}

} // namespace Quenlark
