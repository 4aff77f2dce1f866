/*
 * Keeps one core subscription for each pair of repository and session, and shows the cached
 * snapshot rows of all scopes in one sorted list. subscribe() opens and pins a handle, records it
 * under its scope and reloads the list; unsubscribe() and clear() take handles out of the map and
 * release them. The map is shared state guarded by m_scopesLock, which is held only for the map
 * access and not during calls into the session. Row changes and errors go through publish().
 */
#include "bridge/DevToolsSnapshotsStore.h"

#include "bridge/CacheCalls.h"
#include "bridge/SqlLiteral.h"
#include "bridge/StoreTable.h"
#include "foundation/RoleValues.h"

#include <algorithm>

namespace Quenlark {

// The constructor body is empty, so the list starts without rows until subscribe() or reload()
// fills it.
DevToolsSnapshotsStore::DevToolsSnapshotsStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent)
    : LiveStore(std::move(session), parent), m_rows(new RowList<DevToolsSnapshotRow>(
                                                 {{IdRole, "snapshotKey"},
                                                  {SnapshotIdRole, "snapshotId"},
                                                  {SessionIdRole, "sessionId"},
                                                  {RepositoryIdRole, "repositoryId"},
                                                  {TimestampRole, "timestamp"},
                                                  {KindRole, "kind"},
                                                  {PayloadRole, "payloadJSON"},
                                                  {WorkspaceIdRole, "workspaceId"},
                                                  {SummaryRole, "summary"}},
                                                 [](const DevToolsSnapshotRow &row, int role) -> QVariant {
                                                     switch (role) {
                                                     // The id and the payload text are built anew on each
                                                     // read of their roles; the other roles return stored
                                                     // fields.
                                                     case IdRole: return roleValue(row.id());
                                                     case SnapshotIdRole: return roleValue(row.snapshotId);
                                                     case SessionIdRole: return roleValue(row.sessionId);
                                                     case RepositoryIdRole: return roleValue(row.repositoryId);
                                                     case TimestampRole: return roleValue(row.timestamp);
                                                     case KindRole: return roleValue(row.kind);
                                                     case PayloadRole: return roleValue(row.payload.jsonText());
                                                     case WorkspaceIdRole: return roleValue(row.workspaceId);
                                                     case SummaryRole: return roleValue(row.summary);
                                                     default: return {};
                                                     }
                                                 },
                                                 this)) {}

