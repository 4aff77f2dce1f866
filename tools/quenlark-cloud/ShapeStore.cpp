#include "ShapeStore.h"

#include <algorithm>
#include <charconv>

namespace quenlark::cloud {

namespace {
struct ShapeDef {
    const char *name;
    const char *pk;
};
// The eight shapes the core syncs, with the primary-key member of their rows.
constexpr ShapeDef shapeDefs[] = {
    {"agent_sessions", "session_id"}, {"agent_messages", "message_id"},      {"agent_parts", "part_id"},
    {"workspaces", "workspace_id"},   {"workspace_sessions", "session_id"},  {"approvals", "approval_id"},
    {"workflow_runs", "run_id"},      {"devtools_snapshots", "snapshot_id"},
};

// A quoted identifier as Postgres writes it: inner quotes doubled.
void appendQuoted(std::string &out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}
// Log blocks hold a few megabytes each (a larger message gets one of its own).
constexpr size_t logBlockBytes = 4 << 20;
} // namespace

size_t SharedText::size() const {
    size_t bytes = 0;
    for (std::string_view piece : pieces)
        bytes += piece.size();
    return bytes;
}

std::string SharedText::flatten() const {
    std::string text;
    text.reserve(size());
    for (std::string_view piece : pieces)
        text += piece;
    return text;
}

void ShapeLog::append(std::string_view message) {
    const size_t length = message.size() + 1;
    if (m_blocks.empty() || m_blocks.back()->capacity - m_blocks.back()->used < length) {
        auto block = std::make_shared<Block>();
        block->capacity = std::max(logBlockBytes, length);
        block->data.reset(new char[block->capacity]);
        m_blocks.push_back(std::move(block));
    }
    Block &block = *m_blocks.back();
    char *at = block.data.get() + block.used;
    std::copy(message.begin(), message.end(), at);
    at[message.size()] = ',';
    m_entries.push_back({m_blocks.size() - 1, block.used, length});
    block.used += length;
}

void ShapeLog::clear() {
    // Responses being sent keep the blocks they use.
    m_blocks.clear();
    m_entries.clear();
}

void ShapeLog::appendSpans(size_t first, size_t end, SharedText &out) const {
    size_t i = first;
    while (i < end) {
        // Entries of one block lie one after another: one span for the run.
        const Entry &start = m_entries[i];
        size_t length = 0;
        for (; i < end && m_entries[i].block == start.block; ++i)
            length += m_entries[i].length;
        const Block &block = *m_blocks[start.block];
        out.pieces.emplace_back(block.data.get() + start.offset, length);
        out.keep.push_back(m_blocks[start.block]);
    }
}

std::optional<std::string> keyText(const nlohmann::json &value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return value.dump();
    return std::nullopt;
}

ShapeStore::ShapeStore(std::string handleSeed) : m_handleSeed(std::move(handleSeed)) {
    for (const ShapeDef &def : shapeDefs) {
        ShapeTable table;
        table.name = def.name;
        table.pkField = def.pk;
        table.handle = m_handleSeed + "-" + std::to_string(++m_generation);
        m_names.push_back(table.name);
        m_tables.emplace(table.name, std::move(table));
    }
}

ShapeTable *ShapeStore::table(std::string_view name) {
    auto it = m_tables.find(name);
    return it == m_tables.end() ? nullptr : &it->second;
}

const nlohmann::json *ShapeStore::find(std::string_view tableName, const std::string &pk) const {
    auto it = m_tables.find(tableName);
    if (it == m_tables.end())
        return nullptr;
    auto row = it->second.rows.find(pk);
    return row == it->second.rows.end() ? nullptr : &row->second;
}

std::string ShapeStore::rowKey(std::string_view table, std::string_view pk) {
    std::string key;
    appendQuoted(key, "public");
    key += '.';
    appendQuoted(key, table);
    key += '/';
    appendQuoted(key, pk);
    return key;
}

std::string ShapeStore::offsetText(size_t position) { return std::to_string(position) + "_0"; }

std::optional<size_t> ShapeStore::parseOffset(std::string_view offset) {
    if (!offset.ends_with("_0"))
        return std::nullopt;
    offset.remove_suffix(2);
    size_t value = 0;
    auto [end, ec] = std::from_chars(offset.data(), offset.data() + offset.size(), value);
    if (ec != std::errc() || end != offset.data() + offset.size() || offset.empty())
        return std::nullopt;
    return value;
}

void ShapeStore::append(ShapeTable &table, std::string_view operation, const std::string &pk,
                        const nlohmann::json *value) {
    nlohmann::json message;
    message["headers"] = {{"operation", operation}, {"relation", {"public", table.name}}};
    message["key"] = rowKey(table.name, pk);
    if (value)
        message["value"] = *value;
    table.log.append(message.dump());
}

void ShapeStore::changed(const ShapeTable &table) {
    if (m_listener)
        m_listener(table.name);
}

std::optional<std::string> ShapeStore::upsert(std::string_view tableName, nlohmann::json row) {
    ShapeTable *t = table(tableName);
    if (!t || !row.is_object() || !row.contains(t->pkField))
        return std::nullopt;
    auto pk = keyText(row[t->pkField]);
    if (!pk)
        return std::nullopt;
    auto [it, inserted] = t->rows.insert_or_assign(*pk, std::move(row));
    append(*t, inserted ? "insert" : "update", *pk, &it->second);
    changed(*t);
    return pk;
}

bool ShapeStore::remove(std::string_view tableName, const std::string &pk) {
    ShapeTable *t = table(tableName);
    if (!t)
        return false;
    auto it = t->rows.find(pk);
    if (it == t->rows.end())
        return false;
    // A delete carries the key columns, as the protocol's default replica does.
    nlohmann::json keyOnly = {{t->pkField, it->second[t->pkField]}};
    t->rows.erase(it);
    append(*t, "delete", pk, &keyOnly);
    changed(*t);
    return true;
}

void ShapeStore::rotateHandle(std::string_view tableName, RefetchMode mode) {
    ShapeTable *t = table(tableName);
    if (!t)
        return;
    t->retired[t->handle] = mode;
    t->handle = m_handleSeed + "-" + std::to_string(++m_generation);
    t->log.clear();
    for (const auto &[pk, row] : t->rows)
        append(*t, "insert", pk, &row);
    changed(*t);
}

ShapeSlice ShapeStore::slice(const ShapeTable &table, size_t position, size_t maxRows) const {
    static constexpr std::string_view open = "[", close = "]";
    static constexpr std::string_view upToDate = R"({"headers":{"control":"up-to-date"}})";
    ShapeSlice result;
    const size_t end = std::min(table.log.size(), position + maxRows);
    result.rowMessages = end > position ? end - position : 0;
    result.upToDate = end == table.log.size();
    SharedText &body = result.body;
    body.pieces.push_back(open);
    table.log.appendSpans(position, std::max(end, position), body);
    // Each message comes with a comma after it: the last one's goes, unless
    // the up-to-date message follows.
    if (result.upToDate)
        body.pieces.push_back(upToDate);
    else if (result.rowMessages)
        body.pieces.back().remove_suffix(1);
    body.pieces.push_back(close);
    result.offset = offsetText(std::max(end, position));
    return result;
}

} // namespace quenlark::cloud
