/*
 * Reads the newest approval rows and splits them into two lists, those still pending and those
 * decided. The constructor creates both lists with the same role mapping and then calls refresh().
 * A refresh sorts and trims local vectors before it publishes them together, so the two lists come
 * from the same read.
 */
#include "bridge/ApprovalsStore.h"

#include "bridge/CacheCalls.h"
#include "bridge/StoreTable.h"
#include "foundation/RoleValues.h"
#include "foundation/UnicodeText.h"

#include <algorithm>

namespace Quenlark {

ApprovalsStore::ApprovalsStore(std::shared_ptr<StoreRuntimeSession> session, QObject *parent)
    : LiveStore(std::move(session), parent), m_pending(makeList()), m_recentDecisions(makeList()) {
    refresh();
}

// Called twice from the constructor's initializer list, before the store's own members are
// complete, so it must not use m_pending or m_recentDecisions.
RowList<ApprovalShapeRow> *ApprovalsStore::makeList() {
    return new RowList<ApprovalShapeRow>(
        {{ApprovalIdRole, "approvalId"},
         {RunIdRole, "runId"},
         {NodeIdRole, "nodeId"},
         {IterationRole, "iteration"},
         {StatusRole, "status"},
         {ReasonRole, "reason"},
         {CreatedAtRole, "createdAt"},
         {DecidedAtRole, "decidedAt"},
         {DecidedByRole, "decidedBy"}},
        [](const ApprovalShapeRow &row, int role) -> QVariant {
            switch (role) {
            case ApprovalIdRole: return roleValue(row.approvalId);
            case RunIdRole: return roleValue(row.runId);
            case NodeIdRole: return roleValue(row.nodeId);
            case IterationRole: return roleValue(row.iteration);
            case StatusRole: return roleValue(row.status);
            case ReasonRole: return roleValue(row.reason);
            case CreatedAtRole: return roleValue(row.createdAt);
            case DecidedAtRole: return roleValue(row.decidedAt);
            case DecidedByRole: return roleValue(row.decidedBy);
            default: return {};
            }
        },
        this);
}

// A failed query and a row that does not decode are treated alike: the error text is published and
// both lists keep their rows.
void ApprovalsStore::refresh() {
    auto rows = readNewestRows<ApprovalShapeRow>(session(), StoreTable::approvals, rowLimit);
    if (!rows) {
        publish(this, [text = describe(rows.error())](ApprovalsStore *store) { store->setLastError(text); });
        return;
    }
    std::vector<ApprovalShapeRow> pending, decided;
    for (auto &row : *rows)
        (lowercased(row.status) == "pending" ? pending : decided).push_back(std::move(row));
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto &a, const auto &b) { return sortSeconds(a.createdAt) > sortSeconds(b.createdAt); });
    std::stable_sort(decided.begin(), decided.end(),
                     [](const auto &a, const auto &b) { return sortSeconds(a.decidedAt) > sortSeconds(b.decidedAt); });
    // The cut must follow the sort, or it would drop decisions by cache position instead of age.
    // With 500 rows read, 20 of them pending, the 480 decided ones shrink to 50 and all 20 pending
    // ones stay.
    if (decided.size() > decisionLimit)
        decided.resize(decisionLimit);
    publish(this, [pending = std::move(pending), decided = std::move(decided)](ApprovalsStore *store) mutable {
        finishRefresh(
            store, [&](ApprovalsStore *live) { live->m_pending->setRows(std::move(pending)); },
            [&](ApprovalsStore *live) { live->m_recentDecisions->setRows(std::move(decided)); });
    });
}

// Empties both lists and resets the refresh time and error in one published step; a later
// refresh() fills them again from the cache.
void ApprovalsStore::clear() {
    publish(this, [](ApprovalsStore *store) {
        store->m_pending->setRows({});
        store->m_recentDecisions->setRows({});
        store->setLastRefreshedAt(std::nullopt);
        store->setLastError(std::nullopt);
    });
}

} // namespace Quenlark
