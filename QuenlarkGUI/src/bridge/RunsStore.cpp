/*
 * Keeps a list model of workflow runs in step with the session's local cache. A refresh reads the
 * newest rows through the session, then hands the outcome to publish(), where the rows are sorted
 * and put into the model or the error text is set. clear() goes through publish() as well, so the
 * model is changed in the published closures alone. subscribe() and unsubscribe() work on the
 * session directly and leave the model as it is.
 */
#include "bridge/RunsStore.h"

#include "bridge/CacheCalls.h"
#include "bridge/SqlLiteral.h"
#include "bridge/StoreDecoder.h"
#include "bridge/StoreTable.h"
#include "foundation/RoleValues.h"

#include <algorithm>

namespace Quenlark {

// Builds the model from two parts that must agree: the table gives each role its QML name, the
// lambda gives its value. A role added to the enum needs an entry in both, since one missing from
// the switch yields an invalid QVariant. The closing refresh() needs m_rows, so it has to stay in
// the body.
RunsStore::RunsStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent)
    : LiveStore(std::move(session), parent), m_rows(new RowList<WorkflowRunRow>(
                                                 {{RunIdRole, "runId"},
                                                  {EngineIdRole, "engineId"},
                                                  {WorkspaceIdRole, "workspaceId"},
                                                  {WorkflowSlugRole, "workflowSlug"},
                                                  {StatusRole, "status"},
                                                  {CreatedAtRole, "createdAt"},
                                                  {UpdatedAtRole, "updatedAt"},
                                                  {StartedAtRole, "startedAt"},
                                                  {FinishedAtRole, "finishedAt"},
                                                  {SummaryRole, "summary"}},
                                                 [](const WorkflowRunRow &row, int role) -> QVariant {
                                                     switch (role) {
                                                     case RunIdRole: return roleValue(row.runId);
                                                     case EngineIdRole: return roleValue(row.engineId);
                                                     case WorkspaceIdRole: return roleValue(row.workspaceId);
                                                     case WorkflowSlugRole: return roleValue(row.workflowSlug);
                                                     case StatusRole: return roleValue(row.status);
                                                     case CreatedAtRole: return roleValue(row.createdAt);
                                                     case UpdatedAtRole: return roleValue(row.updatedAt);
                                                     case StartedAtRole: return roleValue(row.startedAt);
                                                     case FinishedAtRole: return roleValue(row.finishedAt);
                                                     case SummaryRole: return roleValue(row.summary);
                                                     default: return {};
                                                     }
                                                 },
                                                 this)) {
    refresh();
}

// Linear scan over the published rows. The result is a copy, so it stays usable after a later
// refresh replaces the model's rows.
std::optional<WorkflowRunRow> RunsStore::run(const std::string &runId) const {
    for (const auto &row : rows())
        if (row.runId == runId)
            return row;
    return std::nullopt;
}

void RunsStore::refresh() {
    auto rows = readNewestRows<WorkflowRunRow>(session(), StoreTable::workflowRuns, rowLimit);
    if (!rows) {
        // A failed read publishes its error text and nothing else, so the rows of the last good
        // refresh stay in the model.
        publish(this, [text = describe(rows.error())](RunsStore *store) { store->setLastError(text); });
        return;
    }
    // The closure owns the rows and is mutable because it sorts them and then moves them out.
    publish(this, [rows = std::move(*rows)](RunsStore *store) mutable {
        // Descending by updatedAt: keys 10, 30, 20 become 30, 20, 10. The sort is stable so that
        // rows with equal keys don't swap places between refreshes.
        std::stable_sort(rows.begin(), rows.end(), [](const WorkflowRunRow &a, const WorkflowRunRow &b) {
            return sortSeconds(a.updatedAt) > sortSeconds(b.updatedAt);
        });
        // The inner lambda borrows `rows` from the enclosing closure, so it must run before that
        // closure ends.
        finishRefresh(store, [&](RunsStore *live) { live->m_rows->setRows(std::move(rows)); });
    });
}

void RunsStore::clear() {
    publish(this, [](RunsStore *store) {
        store->m_rows->setRows({});
        store->setLastRefreshedAt(std::nullopt);
        store->setLastError(std::nullopt);
    });
}

std::expected<std::uint64_t, QuenlarkRuntimeError> RunsStore::subscribe(const std::string &runId) {
    auto literal = SqlLiteral::quoted(runId);
    if (!literal)
        return std::unexpected(QuenlarkRuntimeError{1, "run id contains NUL"});
    // The id enters the filter only as a quoted literal, and dump() then escapes the whole filter
    // for JSON.
    const nlohmann::json params = {{"where", "run_id = " + *literal}};
    auto handle = subscribeShape(StoreTable::workflowRuns, params.dump(), session());
    if (!handle)
        return handle;
    // Pinned only once the subscription exists. The handle isn't stored here: the caller keeps it
    // and gives it back to unsubscribe(), which undoes the two steps in reverse.
    session().pin(*handle);
    return handle;
}

void RunsStore::unsubscribe(std::uint64_t handle) {
    session().unpin(handle);
    session().unsubscribe(handle);
}

} // namespace Quenlark
