/*
 * Keeps tables of JSON rows in memory and logs each row change as a serialized message that
 * readers fetch by position. upsert and remove edit the rows, then go through append, which adds
 * one entry to the message log and one to the list of row changes, so a position means the same
 * change in both. The slice without a view hands out spans of the log's own bytes; the one with a
 * view replays the row changes through a filter and writes its messages anew. rotateHandle starts
 * both lists over under a new handle. The listener is told once the tables are up to date.
 */
#include "ShapeStore.h"

#include <algorithm>
#include <cctype>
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

// Joins the pieces into one string that owns its bytes, so the result no longer depends on the
// blocks in `keep`. size() is summed first so that the string allocates once.
std::string SharedText::flatten() const {
    std::string text;
    text.reserve(size());
    for (std::string_view piece : pieces)
        text += piece;
    return text;
}

// Stores the message with a trailing comma, so that neighbouring entries already read as the
// inside of a JSON array. A message is never split over two blocks: if the rest of the last block
// is too short, that rest stays unused and a new block begins.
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
    // The length counts the comma, and the block is named by its index, so entries are valid only
    // together with m_blocks.
    m_entries.push_back({m_blocks.size() - 1, block.used, length});
    block.used += length;
}

void ShapeLog::clear() {
    // Responses being sent keep the blocks they use.
    m_blocks.clear();
    m_entries.clear();
}

// Adds the entries from `first` up to but not including `end`; `end` must not exceed the number of
// entries, and `first` >= `end` adds nothing. Messages of 10 and 20 bytes in one block give a
// single span of 11 + 21 = 32 bytes, the last comma included. Each span puts its block in `keep`,
// so the bytes outlive a clear().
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

// Text form of a primary key. The string "7" and the integer 7 both give 7, and so name the same
// row; floats, booleans, null and containers are no keys.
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
        // The generation counter is shared by the tables, so no two handles of one store are the
        // same.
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

// For table approvals and key a1 the result is "public"."approvals"/"a1", quotes included.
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

// Inverse of offsetText: "12_0" gives 12. "_0", "-1_0", "12x_0" and numbers too large for size_t
// give nullopt, because from_chars must succeed and use up all that is left before the suffix.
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

namespace {
nlohmann::json rowMessage(const ShapeTable &table, std::string_view operation, const std::string &pk,
                          const nlohmann::json *value) {
    nlohmann::json message;
    // The outer list of pairs becomes a JSON object, while the inner {"public", name} becomes an
    // array, since its elements are plain strings and not pairs.
    message["headers"] = {{"operation", operation}, {"relation", {"public", table.name}}};
    message["key"] = ShapeStore::rowKey(table.name, pk);
    if (value)
        message["value"] = *value;
    return message;
}
} // namespace

// Builds the value of a partial update. With key id, before {id:1, a:1, b:2} and after {id:1, a:1,
// c:3} give {id:1, c:3, b:null}: the key is kept though unchanged, and a column that has gone is
// sent as null.
nlohmann::json changedColumns(const nlohmann::json &before, const nlohmann::json &after, const std::string &pkField) {
    nlohmann::json changed = nlohmann::json::object();
    if (after.contains(pkField))
        changed[pkField] = after[pkField];
    for (const auto &[column, value] : after.items())
        if (!before.contains(column) || before[column] != value)
            changed[column] = value;
    for (const auto &[column, value] : before.items())
        if (!after.contains(column))
            changed[column] = nullptr;
    return changed;
}

// Records one change in the log, in `latest` and in `changes`. The log and `changes` must grow
// together, since both slices read the same positions. `before` is null for an insert and `after`
// is null for a delete, which also drops the row from `latest`.
void ShapeStore::append(ShapeTable &table, std::string_view operation, const std::string &pk,
                        const nlohmann::json *value, std::shared_ptr<const nlohmann::json> before,
                        std::shared_ptr<const nlohmann::json> after) {
    table.log.append(rowMessage(table, operation, pk, value).dump());
    if (after)
        table.latest[pk] = after;
    else
        table.latest.erase(pk);
    table.changes.push_back(RowChange{pk, std::move(before), std::move(after)});
}

