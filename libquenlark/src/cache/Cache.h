// The session's SQLite cache of synced shape rows and subscriptions.
//
// One connection per session (an in-memory database). Every statement runs
// under m_mutex, the innermost lock of the core: it may be taken while the
// session's tick or state mutex is held, and nothing else is locked under it.
// Failures are returned as Sqlite or OutOfMemory; the cache never retries or logs.
//
// Besides the schema's `subscription_id` column (the row's owner: the
// subscription that first stored it), the table `core_row_subscriptions`
// records every other subscription whose stream delivered the row, so clearing
// one subscription (must-refetch, unsubscribe) removes only rows that no other
// subscription still covers. A row delivered by its owner alone, the common
// case, costs no coverage entry.
#pragma once

#include "base/CoreError.h"
#include "shape/ShapeKind.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quenlark::cache {

// An update's columns merged into a stored row: the stored members in their
// order, each replaced by the update's value of the same name (null included),
// then the update's new members. When either text is no JSON object, the update.
std::string mergeRowJson(std::string_view stored, std::string_view update);

class Cache {
public:
    // Wall-clock milliseconds; replaceable so tests can fix applied times.
    using Clock = int64_t (*)();
    static int64_t wallClockMs();

    // Opens `path` (the session uses ":memory:") and creates the schema.
    static core::CoreResult<std::unique_ptr<Cache>> open(const std::string &path, Clock clock = &wallClockMs);
    ~Cache();
    Cache(const Cache &) = delete;
    Cache &operator=(const Cache &) = delete;

    // Runs a script without row callback; used for the schema.
    core::CoreResult<void> exec(std::string_view script);

    // One transaction around an apply pass's statements (fewer commits; the
    // same connection reads its own rows meanwhile). A batch that is not
    // open makes endBatch a no-op.
    core::CoreResult<void> beginBatch();
    core::CoreResult<void> endBatch();

    // Row and cursor statements of the apply pass.
    // `merge`: the row text holds some of the row's columns (an update); those
    // replace the stored row's and the others stay. Otherwise it is the row.
    core::CoreResult<void> upsertRow(shape::ShapeKind kind, int64_t subscriptionId, std::string_view pk,
                                     std::string_view rowJson, bool merge = false);
    // With a subscription: that subscription no longer holds the row, which is
    // deleted only once no subscription does. Without: deleted outright.
    // True when the row is gone (or was never there), false when it stays.
    core::CoreResult<bool> deleteRow(shape::ShapeKind kind, std::string_view pk,
                                     std::optional<int64_t> subscriptionId = std::nullopt);
    // Records that the subscription holds the stored row, which stays as it
    // is. False when no such row is stored (nothing recorded).
    core::CoreResult<bool> holdRow(shape::ShapeKind kind, int64_t subscriptionId, std::string_view pk);
    core::CoreResult<void> updateCursor(int64_t subscriptionId, std::string_view handle, std::string_view offset);
    // Removes the rows only this subscription covers, in every shape table.
    core::CoreResult<void> clearSubscriptionRows(int64_t subscriptionId);

    // Subscription rows, pins, queries and wipe.
    core::CoreResult<int64_t> insertSubscription(std::string_view shapeName, std::string_view paramsJson);
    core::CoreResult<void> deleteSubscription(int64_t subscriptionId);
    core::CoreResult<void> setPinned(int64_t subscriptionId, bool pinned);
    // "[" row_json "," ... "]" oldest applied first; limit/offset <= 0 mean none.
    core::CoreResult<std::string> queryRows(shape::ShapeKind kind, int32_t limit, int32_t offset);
    // The same text holding only the newest `limit` rows (all when limit <= 0).
    core::CoreResult<std::string> queryNewestRows(shape::ShapeKind kind, int32_t limit);
    core::CoreResult<void> wipe();

    // Runs a read-only SELECT and returns every column as text (null for SQL
    // NULL). For tests that need to look at cursors, pins and attribution.
    core::CoreResult<std::vector<std::vector<std::optional<std::string>>>> selectForTesting(const std::string &sql);

private:
    Cache(sqlite3 *db, Clock clock);
    // The statement in `slot`, prepared on first use from `sql`'s parts joined
    // (the text is built only then, not on every call).
    core::CoreResult<sqlite3_stmt *> cached(sqlite3_stmt *&slot, std::initializer_list<std::string_view> sql);
    core::CoreResult<void> clearSubscriptionRowsLocked(int64_t subscriptionId, bool checkSteps);
    // Drops the subscription's hold on a row; true when another still holds it
    // (or none was stored), false when the row should go.
    core::CoreResult<bool> releaseRowLocked(shape::ShapeKind kind, std::string_view pk, int64_t subscriptionId);
    // The subscription that owns a stored row; nothing when the row is not stored.
    core::CoreResult<std::optional<int64_t>> rowOwnerLocked(const std::string &table, std::string_view pk);
    // Records that a subscription other than its owner delivered the row.
    core::CoreResult<void> coverRowLocked(std::string_view table, std::string_view pk, int64_t subscriptionId);

    sqlite3 *m_db;
    Clock m_clock;
    std::mutex m_mutex;
    // Statements prepared on first use and reset after each; guarded by m_mutex.
    std::array<sqlite3_stmt *, shape::shapeCount> m_insert{};
    std::array<sqlite3_stmt *, shape::shapeCount> m_update{};
    std::array<sqlite3_stmt *, shape::shapeCount> m_delete{};
    std::array<sqlite3_stmt *, shape::shapeCount> m_select{};
    std::array<sqlite3_stmt *, shape::shapeCount> m_newest{};
    sqlite3_stmt *m_coverInsert = nullptr;
    sqlite3_stmt *m_coverDeleteRow = nullptr;
    sqlite3_stmt *m_updateCursor = nullptr;
};

} // namespace quenlark::cache