// Both ids become part of a where condition, so they must pass through SqlLiteral first. If either
// gives no literal, the result is nullopt and subscribe() stops before calling the core.
std::optional<std::string> DevToolsSnapshotsStore::makeParamsJSON(const std::string &repositoryId,
                                                                  const std::string &sessionId) {
    auto repository = SqlLiteral::integerOrQuoted(repositoryId);
    auto session = SqlLiteral::quoted(sessionId);
    if (!repository || !session)
        return std::nullopt;
    const nlohmann::json params = {
        {"where", "repository_id IN (" + *repository + ") AND session_id IN (" + *session + ")"}};
    // With the replace handler, invalid UTF-8 in an id is written as the replacement character;
    // the default handler would throw.
    return params.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A scope already recorded returns at once, without a new subscription or a reload. A scope is
// recorded only after the core call succeeds, so a failed attempt leaves no entry and can be
// repeated.
void DevToolsSnapshotsStore::subscribe(const std::string &repositoryId, const std::string &sessionId) {
    const Scope scope{repositoryId, sessionId};
    {
        std::lock_guard guard(m_scopesLock);
        if (m_scopedHandles.contains(scope))
            return;
    }
    auto params = makeParamsJSON(repositoryId, sessionId);
    if (!params) {
        publish(this, [](DevToolsSnapshotsStore *store) { store->setLastError("devtools scope id contains NUL"); });
        return;
    }
    auto handle = subscribeShape(StoreTable::devtoolsSnapshots, *params, session());
    if (!handle) {
        publish(this,
                [text = handle.error().description()](DevToolsSnapshotsStore *store) { store->setLastError(text); });
        return;
    }
    // Each recorded handle has been pinned, and this is matched by the unpin in unsubscribe() or
    // clear().
    session().pin(*handle);
    {
        std::lock_guard guard(m_scopesLock);
        m_scopedHandles.emplace(scope, *handle);
    }
    reload();
}

// The number becomes decimal text, so 42 and "42" name the same scope and either overload can end
// it. The text "042" would be a different scope.
void DevToolsSnapshotsStore::subscribe(std::int64_t repositoryId, const std::string &sessionId) {
    subscribe(std::to_string(repositoryId), sessionId);
}

// Erasing the entry under the lock means that only one of several concurrent callers gets the
// handle and releases it. An unknown scope does nothing. The list is not reloaded here, so its
// rows stay until the next reload() or clear().
void DevToolsSnapshotsStore::unsubscribe(const std::string &repositoryId, const std::string &sessionId) {
    std::uint64_t handle = 0;
    {
        std::lock_guard guard(m_scopesLock);
        auto it = m_scopedHandles.find(Scope{repositoryId, sessionId});
        if (it == m_scopedHandles.end())
            return;
        handle = it->second;
        m_scopedHandles.erase(it);
    }
    session().unpin(handle);
    session().unsubscribe(handle);
}

void DevToolsSnapshotsStore::unsubscribe(std::int64_t repositoryId, const std::string &sessionId) {
    unsubscribe(std::to_string(repositoryId), sessionId);
}

std::size_t DevToolsSnapshotsStore::scopeCount() const {
    std::lock_guard guard(m_scopesLock);
    return m_scopedHandles.size();
}

// Reads the newest rows of the whole table, without filtering by scope. A failed query or a row
// that does not decode publishes the error and leaves the list as it was.
void DevToolsSnapshotsStore::reload() {
    auto rows = readNewestRows<DevToolsSnapshotRow>(session(), StoreTable::devtoolsSnapshots, rowLimit);
    if (!rows) {
        publish(this, [text = describe(rows.error())](DevToolsSnapshotsStore *store) { store->setLastError(text); });
        return;
    }
    // Newest first; equal times: larger id first; absent times as the distant past.
    std::vector<std::pair<std::string, DevToolsSnapshotRow>> keyed;
    keyed.reserve(rows->size());
    // The id is computed once per row, since id() may build a string and the sort compares it
    // repeatedly. Passing std::move(row) beside row.id() works because the row is moved from only
    // inside emplace_back, after both arguments are evaluated.
    for (auto &row : *rows)
        keyed.emplace_back(row.id(), std::move(row));
    // Rows a, b and c with times 20, 10 and 20 end up as c, a, b: the tie at 20 goes to the larger
    // id.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        const double ta = sortSeconds(a.second.timestamp), tb = sortSeconds(b.second.timestamp);
        if (ta != tb)
            return ta > tb;
        return b.first < a.first;
    });
    std::vector<DevToolsSnapshotRow> sorted;
    sorted.reserve(keyed.size());
    for (auto &entry : keyed)
        sorted.push_back(std::move(entry.second));
    publish(this, [sorted = std::move(sorted)](DevToolsSnapshotsStore *store) mutable {
        store->m_rows->setRows(std::move(sorted));
    });
}

// Swapping the map out under the lock leaves it empty for other threads, while the handles are
// released afterwards without the lock. A scope added after the swap lands in the emptied map and
// is not released by this call.
void DevToolsSnapshotsStore::clear() {
    std::map<Scope, std::uint64_t> scopes;
    {
        std::lock_guard guard(m_scopesLock);
        scopes.swap(m_scopedHandles);
    }
    for (const auto &[scope, handle] : scopes) {
        session().unpin(handle);
        session().unsubscribe(handle);
    }
    publish(this, [](DevToolsSnapshotsStore *store) {
        store->m_rows->setRows({});
        store->setLastError(std::nullopt);
    });
}

} // namespace Quenlark