void ShapeStore::changed(const ShapeTable &table) {
    if (m_listener)
        m_listener(table.name);
}

// Replaces the whole row rather than merging into it, so columns absent from the new row are
// reported as null. Returns the key text, or nullopt with nothing changed when the table is
// unknown, the row is not an object, or its key is missing or neither string nor integer.
std::optional<std::string> ShapeStore::upsert(std::string_view tableName, nlohmann::json row) {
    ShapeTable *t = table(tableName);
    if (!t || !row.is_object() || !row.contains(t->pkField))
        return std::nullopt;
    auto pk = keyText(row[t->pkField]);
    if (!pk)
        return std::nullopt;
    auto [it, inserted] = t->rows.insert_or_assign(*pk, std::move(row));
    for (const auto &[column, value] : it->second.items()) {
        // The first type found for a column stays. Null, boolean, array and object values record
        // none, so a later row can still set it.
        if (t->columnTypes.contains(column))
            continue;
        if (value.is_string())
            t->columnTypes.emplace(column, "text");
        else if (value.is_number_integer())
            t->columnTypes.emplace(column, "int8");
        else if (value.is_number_float())
            t->columnTypes.emplace(column, "float8");
    }
    std::shared_ptr<const nlohmann::json> before;
    if (auto found = t->latest.find(*pk); found != t->latest.end())
        before = found->second;
    // An immutable copy, shared by `latest` and the change entry. A later upsert makes a new copy,
    // so recorded changes keep the row as it was then.
    auto after = std::make_shared<const nlohmann::json>(it->second);
    // A row without an earlier message in this log must go out as an insert, as readers have
    // nothing to apply an update to. An upsert that changes nothing still logs an update, holding
    // just the key.
    if (inserted || !before) {
        append(*t, "insert", *pk, &it->second, nullptr, std::move(after));
    } else {
        // The protocol's default: the key and what changed.
        const nlohmann::json update = changedColumns(*before, it->second, t->pkField);
        append(*t, "update", *pk, &update, std::move(before), std::move(after));
    }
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
    // The erase has to come after keyOnly is built, which copies the key from the row with its
    // JSON type, so an integer key stays an integer.
    t->rows.erase(it);
    std::shared_ptr<const nlohmann::json> before;
    if (auto found = t->latest.find(pk); found != t->latest.end())
        before = found->second;
    append(*t, "delete", pk, &keyOnly, std::move(before), nullptr);
    changed(*t);
    return true;
}

// Starts the table's log again at position 0 with one insert for each current row. Offsets given
// out under the old handle don't apply to the new log; the old handle is remembered with its mode
// in `retired`.
void ShapeStore::rotateHandle(std::string_view tableName, RefetchMode mode) {
    ShapeTable *t = table(tableName);
    if (!t)
        return;
    t->retired[t->handle] = mode;
    t->handle = m_handleSeed + "-" + std::to_string(++m_generation);
    // These three go together: a leftover entry in `changes` would shift its positions against the
    // log, and `latest` has to describe the new log alone.
    t->log.clear();
    t->changes.clear();
    t->latest.clear();
    for (const auto &[pk, row] : t->rows)
        append(*t, "insert", pk, &row, nullptr, std::make_shared<const nlohmann::json>(row));
    // Told once, after the rebuild, so the listener doesn't see a half-filled log.
    changed(*t);
}

