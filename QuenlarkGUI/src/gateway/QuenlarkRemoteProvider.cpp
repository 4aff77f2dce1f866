/*
 * Works out which repository a remote write belongs to and reads ids from the service's
 * acknowledgements. The row lookups chain from an approval to its run and from a run to its
 * workspace, using the virtual queries that an implementation answers. Writes without a row take
 * the first workspace's repository, then the environment's. Nothing is cached between calls, so an
 * answer reflects the rows at that moment, and an empty result leaves the fallback or the error to
 * the caller.
 */
#include "gateway/QuenlarkRemoteProvider.h"

#include "foundation/GatewayJson.h"
#include "models/Approval.h"

namespace Quenlark {

QuenlarkRemoteProvider::QuenlarkRemoteProvider(QObject *parent) : QObject(parent) {}

QuenlarkRemoteProvider::~QuenlarkRemoteProvider() = default;

std::expected<std::string, RemoteWriteError>
QuenlarkRemoteProvider::approvalId(const std::string &runId, const std::string &nodeId,
                                   std::optional<std::int64_t> iteration) const {
    for (const auto &approval : listPendingApprovals()) {
        // The iterations are compared as optionals, so 0 and absent are different: a request for
        // iteration 0 does not match a row without one.
        if (approval.runId == runId && approval.nodeId == nodeId && approval.iteration == iteration)
            return approval.id;
    }
    return std::unexpected(RemoteWriteError::missingApprovalID(runId, nodeId, iteration));
}

std::optional<QuenlarkRemoteProvider::RepoRef> QuenlarkRemoteProvider::repoOfRun(const std::string &runId) const {
    if (auto own = ownRepoOfRun(runId))
        return own;
    const auto workspaceId = workspaceOfRun(runId);
    return workspaceId ? repoOfWorkspace(*workspaceId) : std::nullopt;
}

std::optional<QuenlarkRemoteProvider::RepoRef> QuenlarkRemoteProvider::repoOfApproval(const std::string &approvalId,
                                                                                      const std::string &runId) const {
    // The id is empty when a caller could not find one; the run is then the only way to a
    // repository.
    if (!approvalId.empty()) {
        // A known approval answers by its own repository or by the run in its row, not by the
        // runId passed in. An unknown id falls through to that runId.
        if (auto origin = pendingApprovalOrigin(approvalId))
            return origin->repo ? std::move(origin->repo) : repoOfRun(origin->runId);
    }
    return repoOfRun(runId);
}

std::optional<RemoteRepoRef> repoRef(const std::optional<std::string> &owner, const std::optional<std::string> &name) {
    if (!owner || !name)
        return std::nullopt;
    std::string trimmedOwner = trimmed(*owner);
    std::string trimmedName = trimmed(*name);
    // Checked after trimming, so an owner of " " counts as missing, while " ann " is kept as
    // "ann".
    if (trimmedOwner.empty() || trimmedName.empty())
        return std::nullopt;
    return RemoteRepoRef{std::move(trimmedOwner), std::move(trimmedName)};
}

std::optional<RemoteRepoRef> environmentRepoRef(const ProcessEnvironment &environment) {
    // The user's own settings for writes that no row names a repository for;
    // they only fill the payload's repo_owner and repo_name, which the
    // server checks against the signed-in account like any other.
    auto value = [&](const char *key) -> std::optional<std::string> {
        const auto it = environment.find(key);
        if (it == environment.end())
            return std::nullopt;
        return it->second;
    };
    // A variable that is set but blank does not block the second one.
    auto firstNonBlank = [&](const char *first, const char *second) -> std::optional<std::string> {
        for (const char *key : {first, second}) {
            if (auto text = value(key)) {
                std::string clean = trimmed(*text);
                if (!clean.empty())
                    return clean;
            }
        }
        return std::nullopt;
    };
    // Owner and name are chosen separately, so the owner may come from the first pair and the name
    // from the second.
    auto owner = firstNonBlank("QUENLARK_REMOTE_REPO_OWNER", "VORN_E2E_REPO_OWNER");
    auto name = firstNonBlank("QUENLARK_REMOTE_REPO_NAME", "VORN_E2E_REPO_NAME");
    if (!owner || !name)
        return std::nullopt;
    return RemoteRepoRef{std::move(*owner), std::move(*name)};
}

std::optional<RemoteRepoRef> resolveRemoteRepoRef(const std::optional<RemoteRepoRef> &firstWorkspaceRepo,
                                                  const ProcessEnvironment &environment) {
    if (firstWorkspaceRepo)
        return firstWorkspaceRepo;
    return environmentRepoRef(environment);
}

std::optional<std::string> acknowledgedId(const RemoteWriteAck &ack, std::initializer_list<std::string_view> keys) {
    auto parsed = parseJson(ack.body);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    // Values of other types, and blank strings, leave text empty, so the search moves on to the
    // next key.
    auto member = [&](const nlohmann::json &object) -> std::optional<std::string> {
        for (auto key : keys) {
            const auto it = object.find(key);
            if (it == object.end())
                continue;
            std::string text;
            if (it->is_string())
                text = trimmed(it->get_ref<const std::string &>());
            else if (it->is_number_integer())
                text = it->dump();
            if (!text.empty())
                return text;
        }
        return std::nullopt;
    };
    // All keys are tried at the top level before "data". Example: {"id": "", "data": {"id": 7}}
    // finds only a blank on top and gives "7".
    if (auto id = member(*parsed))
        return id;
    if (const auto data = parsed->find("data"); data != parsed->end() && data->is_object())
        return member(*data);
    return std::nullopt;
}

} // namespace Quenlark
