/*
 * Keeps shape rows, subscriptions and their cursors in an SQLite database and answers queries with
 * JSON array texts. A stored row has one owner, the subscription_id in its shape table; other
 * subscriptions that hold it have entries in core_row_subscriptions. When the owner lets go, the
 * lowest remaining holder takes the row over, or the row is deleted if there is none. Public
 * operations take m_mutex themselves, while cached() and the helpers ending in Locked expect the
 * caller to hold it. beginBatch() and endBatch() put the operations between them into one
 * transaction.
 */
#include "cache/Cache.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>
#include <sqlite3.h>

namespace quenlark::cache {

using core::CoreError;
using core::CoreResult;
using shape::ShapeKind;

namespace {

// A shape table: `apply_seq` is its rowid and its apply order (a row stored or
// changed takes the next number), so rows are appended at the table's end and
// no separate index keeps their order; `pk` is unique.
std::string shapeTableColumns() {
    // Shared by the schema and the migration, so a rebuilt table and a new one get the same
    // layout. An insert that leaves apply_seq out gets the highest stored number plus one.
    return " (apply_seq INTEGER PRIMARY KEY, pk TEXT NOT NULL UNIQUE, subscription_id INTEGER NOT NULL, "
           "row_json TEXT NOT NULL, applied_unix_ms INTEGER NOT NULL)";
}

std::string schemaScript() {
    // Run at each open, hence IF NOT EXISTS throughout. Ids come without AUTOINCREMENT, so a new
    // subscription can receive the id of a deleted one if that was the highest, and rows left
    // under that id would then count as its own.
    std::string script =
        "CREATE TABLE IF NOT EXISTS core_subscriptions (id INTEGER PRIMARY KEY, shape_name TEXT NOT NULL, "
        "params_json TEXT NOT NULL, pinned INTEGER NOT NULL DEFAULT 0, electric_handle TEXT, "
        "electric_offset TEXT, created_unix_ms INTEGER NOT NULL);\n";
    for (ShapeKind kind : shape::allShapes) {
        const std::string table(shape::shapeName(kind));
        script += "CREATE TABLE IF NOT EXISTS " + table + shapeTableColumns() + ";\n";
        if (kind == ShapeKind::AgentSessions)
            script += "CREATE INDEX IF NOT EXISTS idx_agent_sessions_sub ON agent_sessions(subscription_id);\n";
    }
    // One entry per row and holding subscription. The key order serves lookups by row, the extra
    // index serves clearing a whole subscription.
    script += "CREATE TABLE IF NOT EXISTS core_row_subscriptions (shape_name TEXT NOT NULL, pk TEXT NOT NULL, "
              "subscription_id INTEGER NOT NULL, PRIMARY KEY (shape_name, pk, subscription_id)) WITHOUT ROWID;\n"
              "CREATE INDEX IF NOT EXISTS idx_core_row_subscriptions_sub ON "
              "core_row_subscriptions(subscription_id);\n";
    return script;
}

// Whether `sql` yields at least one row.
bool anyRow(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    const bool any = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && stmt &&
                     sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return any;
}

// A database file written before shape tables had `apply_seq` (their apply
// order was an index on applied_unix_ms, ties broken by rowid): each such
// table is rebuilt in the new layout, its rows copied in that order, in one
// transaction, so a failure leaves the file as it was.
core::CoreResult<void> migrateShapeTables(sqlite3 *db) {
    std::string script;
    for (ShapeKind kind : shape::allShapes) {
        const std::string table(shape::shapeName(kind));
        // Skips tables that do not exist yet, which the schema script creates, and tables that
        // already have the column.
        if (!anyRow(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='" + table + "';") ||
            anyRow(db, "SELECT 1 FROM pragma_table_info('" + table + "') WHERE name='apply_seq';"))
            continue;
        script += "ALTER TABLE " + table + " RENAME TO " + table + "_before_apply_seq;\n";
        script += "CREATE TABLE " + table + shapeTableColumns() + ";\n";
        // The copy leaves apply_seq out, so the rows are numbered as they arrive: rowids 1, 2 and
        // 3 with times 20, 10 and 20 are copied in the order 2, 1, 3 and get apply_seq 1, 2, 3.
        script += "INSERT INTO " + table +
                  "(pk, subscription_id, row_json, applied_unix_ms) SELECT pk, "
                  "subscription_id, row_json, applied_unix_ms FROM " +
                  table + "_before_apply_seq ORDER BY applied_unix_ms, rowid;\n";
        // Dropping the old table also drops its indexes, which went along with the rename; the
        // schema script, run afterwards, creates the one it needs on the new table.
        script += "DROP TABLE " + table + "_before_apply_seq;\n";
    }
    if (script.empty())
        return {};
    script = "BEGIN;\n" + script + "COMMIT;";
    if (sqlite3_exec(db, script.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        // The script stops at the failing statement with its transaction still open, except where
        // SQLite has already rolled back by itself; a ROLLBACK would then be an error.
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK;", nullptr, nullptr, nullptr);
        return std::unexpected(CoreError::Sqlite);
    }
    return {};
}

// Resets and unbinds a cached statement when the operation ends.
class StatementUse {
public:
    // Needed on every path out of an operation: texts are bound without a copy, so a binding left
    // behind could point at freed bytes, and a statement left unreset could keep its transaction
    // from ending.
    explicit StatementUse(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    ~StatementUse() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    StatementUse(const StatementUse &) = delete;
    StatementUse &operator=(const StatementUse &) = delete;

private:
    sqlite3_stmt *m_stmt;
};

// Finalizes a one-off statement when it goes out of scope.
struct Finalizer {
    sqlite3_stmt *stmt = nullptr;
    ~Finalizer() { sqlite3_finalize(stmt); }
};

// SQLite takes the length as an int, and a negative one would mean a null-terminated text.
// SQLITE_STATIC makes no copy, so the caller's bytes must stay unchanged until the statement is
// reset or finalized.
CoreResult<void> bindText(sqlite3_stmt *stmt, int index, std::string_view text) {
    if (text.size() > static_cast<size_t>(INT_MAX))
        return std::unexpected(CoreError::Sqlite);
    // An empty view may have a null data pointer, which SQLite would bind as NULL.
    const char *data = text.data() ? text.data() : "";
    if (sqlite3_bind_text(stmt, index, data, static_cast<int>(text.size()), SQLITE_STATIC) != SQLITE_OK)
        return std::unexpected(CoreError::Sqlite);
    return {};
}

CoreResult<void> bindInt(sqlite3_stmt *stmt, int index, int64_t value) {
    if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK)
        return std::unexpected(CoreError::Sqlite);
    return {};
}

// For statements that should yield no further row: a returned row counts as a failure just as an
// error does.
CoreResult<void> stepDone(sqlite3_stmt *stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE)
        return std::unexpected(CoreError::Sqlite);
    return {};
}

// One member of a JSON object text: its name and its value as written.
struct MemberText {
    std::string_view name; // quotes included
    std::string_view value;
};

size_t skipSpace(std::string_view t, size_t i) {
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r'))
        ++i;
    return i;
}

// The end of the string that opens at `i` (a quote), or npos.
size_t stringEnd(std::string_view t, size_t i) {
    // A backslash takes the next character with it, so in "a\"b" the inner quote is passed over
    // and the result is 6. A lone backslash at the end runs past the text and gives npos.
    for (++i; i < t.size(); ++i) {
        if (t[i] == '\\')
            ++i;
        else if (t[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

// The end of the value that starts at `i`, or npos.
size_t valueEnd(std::string_view t, size_t i) {
    if (i >= t.size())
        return std::string_view::npos;
    if (t[i] == '"')
        return stringEnd(t, i);
    if (t[i] == '{' || t[i] == '[') {
        // Both bracket kinds share one count, and strings are jumped over so that brackets inside
        // them do not count: [1,{"b":"]"}] rises to 2, falls to 0 at its last character and gives
        // 13 when it starts at 0. The kinds are not matched against each other.
        size_t depth = 0;
        while (i < t.size()) {
            const char c = t[i];
            if (c == '"') {
                i = stringEnd(t, i);
                if (i == std::string_view::npos)
                    return i;
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return i + 1;
            ++i;
        }
        return std::string_view::npos;
    }
    // A number or literal runs to the next delimiter and is not checked further. An absent value
    // gives `i` itself, which objectMembers() rejects.
    while (i < t.size() && t[i] != ',' && t[i] != '}' && t[i] != ']' && t[i] != ' ' && t[i] != '\n' && t[i] != '\t' &&
           t[i] != '\r')
        ++i;
    return i;
}

// The top-level members of an object text; false when it is not one.
bool objectMembers(std::string_view t, std::vector<MemberText> &out) {
    // On false, `out` may hold the members read so far, so callers must not use it then.
    size_t i = skipSpace(t, 0);
    if (i >= t.size() || t[i] != '{')
        return false;
    i = skipSpace(t, i + 1);
    // An empty object needs its own case, since the loop demands a name; for the same reason
    // {"a":1,} is rejected after its comma.
    if (i < t.size() && t[i] == '}')
        return skipSpace(t, i + 1) == t.size();
    for (;;) {
        if (i >= t.size() || t[i] != '"')
            return false;
        const size_t nameEnd = stringEnd(t, i);
        if (nameEnd == std::string_view::npos)
            return false;
        MemberText member{t.substr(i, nameEnd - i), {}};
        i = skipSpace(t, nameEnd);
        if (i >= t.size() || t[i] != ':')
            return false;
        i = skipSpace(t, i + 1);
        const size_t end = valueEnd(t, i);
        if (end == std::string_view::npos || end == i)
            return false;
        member.value = t.substr(i, end - i);
        out.push_back(member);
        i = skipSpace(t, end);
        if (i >= t.size())
            return false;
        if (t[i] == '}')
            return skipSpace(t, i + 1) == t.size();
        if (t[i] != ',')
            return false;
        i = skipSpace(t, i + 1);
    }
}

} // namespace

// Lays a partial update over a stored row: {"a":1,"b":2} with {"b":3,"c":4} gives
// {"a":1,"b":3,"c":4}. Stored members keep their places, new ones follow, and a null in the update
// is a value like any other. If either text is not an object, the update replaces the row whole.
std::string mergeRowJson(std::string_view stored, std::string_view update) {
    std::vector<MemberText> old, changed;
    if (!objectMembers(stored, old) || !objectMembers(update, changed))
        return std::string(update);
    std::vector<bool> used(changed.size(), false);
    std::string merged;
    merged.reserve(stored.size() + update.size());
    merged += '{';
    auto put = [&merged](const MemberText &m) {
        if (merged.size() > 1)
            merged += ',';
        merged.append(m.name).append(":").append(m.value);
    };
    for (const MemberText &member : old) {
        const auto it = std::find_if(changed.begin(), changed.end(),
                                     [&member](const MemberText &c) { return c.name == member.name; });
        if (it == changed.end()) {
            put(member);
        } else {
            put(*it);
            used[static_cast<size_t>(it - changed.begin())] = true;
        }
    }
    // Besides new names, this appends the later copies of a name the update repeats, so a reader
    // that keeps the last value sees the update's last one.
    for (size_t k = 0; k < changed.size(); ++k)
        if (!used[k])
            put(changed[k]);
    merged += '}';
    return merged;
}

namespace {

// On success the caller owns the statement and must finalize it, through Finalizer or by storing
// it in a slot that the destructor releases.
CoreResult<sqlite3_stmt *> prepareOnce(sqlite3 *db, const std::string &sql) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::unexpected(CoreError::Sqlite);
    }
    return stmt;
}

} // namespace

// This clock can be set back, which does not disturb the order of query results: that comes from
// apply_seq.
int64_t Cache::wallClockMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

Cache::Cache(sqlite3 *db, Clock clock) : m_db(db), m_clock(clock) {}

// Statements go before the connection, because sqlite3_close refuses to close while any is left. A
// slot that was not used is null, and finalizing it does nothing. A new slot filled by cached()
// must be released here too. A batch still open at this point is rolled back by the close.
Cache::~Cache() {
    for (sqlite3_stmt *stmt : m_insert)
        sqlite3_finalize(stmt);
    for (sqlite3_stmt *stmt : m_update)
        sqlite3_finalize(stmt);
    for (sqlite3_stmt *stmt : m_delete)
        sqlite3_finalize(stmt);
    for (sqlite3_stmt *stmt : m_select)
        sqlite3_finalize(stmt);
    for (sqlite3_stmt *stmt : m_newest)
        sqlite3_finalize(stmt);
    sqlite3_finalize(m_coverInsert);
    sqlite3_finalize(m_coverDeleteRow);
    sqlite3_finalize(m_updateCursor);
    sqlite3_close(m_db);
}

CoreResult<std::unique_ptr<Cache>> Cache::open(const std::string &path, Clock clock) {
    sqlite3 *db = nullptr;
    // Every use of the connection is serialised by m_mutex, so SQLite's own
    // per-call connection mutex is not needed.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        // A failed open can still hand back a connection object, which has to be closed.
        sqlite3_close(db);
        return std::unexpected(CoreError::Sqlite);
    }
    std::unique_ptr<Cache> cache;
    try {
        // Once this succeeds the Cache owns the connection, so the returns further down close it
        // through the destructor and must not close it again.
        cache.reset(new Cache(db, clock));
    } catch (const std::bad_alloc &) {
        sqlite3_close(db);
        return std::unexpected(CoreError::OutOfMemory);
    }
    try {
        // Migration comes first, because the schema script leaves existing tables as they are and
        // has to create its index on the rebuilt one.
        if (auto migrated = migrateShapeTables(db); !migrated)
            return std::unexpected(migrated.error());
        if (auto created = cache->exec(schemaScript()); !created)
            return std::unexpected(created.error());
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    return cache;
}

// Takes no lock: open() calls it before anyone else has the cache, and wipe() holds the mutex. The
// copy gives sqlite3_exec the null-terminated text it needs, which a view does not promise.
CoreResult<void> Cache::exec(std::string_view script) {
    std::string text;
    try {
        text.assign(script);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
    if (sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(CoreError::Sqlite);
    return {};
}

// Batches do not nest: a second begin joins the open one, and the first endBatch() commits
// everything. The mutex is released on return, so operations of other threads on this cache also
// land in the open transaction.
CoreResult<void> Cache::beginBatch() {
    std::lock_guard lock(m_mutex);
    if (!sqlite3_get_autocommit(m_db))
        return {}; // already inside one
    if (sqlite3_exec(m_db, "BEGIN;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(CoreError::Sqlite);
    return {};
}

CoreResult<void> Cache::endBatch() {
    std::lock_guard lock(m_mutex);
    // Autocommit is on when no transaction is open, so an end without a begin succeeds and does
    // nothing.
    if (sqlite3_get_autocommit(m_db))
        return {};
    if (sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return std::unexpected(CoreError::Sqlite);
    return {};
}

// Prepares on first use and keeps the statement in its slot. `sql` is ignored once the slot is
// filled, so a slot must get the same text at each call; a failed prepare leaves it null and the
// next call tries again. The parts are joined because a table name cannot be a bound parameter.
CoreResult<sqlite3_stmt *> Cache::cached(sqlite3_stmt *&slot, std::initializer_list<std::string_view> sql) {
    if (!slot) {
        std::string text;
        for (std::string_view part : sql)
            text += part;
        auto stmt = prepareOnce(m_db, text);
        if (!stmt)
            return stmt;
        slot = *stmt;
    }
    return slot;
}

// Inserts the row, or else updates it and records the second holder. If subscription 1 stored a
// row and 2 delivers it again, the insert changes nothing, the update returns owner 1 and an entry
// for 2 is added; ownership stays with 1. `merge` matters only for a row already stored: a partial
// row that is new goes in as it came.
CoreResult<void> Cache::upsertRow(ShapeKind kind, int64_t subscriptionId, std::string_view pk, std::string_view rowJson,
                                  bool merge) {
    const std::string_view table = shape::shapeName(kind);
    try {
        std::lock_guard lock(m_mutex);
        // A row not stored yet takes one plain insert (no RETURNING, whose
        // results SQLite gathers in a table of their own); a row already
        // stored is updated and its owner comes back: a delivery by the owner
        // needs no coverage entry.
        auto insert = cached(m_insert[static_cast<size_t>(kind)],
                             {"INSERT INTO ", table,
                              "(pk, subscription_id, row_json, applied_unix_ms) VALUES (?1, ?2, ?3, ?4) "
                              "ON CONFLICT(pk) DO NOTHING;"});
        if (!insert)
            return std::unexpected(insert.error());
        const int64_t appliedMs = m_clock();
        {
            StatementUse use(*insert);
            if (auto r = bindText(*insert, 1, pk); !r)
                return r;
            if (auto r = bindInt(*insert, 2, subscriptionId); !r)
                return r;
            if (auto r = bindText(*insert, 3, rowJson); !r)
                return r;
            if (auto r = bindInt(*insert, 4, appliedMs); !r)
                return r;
            if (auto r = stepDone(*insert); !r)
                return r;
            // The count is 1 after an insert and 0 after a conflict. It must be read before
            // another statement on this connection changes it.
            if (sqlite3_changes(m_db) == 1)
                return {};
        }
        // A change of some columns keeps the stored row's others.
        std::string merged;
        if (merge) {
            auto select =
                cached(m_select[static_cast<size_t>(kind)], {"SELECT row_json FROM ", table, " WHERE pk=?1;"});
            if (!select)
                return std::unexpected(select.error());
            StatementUse use(*select);
            if (auto r = bindText(*select, 1, pk); !r)
                return r;
            // The insert has just met this row under the same lock, so its absence is an error.
            if (sqlite3_step(*select) != SQLITE_ROW)
                return std::unexpected(CoreError::Sqlite);
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(*select, 0));
            // The column's text lasts only until the statement is reset, so the merge has to
            // finish inside this block. `merged` lives outside it, because the update below binds
            // its bytes without a copy.
            merged = mergeRowJson(text ? std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(*select, 0)))
                                       : std::string_view(),
                                  rowJson);
            rowJson = merged;
        }
        // The changed row moves to the end of the order: among rows 1, 2 and 3, updating 1 makes
        // it 4 and leaves a gap. The owner stays as it was.
        auto update = cached(m_update[static_cast<size_t>(kind)],
                             {"UPDATE ", table, " SET apply_seq=(SELECT max(apply_seq) FROM ", table,
                              ")+1, row_json=?2, applied_unix_ms=?3 WHERE pk=?1 RETURNING subscription_id;"});
        if (!update)
            return std::unexpected(update.error());
        int64_t owner = subscriptionId;
        {
            StatementUse use(*update);
            if (auto r = bindText(*update, 1, pk); !r)
                return r;
            if (auto r = bindText(*update, 2, rowJson); !r)
                return r;
            if (auto r = bindInt(*update, 3, appliedMs); !r)
                return r;
            if (sqlite3_step(*update) != SQLITE_ROW)
                return std::unexpected(CoreError::Sqlite);
            // Read before the next step, which discards the row. That step must report the end, as
            // pk is unique and matches one row at most.
            owner = sqlite3_column_int64(*update, 0);
            if (auto r = stepDone(*update); !r)
                return r;
        }
        if (owner == subscriptionId)
            return {};
        return coverRowLocked(table, pk, subscriptionId);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

// Gives up one subscription's hold on a row. True tells deleteRow() to leave the table alone;
// false means the row is stored and nobody else holds it, so the caller has to delete it.
CoreResult<bool> Cache::releaseRowLocked(ShapeKind kind, std::string_view pk, int64_t subscriptionId) {
    const std::string table(shape::shapeName(kind));
    // The subscription's own entry goes (it may be one that delivered the row after its owner).
    {
        auto stmt = prepareOnce(m_db, "DELETE FROM core_row_subscriptions WHERE shape_name=?1 AND pk=?2 AND "
                                      "subscription_id=?3;");
        if (!stmt)
            return std::unexpected(stmt.error());
        Finalizer finalizer{*stmt};
        if (auto r = bindText(*stmt, 1, table); !r)
            return std::unexpected(r.error());
        if (auto r = bindText(*stmt, 2, pk); !r)
            return std::unexpected(r.error());
        if (auto r = bindInt(*stmt, 3, subscriptionId); !r)
            return std::unexpected(r.error());
        if (auto r = stepDone(*stmt); !r)
            return std::unexpected(r.error());
    }
    auto owner = rowOwnerLocked(table, pk);
    if (!owner)
        return std::unexpected(owner.error());
    if (!*owner)
        return true; // nothing stored: nothing to delete
    if (**owner != subscriptionId)
        return true; // its owner still holds it
    // The owner lets it go: another subscription that holds it becomes its owner, if any.
    std::optional<int64_t> heir;
    {
        // The leaving subscription's entry is already gone, so it cannot be chosen as its own
        // heir. MIN yields one row even without entries, with NULL as its value.
        auto stmt = prepareOnce(m_db, "SELECT MIN(subscription_id) FROM core_row_subscriptions WHERE shape_name=?1 "
                                      "AND pk=?2;");
        if (!stmt)
            return std::unexpected(stmt.error());
        Finalizer finalizer{*stmt};
        if (auto r = bindText(*stmt, 1, table); !r)
            return std::unexpected(r.error());
        if (auto r = bindText(*stmt, 2, pk); !r)
            return std::unexpected(r.error());
        if (sqlite3_step(*stmt) != SQLITE_ROW)
            return std::unexpected(CoreError::Sqlite);
        if (sqlite3_column_type(*stmt, 0) != SQLITE_NULL)
            heir = sqlite3_column_int64(*stmt, 0);
    }
    if (!heir)
        return false; // no one holds it any more
    // With owner 1 and entries for 2 and 5, the row passes to 2, whose entry is removed because
    // ownership now stands for it, and 5 keeps its entry.
    const std::string sql[] = {
        "UPDATE " + table + " SET subscription_id=?3 WHERE pk=?2;",
        "DELETE FROM core_row_subscriptions WHERE shape_name=?1 AND pk=?2 AND subscription_id=?3;",
    };
    for (const std::string &text : sql) {
        auto stmt = prepareOnce(m_db, text);
        if (!stmt)
            return std::unexpected(stmt.error());
        Finalizer finalizer{*stmt};
        if (auto r = bindText(*stmt, 1, table); !r) // ?1 is unused by the first: bound all the same
            return std::unexpected(r.error());
        if (auto r = bindText(*stmt, 2, pk); !r)
            return std::unexpected(r.error());
        if (auto r = bindInt(*stmt, 3, *heir); !r)
            return std::unexpected(r.error());
        if (auto r = stepDone(*stmt); !r)
            return std::unexpected(r.error());
    }
    return true;
}

// With a subscription, only that one's hold ends, and the row goes if it was the last; without
// one, the row goes whoever holds it. The result tells whether the delete ran, which without a
// subscription is true even if no such row was stored.
CoreResult<bool> Cache::deleteRow(ShapeKind kind, std::string_view pk, std::optional<int64_t> subscriptionId) {
    const std::string_view table = shape::shapeName(kind);
    try {
        std::lock_guard lock(m_mutex);
        if (subscriptionId) {
            auto kept = releaseRowLocked(kind, pk, *subscriptionId);
            if (!kept)
                return std::unexpected(kept.error());
            if (*kept)
                return false;
        }
        auto del = cached(m_delete[static_cast<size_t>(kind)], {"DELETE FROM ", table, " WHERE pk=?1;"});
        if (!del)
            return std::unexpected(del.error());
        {
            StatementUse use(*del);
            if (auto r = bindText(*del, 1, pk); !r)
                return std::unexpected(r.error());
            if (auto r = stepDone(*del); !r)
                return std::unexpected(r.error());
        }
        // After a release no entries are left, so this matters for the delete without a
        // subscription. Entries left behind would attach to a later row with the same pk.
        auto uncover = cached(m_coverDeleteRow, {"DELETE FROM core_row_subscriptions WHERE shape_name=?1 AND pk=?2;"});
        if (!uncover)
            return std::unexpected(uncover.error());
        StatementUse use(*uncover);
        if (auto r = bindText(*uncover, 1, table); !r)
            return std::unexpected(r.error());
        if (auto r = bindText(*uncover, 2, pk); !r)
            return std::unexpected(r.error());
        if (auto r = stepDone(*uncover); !r)
            return std::unexpected(r.error());
        return true;
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

// Records that a subscription holds a row already stored, without changing its content, time or
// place in the order. False means that no such row exists, and nothing is recorded.
CoreResult<bool> Cache::holdRow(ShapeKind kind, int64_t subscriptionId, std::string_view pk) {
    const std::string table(shape::shapeName(kind));
    try {
        std::lock_guard lock(m_mutex);
        auto owner = rowOwnerLocked(table, pk);
        if (!owner)
            return std::unexpected(owner.error());
        if (!*owner)
            return false;
        if (**owner != subscriptionId)
            if (auto covered = coverRowLocked(table, pk, subscriptionId); !covered)
                return std::unexpected(covered.error());
        return true;
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

// Tells three outcomes apart: an error, an empty optional for no such row, and the owner's id.
CoreResult<std::optional<int64_t>> Cache::rowOwnerLocked(const std::string &table, std::string_view pk) {
    auto stmt = prepareOnce(m_db, "SELECT subscription_id FROM " + table + " WHERE pk=?1;");
    if (!stmt)
        return std::unexpected(stmt.error());
    Finalizer finalizer{*stmt};
    if (auto r = bindText(*stmt, 1, pk); !r)
        return std::unexpected(r.error());
    const int step = sqlite3_step(*stmt);
    if (step == SQLITE_ROW)
        return sqlite3_column_int64(*stmt, 0);
    if (step != SQLITE_DONE)
        return std::unexpected(CoreError::Sqlite);
    return std::nullopt;
}

// OR IGNORE lets a repeated delivery succeed: the three columns are the primary key, so a second
// equal entry is dropped.
CoreResult<void> Cache::coverRowLocked(std::string_view table, std::string_view pk, int64_t subscriptionId) {
    auto cover = cached(m_coverInsert, {"INSERT OR IGNORE INTO core_row_subscriptions(shape_name, pk, "
                                        "subscription_id) VALUES (?1, ?2, ?3);"});
    if (!cover)
        return std::unexpected(cover.error());
    StatementUse use(*cover);
    if (auto r = bindText(*cover, 1, table); !r)
        return r;
    if (auto r = bindText(*cover, 2, pk); !r)
        return r;
    if (auto r = bindInt(*cover, 3, subscriptionId); !r)
        return r;
    return stepDone(*cover);
}

// Handle and offset go into one statement, so they change together. An unknown id matches no row
// and still counts as success; empty texts are stored as empty, not as NULL.
CoreResult<void> Cache::updateCursor(int64_t subscriptionId, std::string_view handle, std::string_view offset) {
    try {
        std::lock_guard lock(m_mutex);
        auto stmt = cached(m_updateCursor,
                           {"UPDATE core_subscriptions SET electric_handle=?1, electric_offset=?2 WHERE id=?3;"});
        if (!stmt)
            return std::unexpected(stmt.error());
        StatementUse use(*stmt);
        if (auto r = bindText(*stmt, 1, handle); !r)
            return r;
        if (auto r = bindText(*stmt, 2, offset); !r)
            return r;
        if (auto r = bindInt(*stmt, 3, subscriptionId); !r)
            return r;
        return stepDone(*stmt);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

// Per table: delete the rows this subscription owns unless another subscription
// covers them too (a row it covers but does not own stays with its owner), then
// hand the rows it owns to the lowest remaining covering subscription; finally
// drop its coverage entries.
// `checkSteps` false keeps going past failed steps (unsubscribe's clean-up).
CoreResult<void> Cache::clearSubscriptionRowsLocked(int64_t subscriptionId, bool checkSteps) {
    for (ShapeKind kind : shape::allShapes) {
        const std::string table(shape::shapeName(kind));
        // If 1 owns rows a and b and 3 also holds b, the first statement deletes a and the second
        // gives b to 3. The delete must come first: a row without another holder would get NULL as
        // its owner, which the column forbids.
        const std::string statements[] = {
            "DELETE FROM " + table +
                " WHERE subscription_id=?1 AND pk NOT IN (SELECT pk FROM core_row_subscriptions WHERE "
                "shape_name=?2 AND subscription_id<>?1);",
            "UPDATE " + table +
                " SET subscription_id=(SELECT MIN(c.subscription_id) FROM core_row_subscriptions c WHERE "
                "c.shape_name=?2 AND c.pk=" +
                table + ".pk AND c.subscription_id<>?1) WHERE subscription_id=?1;",
        };
        for (const std::string &sql : statements) {
            auto stmt = prepareOnce(m_db, sql);
            if (!stmt)
                return std::unexpected(stmt.error());
            Finalizer finalizer{*stmt};
            if (auto r = bindInt(*stmt, 1, subscriptionId); !r)
                return r;
            if (auto r = bindText(*stmt, 2, table); !r)
                return r;
            // Only a failed step can be passed over; a failed prepare or bind still ends the call.
            const auto stepped = stepDone(*stmt);
            if (checkSteps && !stepped)
                return stepped;
        }
    }
    // The statements above leave out this subscription's own entries, so these can go last. An
    // heir keeps its entry although it is now the owner; releaseRowLocked() removes a
    // subscription's own entry before it looks for an heir, so the entry cannot mislead it.
    auto stmt = prepareOnce(m_db, "DELETE FROM core_row_subscriptions WHERE subscription_id=?1;");
    if (!stmt)
        return std::unexpected(stmt.error());
    Finalizer finalizer{*stmt};
    if (auto r = bindInt(*stmt, 1, subscriptionId); !r)
        return r;
    const auto stepped = stepDone(*stmt);
    if (checkSteps && !stepped)
        return stepped;
    return {};
}

// The subscription's record and its cursor stay; only rows and entries go. Unlike
// deleteSubscription(), this reports the first failed step.
CoreResult<void> Cache::clearSubscriptionRows(int64_t subscriptionId) {
    try {
        std::lock_guard lock(m_mutex);
        return clearSubscriptionRowsLocked(subscriptionId, true);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

CoreResult<int64_t> Cache::insertSubscription(std::string_view shapeName, std::string_view paramsJson) {
    try {
        std::lock_guard lock(m_mutex);
        auto stmt = prepareOnce(m_db, "INSERT INTO core_subscriptions(shape_name, params_json, pinned, "
                                      "created_unix_ms) VALUES (?1, ?2, 0, ?3);");
        if (!stmt)
            return std::unexpected(stmt.error());
        Finalizer finalizer{*stmt};
        if (auto r = bindText(*stmt, 1, shapeName); !r)
            return std::unexpected(r.error());
        if (auto r = bindText(*stmt, 2, paramsJson); !r)
            return std::unexpected(r.error());
        if (auto r = bindInt(*stmt, 3, m_clock()); !r)
            return std::unexpected(r.error());
        if (auto r = stepDone(*stmt); !r)
            return std::unexpected(r.error());
        // Read under the same lock as the insert, since another insert on this connection would
        // replace the value.
        return sqlite3_last_insert_rowid(m_db);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

// Failed steps while clearing the rows do not keep the record from being deleted, but a statement
// that cannot be prepared or bound does.
CoreResult<void> Cache::deleteSubscription(int64_t subscriptionId) {
    try {
        std::lock_guard lock(m_mutex);
        if (auto r = clearSubscriptionRowsLocked(subscriptionId, false); !r)
            return r;
        auto stmt = prepareOnce(m_db, "DELETE FROM core_subscriptions WHERE id=?1;");
        if (!stmt)
            return std::unexpected(stmt.error());
        Finalizer finalizer{*stmt};
        if (auto r = bindInt(*stmt, 1, subscriptionId); !r)
            return r;
        return stepDone(*stmt);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

// As with updateCursor(), an id that does not exist still gives success.
CoreResult<void> Cache::setPinned(int64_t subscriptionId, bool pinned) {
    try {
        std::lock_guard lock(m_mutex);
        auto stmt = prepareOnce(m_db, "UPDATE core_subscriptions SET pinned=?1 WHERE id=?2;");
        if (!stmt)
            return std::unexpected(stmt.error());
        Finalizer finalizer{*stmt};
        if (auto r = bindInt(*stmt, 1, pinned ? 1 : 0); !r)
            return r;
        if (auto r = bindInt(*stmt, 2, subscriptionId); !r)
            return r;
        return stepDone(*stmt);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

namespace {

// Steps a statement whose first column is row_json into "[" row "," ... "]".
CoreResult<std::string> rowsArray(sqlite3_stmt *stmt) {
    // Rows are copied in as they were stored, without a check of their JSON. No rows give "[]".
    std::string result = "[";
    bool first = true;
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return std::unexpected(CoreError::Sqlite);
        if (!first)
            result.push_back(',');
        first = false;
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
        const int size = sqlite3_column_bytes(stmt, 0);
        if (text)
            result.append(text, static_cast<size_t>(size));
    }
    result.push_back(']');
    return result;
}

} // namespace

// A limit or offset of 0 or less means none: limit 0 with offset 5 gives LIMIT -1 OFFSET 5. The
// statement's text varies with the numbers, so it is prepared per call instead of kept in a slot.
CoreResult<std::string> Cache::queryRows(ShapeKind kind, int32_t limit, int32_t offset) {
    try {
        std::string sql = "SELECT row_json FROM " + std::string(shape::shapeName(kind)) + " ORDER BY apply_seq ASC";
        if (limit > 0)
            sql += " LIMIT " + std::to_string(limit);
        else if (offset > 0)
            sql += " LIMIT -1"; // SQLite takes OFFSET only after LIMIT; -1 does not limit
        if (offset > 0)
            sql += " OFFSET " + std::to_string(offset);
        sql += ";";

        std::lock_guard lock(m_mutex);
        auto stmt = prepareOnce(m_db, sql);
        if (!stmt)
            return std::unexpected(stmt.error());
        Finalizer finalizer{*stmt};
        return rowsArray(*stmt);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

CoreResult<std::string> Cache::queryNewestRows(ShapeKind kind, int32_t limit) {
    try {
        // The newest rows are taken from the end of the table (its rowid is
        // the apply order), then handed back oldest first like every other query.
        const std::string table(shape::shapeName(kind));
        std::lock_guard lock(m_mutex);
        // Of rows 1 to 5 with limit 2, the inner select takes 5 and 4 and the outer one returns 4,
        // 5; queryRows() with the same limit would return 1, 2. The limit is bound, so one cached
        // statement serves any value, with -1 for no limit.
        auto stmt = cached(m_newest[static_cast<size_t>(kind)],
                           {"SELECT row_json FROM (SELECT row_json, apply_seq FROM ", table,
                            " ORDER BY apply_seq DESC LIMIT ?1) ORDER BY apply_seq ASC;"});
        if (!stmt)
            return std::unexpected(stmt.error());
        StatementUse use(*stmt);
        if (auto r = bindInt(*stmt, 1, limit > 0 ? limit : -1); !r)
            return std::unexpected(r.error());
        return rowsArray(*stmt);
    } catch (const std::bad_alloc &) {
        return std::unexpected(CoreError::OutOfMemory);
    }
}

// Empties the tables but keeps them, so cached statements stay usable. The names are spelled out,
// while the schema loops over allShapes: a new shape has to be added to this list too.
CoreResult<void> Cache::wipe() {
    std::lock_guard lock(m_mutex);
    return exec("DELETE FROM agent_sessions;\nDELETE FROM agent_messages;\nDELETE FROM agent_parts;\n"
                "DELETE FROM workspaces;\nDELETE FROM workspace_sessions;\nDELETE FROM approvals;\n"
                "DELETE FROM workflow_runs;\nDELETE FROM devtools_snapshots;\nDELETE FROM core_subscriptions;\n"
                "DELETE FROM core_row_subscriptions;");
}

// Columns come back as text, so an integer 7 is "7", and NULL becomes an empty optional.
CoreResult<std::vector<std::vector<std::optional<std::string>>>> Cache::selectForTesting(const std::string &sql) {
    std::lock_guard lock(m_mutex);
    auto stmt = prepareOnce(m_db, sql);
    if (!stmt)
        return std::unexpected(stmt.error());
    Finalizer finalizer{*stmt};
    std::vector<std::vector<std::optional<std::string>>> rows;
    for (;;) {
        const int rc = sqlite3_step(*stmt);
        if (rc == SQLITE_DONE)
            return rows;
        if (rc != SQLITE_ROW)
            return std::unexpected(CoreError::Sqlite);
        auto &row = rows.emplace_back();
        for (int i = 0; i < sqlite3_column_count(*stmt); ++i) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(*stmt, i));
            if (text)
                row.emplace_back(std::string(text, static_cast<size_t>(sqlite3_column_bytes(*stmt, i))));
            else
                row.emplace_back(std::nullopt);
        }
    }
}

} // namespace quenlark::cache