// Cuts a reply straight from the log without copying message text. With 10 messages, position 8
// and maxRows 5, `end` is 10, two messages go out and the next offset is "10_0". A position past
// the end gives no messages and comes back unchanged as the offset.
ShapeSlice ShapeStore::slice(const ShapeTable &table, size_t position, size_t maxRows, bool markUpToDate) const {
    // Static, because the body keeps views of these texts after the call returns.
    static constexpr std::string_view open = "[", close = "]";
    static constexpr std::string_view upToDate = R"({"headers":{"control":"up-to-date"}})";
    ShapeSlice result;
    const size_t end = std::min(table.log.size(), position + maxRows);
    result.rowMessages = end > position ? end - position : 0;
    result.upToDate = markUpToDate && end == table.log.size();
    SharedText &body = result.body;
    body.pieces.push_back(open);
    // The max turns a position past the end into an empty range. Dropping the last comma below
    // shortens this reply's view only; the block keeps its comma for later slices.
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

// Works out what each change means inside the view, from whether the row matched before and after
// it. Position and offset count the changes scanned, not the messages sent: of changes 0 to 4 with
// only 1 and 3 matching, a call from 0 with maxRows 1 skips 0, sends 1 and returns "2_0".
ShapeSlice ShapeStore::slice(const ShapeTable &table, const ShapeView &view, size_t position, size_t maxRows,
                             bool markUpToDate) const {
    ShapeSlice result;
    auto text = std::make_shared<std::string>("[");
    // A null row, as before an insert or after a delete, counts as outside the view.
    auto in = [&view](const std::shared_ptr<const nlohmann::json> &row) { return row && view.filter.matches(*row); };
    size_t at = std::min(position, table.changes.size());
    for (; at < table.changes.size() && result.rowMessages < maxRows; ++at) {
        const RowChange &change = table.changes[at];
        // With the filter status = 'open', a row updated from open to closed is sent as a delete,
        // and one updated from closed to open as an insert with the full row.
        const bool was = in(change.before), is = in(change.after);
        nlohmann::json message;
        if (!was && is) {
            message = rowMessage(table, "insert", change.pk, change.after.get());
        } else if (was && is) {
            const nlohmann::json value =
                view.fullRows ? *change.after : changedColumns(*change.before, *change.after, table.pkField);
            message = rowMessage(table, "update", change.pk, &value);
        } else if (was && !is) {
            // Left the shape (or the table): a delete in this shape.
            const nlohmann::json value =
                view.fullRows ? *change.before : nlohmann::json{{table.pkField, (*change.before)[table.pkField]}};
            message = rowMessage(table, "delete", change.pk, &value);
        } else {
            continue;
        }
        // Longer than the opening bracket means that a message is already there and needs a comma
        // after it.
        if (text->size() > 1)
            *text += ',';
        *text += message.dump();
        ++result.rowMessages;
    }
    // Changes that were skipped count as read, but if maxRows ended the loop early the reply is
    // not up to date, even when no later change would match.
    result.upToDate = markUpToDate && at == table.changes.size();
    if (result.upToDate) {
        if (text->size() > 1)
            *text += ',';
        *text += R"({"headers":{"control":"up-to-date"}})";
    }
    *text += ']';
    // The view is taken once the text is complete, as further appending could move its buffer.
    // `keep` holds the string for as long as the body lives.
    result.body.pieces.push_back(*text);
    result.body.keep.push_back(text);
    result.offset = offsetText(std::max(at, position));
    return result;
}

namespace {
// Reads the filter's tokens: identifiers, quoted identifiers, literals and punctuation.
class FilterText {
public:
    // Keeps a view, so the text must outlive the reader. A failed take or keyword skips spaces at
    // most, which lets the parser try another token; after a failed identifier or literal the
    // position may have moved, and the parser gives up.
    explicit FilterText(std::string_view text) : m_text(text) {}
    void skipSpace() {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }
    bool done() {
        skipSpace();
        return m_at == m_text.size();
    }
    bool take(char c) {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // A keyword, any letter case, as a whole word.
    bool keyword(std::string_view word) {
        // `word` must be given in lower case, as only the text is lowered. The check on the
        // following character keeps "in" from matching the start of "index".
        skipSpace();
        if (m_text.size() - m_at < word.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(m_text[m_at + i])) != word[i])
                return false;
        const size_t end = m_at + word.size();
        if (end < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[end])) || m_text[end] == '_'))
            return false;
        m_at = end;
        return true;
    }
    // Names keep their letter case, quoted or not. "a""b" in quotes reads as a"b; a missing
    // closing quote or a bare name starting with a digit gives nullopt.
    std::optional<std::string> identifier() {
        skipSpace();
        std::string name;
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            for (++m_at; m_at < m_text.size(); ++m_at) {
                if (m_text[m_at] == '"') {
                    if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '"') {
                        name += '"';
                        ++m_at;
                        continue;
                    }
                    ++m_at;
                    return name;
                }
                name += m_text[m_at];
            }
            return std::nullopt;
        }
        while (m_at < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '_'))
            name += m_text[m_at++];
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
            return std::nullopt;
        return name;
    }
    // Reads a single-quoted string, where 'it''s' means it's, or a whole number that fits int64_t.
    // A lone minus sign, an overflow or an unclosed string gives nullopt.
    std::optional<nlohmann::json> literal() {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == '\'') {
            std::string value;
            for (++m_at; m_at < m_text.size(); ++m_at) {
                if (m_text[m_at] == '\'') {
                    if (m_at + 1 < m_text.size() && m_text[m_at + 1] == '\'') {
                        value += '\'';
                        ++m_at;
                        continue;
                    }
                    ++m_at;
                    return nlohmann::json(value);
                }
                value += m_text[m_at];
            }
            return std::nullopt;
        }
        const size_t start = m_at;
        if (m_at < m_text.size() && m_text[m_at] == '-')
            ++m_at;
        while (m_at < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
        int64_t value = 0;
        auto [end, ec] = std::from_chars(m_text.data() + start, m_text.data() + m_at, value);
        if (ec != std::errc() || end != m_text.data() + m_at || m_at == start)
            return std::nullopt;
        return nlohmann::json(value);
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

// A number literal also matches its decimal text: 7 matches the cells 7 and "7" but not "07". The
// reverse doesn't hold, as the literal '7' matches string cells only.
bool sameValue(const nlohmann::json &cell, const nlohmann::json &literal) {
    if (literal.is_string())
        return cell.is_string() && cell.get<std::string>() == literal.get<std::string>();
    if (cell.is_number_integer())
        return cell.get<int64_t>() == literal.get<int64_t>();
    return cell.is_string() && cell.get<std::string>() == std::to_string(literal.get<int64_t>());
}
} // namespace

