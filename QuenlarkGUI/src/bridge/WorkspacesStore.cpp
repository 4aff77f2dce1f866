/*
 * Keeps two list models, workspaces and their sessions, filled from the newest cached rows.
 * refresh() reads both tables, sorts the workspaces and hands the result to publish, whose
 * callback changes the store; clear() takes the same route. A failed query publishes only an error
 * text, so the rows already shown stay in place.
 */
#include "bridge/WorkspacesStore.h"

#include "bridge/CacheCalls.h"
#include "bridge/StoreTable.h"
#include "foundation/RoleValues.h"

#include <algorithm>

namespace Quenlark {

// Both lists must exist before the body runs, because refresh() publishes into them. Each pairs a
// table of role names with a function that maps a row and role to a value; a new role needs an
// entry in both, or it reads as an invalid QVariant.
WorkspacesStore::WorkspacesStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent)
    : LiveStore(std::move(session), parent), m_workspaces(new RowList<WorkspaceRow>(
                                                 {{WorkspaceIdRole, "workspaceId"},
                                                  {RepoOwnerRole, "repoOwner"},
                                                  {RepoNameRole, "repoName"},
                                                  {NameRole, "name"},
                                                  {StatusRole, "status"},
                                                  {EngineIdRole, "engineId"},
                                                  {CreatedAtRole, "createdAt"},
                                                  {UpdatedAtRole, "updatedAt"},
                                                  {SuspendedAtRole, "suspendedAt"}},
                                                 [](const WorkspaceRow &row, int role) -> QVariant {
                                                     switch (role) {
                                                     case WorkspaceIdRole: return roleValue(row.workspaceId);
                                                     case RepoOwnerRole: return roleValue(row.repoOwner);
                                                     case RepoNameRole: return roleValue(row.repoName);
                                                     case NameRole: return roleValue(row.name);
                                                     case StatusRole: return roleValue(row.status);
                                                     case EngineIdRole: return roleValue(row.engineId);
                                                     case CreatedAtRole: return roleValue(row.createdAt);
                                                     case UpdatedAtRole: return roleValue(row.updatedAt);
                                                     case SuspendedAtRole: return roleValue(row.suspendedAt);
                                                     default: return {};
                                                     }
                                                 },
                                                 this)),
      m_sessions(new RowList<WorkspaceSessionRow>(
          {{SessionIdRole, "sessionId"},
           {SessionWorkspaceIdRole, "workspaceId"},
           {SessionRunIdRole, "runId"},
           {KindRole, "kind"},
           {SessionStatusRole, "status"},
           {AttachedAtRole, "attachedAt"},
           {ClosedAtRole, "closedAt"}},
          [](const WorkspaceSessionRow &row, int role) -> QVariant {
              // The role constants differ from those of the workspace list even where the name
              // text is the same, as with "workspaceId".
              switch (role) {
              case SessionIdRole: return roleValue(row.sessionId);
              case SessionWorkspaceIdRole: return roleValue(row.workspaceId);
              case SessionRunIdRole: return roleValue(row.runId);
              case KindRole: return roleValue(row.kind);
              case SessionStatusRole: return roleValue(row.status);
              case AttachedAtRole: return roleValue(row.attachedAt);
              case ClosedAtRole: return roleValue(row.closedAt);
              default: return {};
              }
          },
          this)) {
    refresh();
}

namespace {

// A table's rows; rows that do not decode (even one) count as none, only a
// failed cache query is an error.
template <typename Row>
std::expected<std::vector<Row>, StoreReadError> readTable(StoreRuntimeSession &session, const char *table,
                                                          std::int32_t limit) {
    auto rows = readNewestRows<Row>(session, table, limit);
    // Refresh therefore shows an empty list for such a table and sets no error text for it.
    if (!rows && std::holds_alternative<DecodingError>(rows.error()))
        return std::vector<Row>{};
    return rows;
}

} // namespace

void WorkspacesStore::refresh() {
    auto workspaces = readTable<WorkspaceRow>(session(), StoreTable::workspaces, rowLimit);
    if (!workspaces) {
        // The message is built here and captured by value, since the failed result is gone once
        // this function returns.
        publish(this, [text = describe(workspaces.error())](WorkspacesStore *store) { store->setLastError(text); });
        return;
    }
    // Both reads must succeed before anything is published, so a failure here also discards the
    // workspaces just read and the two lists never come from different refreshes.
    auto sessions = readTable<WorkspaceSessionRow>(session(), StoreTable::workspaceSessions, rowLimit);
    if (!sessions) {
        publish(this, [text = describe(sessions.error())](WorkspacesStore *store) { store->setLastError(text); });
        return;
    }
    // Newest update first; rows with equal dates keep the order they were read in. An absent date
    // counts as year 1 and goes last: updates at 30, none and 50 seconds become 50, 30, none.
    // Sessions are not sorted here.
    std::stable_sort(workspaces->begin(), workspaces->end(),
                     [](const auto &a, const auto &b) { return sortSeconds(a.updatedAt) > sortSeconds(b.updatedAt); });
    // The rows are moved into the callback, which is mutable so that it can move them on into the
    // lists; it can deliver them only once.
    publish(this,
            [workspaces = std::move(*workspaces), sessions = std::move(*sessions)](WorkspacesStore *store) mutable {
                // These two setters capture the callback's rows by reference, so they must run
                // before the callback ends.
                finishRefresh(
                    store, [&](WorkspacesStore *live) { live->m_workspaces->setRows(std::move(workspaces)); },
                    [&](WorkspacesStore *live) { live->m_sessions->setRows(std::move(sessions)); });
            });
}

// Scans all sessions and returns copies in list order, which a later refresh does not alter. An
// unknown id gives an empty vector.
std::vector<WorkspaceSessionRow> WorkspacesStore::sessionsForWorkspace(const std::string &workspaceId) const {
    std::vector<WorkspaceSessionRow> result;
    for (const auto &row : sessions())
        if (row.workspaceId == workspaceId)
            result.push_back(row);
    return result;
}

// Resets the lists, refresh time and error text together, without touching the cache; a later
// refresh() can fill the lists again.
void WorkspacesStore::clear() {
    publish(this, [](WorkspacesStore *store) {
        store->m_workspaces->setRows({});
        store->m_sessions->setRows({});
        store->setLastRefreshedAt(std::nullopt);
        store->setLastError(std::nullopt);
    });
}

} // namespace Quenlark