// Accepts column = literal and column in (literal, ...), joined by "and". Blank text gives a
// filter without terms, which matches every row. For example, status in ('a','b') and n = 3
// becomes two terms, the first with two values.
std::optional<RowFilter> RowFilter::parse(std::string_view text) {
    RowFilter filter;
    FilterText in(text);
    if (in.done())
        return filter;
    do {
        Term term;
        auto column = in.identifier();
        if (!column)
            return std::nullopt;
        term.column = std::move(*column);
        if (in.take('=')) {
            auto value = in.literal();
            if (!value)
                return std::nullopt;
            term.values.push_back(std::move(*value));
        } else if (in.keyword("in") && in.take('(')) {
            // At least one literal is read before the closing bracket, so an empty list is
            // refused.
            do {
                auto value = in.literal();
                if (!value)
                    return std::nullopt;
                term.values.push_back(std::move(*value));
            } while (in.take(','));
            if (!in.take(')'))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
        filter.m_terms.push_back(std::move(term));
    } while (in.keyword("and"));
    // Leftover text, such as an "or", refuses the whole filter instead of applying just the part
    // that was understood.
    if (!in.done())
        return std::nullopt;
    return filter;
}

// Each term needs one of its values to equal the cell. A missing column or a null cell fails its
// term.
bool RowFilter::matches(const nlohmann::json &row) const {
    for (const Term &term : m_terms) {
        auto cell = row.find(term.column);
        if (cell == row.end())
            return false;
        if (std::none_of(term.values.begin(), term.values.end(),
                         [&](const nlohmann::json &value) { return sameValue(*cell, value); }))
            return false;
    }
    return true;
}

} // namespace quenlark::cloud
